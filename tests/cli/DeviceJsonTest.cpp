// Records as JSON objects: the texts as every front end shows them, the
// message type, the keys.
#include "DeviceJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

TEST(DeviceJson, OddBytesShownAsEverywhereElse)
{
    ListedDevice device;
    deviceinfo& r = device.record;
    std::memcpy(r.id, "ab\0cd", 6);            // bytes after the first zero are not text
    std::memset(r.ip, 'x', sizeof r.ip);       // no terminator: the field's 32 bytes only
    std::memcpy(r.host, "\xFFnas\"\\\x01", 8); // invalid byte, quote, backslash, control
    std::memcpy(r.product, "Caf\xC3\xA9", 6);
    std::memcpy(r.factory, "ZORVA", 6);
    r.type = 2;
    r.ttl = 60;

    nlohmann::json object = DeviceToJson(device, false);
    EXPECT_EQ("ab", object["id"]);
    EXPECT_EQ(std::string(32, 'x'), object["ip"]);
    EXPECT_EQ("\\xFFnas\"\\\\x01", object["host"]);
    EXPECT_EQ("Caf\xC3\xA9", object["product"]);
    EXPECT_EQ("", object["extra"]);
    EXPECT_EQ(2, object["type"]);
    EXPECT_EQ(60, object["ttl"]);

    std::string line = ListingToJsonLine({device}, false);
    ASSERT_EQ('\n', line.back());
    nlohmann::json parsed = nlohmann::json::parse(line);
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(1u, parsed.size());
    EXPECT_EQ(object, parsed[0]);
    // Escaped as text, then quoted by JSON: plain ASCII on the wire.
    EXPECT_NE(std::string::npos, line.find(R"("\\xFFnas\"\\\\x01")")) << line;
}

// The message type as a name beside its number.
TEST(DeviceJson, KindNamesTheType)
{
    const std::pair<int, const char*> kKinds[] = {{1, "answer"},  {2, "alive"},   {4, "goodbye"},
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
    device.accepted = false;
    std::set<std::string> keys;
    nlohmann::json plain = DeviceToJson(device, false);
    for (auto& item : plain.items())
        keys.insert(item.key());
    const std::set<std::string> kKeys{"id",      "ip",   "host", "product", "extra",  "serverVersion",
                                      "factory", "type", "kind", "ttl",     "sources"};
    EXPECT_EQ(kKeys, keys);

    nlohmann::json marked = DeviceToJson(device, true);
    EXPECT_EQ(kKeys.size() + 1, marked.size());
    EXPECT_EQ(false, marked["accepted"]);
    EXPECT_EQ("[]\n", ListingToJsonLine({}, true));
}

} // namespace
