// Texts of records as they reach JSON: up to the first zero byte, valid UTF-8.
#include "DeviceText.h"
#include "DeviceJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string valid;
};

std::ostream& operator<<(std::ostream& out, const Utf8Case& c) { return out << c.name; }

// Each case adds one R for every replacement it expects, so the tables fix how many replacements a
// bad run gives, not just that it is replaced.
const std::string R = "\xEF\xBF\xBD"; // U+FFFD

// A sequence that starts well but is cut off gives one replacement: E2 82 at the end becomes a
// single R. Bytes that can't belong to a valid sequence give one each: in E0 80 AF the 80 may not
// follow E0, so all three bytes are replaced one by one. LoneBytes splits its literal because a
// and b are hex digits and would otherwise be read as part of the \xFE escape.
const std::vector<Utf8Case> kUtf8Cases = {
    {"Ascii", "nas-01", "nas-01"},
    {"TwoThreeAndFourBytes", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBE",
     "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBE"},
    {"LoneBytes",
     "\xFF\xFE"
     "ab\x80",
     R + R + "ab" + R},
    {"CutSequenceIsOneReplacement", "ab\xE2\x82", "ab" + R},
    {"CutSequenceBeforeAscii", "\xF0\x9F\x92z", R + "z"},
    {"Overlong", "\xC0\xAF\xE0\x80\xAF", R + R + R + R + R},
    {"Surrogate", "\xED\xA0\x80", R + R + R},
    {"AboveUnicode", "\xF4\x90\x80\x80\xF5", R + R + R + R + R},
    {"Latin1Name", "M\xFCller", "M" + R + "ller"},
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, Replaced) { EXPECT_EQ(GetParam().valid, ToValidUtf8(GetParam().bytes)); }

INSTANTIATE_TEST_SUITE_P(DeviceText, Utf8, ::testing::ValuesIn(kUtf8Cases),
                         [](const ::testing::TestParamInfo<Utf8Case>& p) { return p.param.name; });

TEST(DeviceText, DisplayTextReplacesControls)
{
    // Escape and DEL are single bytes, while C2 9B is valid UTF-8 for the control U+009B and so
    // gives one replacement, not two. The printable "[31m" after the escape stays. The "c" stands
    // in a literal of its own because \x9Bc would be read as one hex escape.
    EXPECT_EQ("a" + R + "[31mb" + R + R + "c", ToDisplayText("a\x1B[31mb\x7F\xC2\x9B"
                                                             "c"));
}

// Terminal columns, whatever the process's locale (the tests run in "C").
TEST(DeviceText, DisplayWidthInTerminalColumns)
{
    EXPECT_EQ(4u, DisplayWidth("Caf\xC3\xA9"));
    EXPECT_EQ(4u, DisplayWidth("\xE5\xAD\x98\xE5\x82\xA8"));         // CJK: two columns each
    EXPECT_EQ(6u, DisplayWidth("NAS-\xE3\x83\x8A"));                // "NAS-" and katakana NA
    EXPECT_EQ(2u, DisplayWidth("e\xCC\x81t"));                       // a combining mark takes none
    EXPECT_EQ(1u, DisplayWidth("\xEF\xBF\xBD"));                     // the replacement character
    EXPECT_EQ(2u, DisplayWidth("\xF0\x9F\x98\x80"));                 // an emoji
    EXPECT_EQ(0u, DisplayWidth(""));
}

TEST(DeviceJson, OddBytes)
{
    ListedDevice device;
    deviceinfo& r = device.record;
    std::memcpy(r.id, "ab\0cd", 6);            // bytes after the first zero are not text
    std::memset(r.ip, 'x', sizeof r.ip);       // no terminator: the field's 32 bytes only
    // Eight bytes are seven of text and the literal's own zero, which ends the field.
    std::memcpy(r.host, "\xFFnas\"\\\x01", 8); // invalid byte, quote, backslash, control
    std::memcpy(r.product, "Caf\xC3\xA9", 6);
    std::memcpy(r.factory, "ZORVA", 6);
    r.type = 2;
    r.ttl = 60;

    nlohmann::json object = DeviceToJson(device, false);
    EXPECT_EQ("ab", object["id"]);
    EXPECT_EQ(std::string(32, 'x'), object["ip"]);
    EXPECT_EQ(R + "nas\"\\\x01", object["host"]);
    EXPECT_EQ("Caf\xC3\xA9", object["product"]);
    // Nothing above sets extra, so this also relies on a new ListedDevice starting with empty
    // texts.
    EXPECT_EQ("", object["extra"]);
    EXPECT_EQ(2, object["type"]);
    EXPECT_EQ(60, object["ttl"]);

    // The same device goes through the whole line: parsing it back must give the object above, so
    // nothing may be lost or escaped wrongly on the way.
    std::string line = ListingToJsonLine({device}, false);
    ASSERT_EQ('\n', line.back());
    nlohmann::json parsed = nlohmann::json::parse(line);
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(1u, parsed.size());
    EXPECT_EQ(object, parsed[0]);
    // The parsed value would not show how the control byte was written; this looks for the six
    // characters of its escape in the raw line.
    EXPECT_NE(std::string::npos, line.find("\\u0001"));
}

// The message type as a name beside its number.
TEST(DeviceJson, KindNamesTheType)
{
    // 3 lies between two known numbers and -1 below them all, so a name has to come from an exact
    // match, not from a range.
    const std::pair<int, const char*> kKinds[] = {{1, "answer"}, {2, "alive"},   {4, "goodbye"},
                                                  {0, "unknown"}, {3, "unknown"}, {-1, "unknown"}};
    for (const auto& [type, kind] : kKinds) {
        ListedDevice device;
        device.record.type = type;
        nlohmann::json object = DeviceToJson(device, false);
        EXPECT_EQ(type, object["type"]);
        EXPECT_EQ(kind, object["kind"]) << type;
    }
}

TEST(DeviceJson, ExactKeys)
{
    ListedDevice device;
    // Not accepted on purpose: even then the unmarked object must not mention it.
    device.accepted = false;
    std::set<std::string> keys;
    nlohmann::json plain = DeviceToJson(device, false);
    for (auto& item : plain.items())
        keys.insert(item.key());
    const std::set<std::string> kKeys{"id",      "ip",   "host", "product", "extra", "serverVersion",
                                      "factory", "type", "kind", "ttl"};
    EXPECT_EQ(kKeys, keys);

    nlohmann::json marked = DeviceToJson(device, true);
    // The size is taken before the lookup below, since operator[] on a non-const object would
    // insert a missing key.
    EXPECT_EQ(kKeys.size() + 1, marked.size());
    EXPECT_EQ(false, marked["accepted"]);
    EXPECT_EQ("[]\n", ListingToJsonLine({}, true));
}

} // namespace
