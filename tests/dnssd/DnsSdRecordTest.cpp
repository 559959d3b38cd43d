// How a device's record becomes DNS-SD names and TXT items.
#include "DnsSdRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The name becomes the suffix of the test's name, so it must be unique and made of letters and
// digits.
struct HostCase {
    const char* name;
    std::string host;
    const char* expected;
};

// gtest prints a parameter through this; otherwise a failure would show the struct as raw bytes.
std::ostream& operator<<(std::ostream& out, const HostCase& c) { return out << c.name; }

class DnsSafeHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(DnsSafeHost, IsOneLowerCaseLabel)
{
    EXPECT_EQ(GetParam().expected, DnsSafeHostName(GetParam().host, "10.231.5.11"));
}

// A run of unusable bytes becomes one hyphen: two blanks, or the two bytes of one accented letter.
// Hyphens at the ends are dropped, so a name of nothing else ends up empty and the address, its
// dots turned into hyphens, stands in. The 70 letters are cut to the 63 bytes a DNS label may
// hold.
INSTANTIATE_TEST_SUITE_P(
    Names, DnsSafeHost,
    ::testing::Values(HostCase{"Plain", "simnas", "simnas"},
                      HostCase{"UpperCase", "NAS-Office", "nas-office"},
                      HostCase{"BlanksAndUnderscores", "my  nas_box", "my-nas-box"},
                      HostCase{"DotsWouldMakeMoreLabels", "nas.example", "nas-example"},
                      HostCase{"HyphensAtTheEndsDropped", "--nas--", "nas"},
                      HostCase{"NonAsciiBecomesOneHyphen", "caf\xc3\xa9-nas", "caf-nas"},
                      HostCase{"NothingUsable", "\xe5\xad\x98\xe5\x82\xa8", "nas-10-231-5-11"},
                      HostCase{"Empty", "", "nas-10-231-5-11"},
                      HostCase{"LongerThanALabel", std::string(70, 'a'),
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}),
    [](const ::testing::TestParamInfo<HostCase>& p) { return p.param.name; });

// A service name is free text, so case, inner blanks and valid UTF-8 stay, and the address used
// for an empty name keeps its dots. The last literal is split because a hex escape would take the
// following b as another digit.
TEST(DnsSdServiceName, KeepsTheDeviceNameAsText)
{
    EXPECT_EQ("Office NAS", DnsSdServiceName("Office NAS", "10.231.5.11"));
    EXPECT_EQ("\xe5\xad\x98\xe5\x82\xa8", DnsSdServiceName("\xe5\xad\x98\xe5\x82\xa8", "10.231.5.11"));
    EXPECT_EQ("nas", DnsSdServiceName("  nas ", "10.231.5.11"));
    EXPECT_EQ("10.231.5.11", DnsSdServiceName("", "10.231.5.11"));
    // Invalid bytes and control characters would be refused by the bus.
    EXPECT_EQ("a\\x01b\\xFF", DnsSdServiceName("a\x01"
                                               "b\xff",
                                               "10.231.5.11"));
}

TEST(DnsSdServiceName, CutsAt63BytesOnACharacterBoundary)
{
    std::string host;
    for (int i = 0; i < 30; ++i)
        host += "\xc3\xa9"; // 60 bytes
    host += "ab\xc3\xa9";   // the last character would end at byte 65
    std::string name = DnsSdServiceName(host, "10.231.5.11");
    // The 60 bytes and "ab" make 62. The next character needs two more, and 64 is over the limit,
    // so it is left out whole.
    EXPECT_EQ(62u, name.size());
    EXPECT_EQ(host.substr(0, 62), name);

    // An escaped byte ("\xFF", four bytes) is kept whole or not at all.
    EXPECT_EQ(std::string(59, 'a') + "\\xFF", DnsSdServiceName(std::string(59, 'a') + "\xFF", "10.231.5.11"));
    // 59 + 4 = 63 just fitted above; from 60 on the four bytes of the escape would pass the limit,
    // so only the letters remain.
    for (std::size_t before = 60; before <= 63; ++before)
        EXPECT_EQ(std::string(before, 'a'),
                  DnsSdServiceName(std::string(before, 'a') + "\xFF", "10.231.5.11"))
            << before;
}

TEST(MakeDnsSdRecord, TakesTheFieldsOfTheRecord)
{
    deviceinfo d;
    std::strcpy(d.id, "zv-0001");
    std::strcpy(d.ip, "10.231.5.11");
    std::strcpy(d.host, "Office NAS");
    std::strcpy(d.factory, "ZORVA");
    std::strcpy(d.product, "NS-100");
    // A field that fills its 32 bytes has no terminating zero.
    std::memset(d.extra, 'x', sizeof d.extra);
    DnsSdRecord r = MakeDnsSdRecord(d);
    EXPECT_EQ("10.231.5.11", r.address);
    EXPECT_EQ("office-nas", r.hostName);
    EXPECT_EQ("Office NAS", r.serviceName);
    EXPECT_EQ((std::vector<std::string>{"vendor=ZORVA", "model=NS-100", "id=zv-0001"}), r.txt);

    // With no terminating zero, reading has to stop at the field's own size: exactly 32 letters
    // are expected, none from the field behind it.
    std::memset(d.id, 'i', sizeof d.id);
    EXPECT_EQ("id=" + std::string(32, 'i'), MakeDnsSdRecord(d).txt[2]);

    // The host label is made of the bytes, the texts are shown as everywhere else.
    std::strcpy(d.host, "caf\xE9");
    std::strcpy(d.product, "NS\x1B[2J");
    r = MakeDnsSdRecord(d);
    // The lone byte E9 is not valid UTF-8. In the label it becomes a hyphen at the end, which is
    // dropped; in the service name it shows as a four-character escape.
    EXPECT_EQ("caf", r.hostName);
    EXPECT_EQ("caf\\xE9", r.serviceName);
    EXPECT_EQ("model=NS\\x1B[2J", r.txt[1]);
}

} // namespace
