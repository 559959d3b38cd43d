// What --target and the window's address field accept, and what they refuse.
#include "SearchTargets.h"

#include <gtest/gtest.h>

#include <string>

using namespace nasscout;

namespace {

// One parse case: an accepted text names both ends of its single range, while a refused one leaves
// them empty and gives the error expected instead.
struct SpecCase {
    const char* name;
    const char* text;
    const char* first; // empty: refused
    const char* last;
    // Looked for anywhere in the message, and only for refused texts. An accepted text must leave
    // the message empty.
    const char* errorPart;
    // Accepted rows leave this out and so expect None.
    TargetError kind = TargetError::None;
};

// gtest prints a parameter through this, so a failure shows the case name and not the raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& out, const SpecCase& c) { return out << c.name; }

const SpecCase kCases[] = {
    {"Address", "10.231.7.11", "10.231.7.11", "10.231.7.11", ""},
    {"Slash24LeavesOutNetworkAndBroadcast", "10.231.7.0/24", "10.231.7.1", "10.231.7.254", ""},
    {"HostBitsIgnored", "10.231.7.77/24", "10.231.7.1", "10.231.7.254", ""},
    {"Slash16IsTheWidest", "10.231.0.0/16", "10.231.0.1", "10.231.255.254", ""},
    {"Slash30", "10.0.0.4/30", "10.0.0.5", "10.0.0.6", ""},
    {"Slash31HasNoneToLeaveOut", "10.0.0.4/31", "10.0.0.4", "10.0.0.5", ""},
    {"Slash32IsOneHost", "10.0.0.9/32", "10.0.0.9", "10.0.0.9", ""},
    {"TopOfTheSpace", "255.255.255.0/24", "255.255.255.1", "255.255.255.254", ""},
    {"Slash15TooWide", "10.0.0.0/15", "", "", "10.0.0.0/15: /15 is out of range",
     TargetError::PrefixOutOfRange},
    {"Slash33", "10.0.0.0/33", "", "", "/33", TargetError::PrefixOutOfRange},
    {"Slash0", "0.0.0.0/0", "", "", "/0", TargetError::PrefixOutOfRange},
    {"EmptyPrefix", "10.0.0.0/", "", "", "prefix length", TargetError::PrefixSyntax},
    {"SignedPrefix", "10.0.0.0/+24", "", "", "prefix length", TargetError::PrefixSyntax},
    {"LongPrefix", "10.0.0.0/024", "", "", "prefix length", TargetError::PrefixSyntax},
    {"RangeOfAName", "nas.lan/24", "", "", "IPv4 address", TargetError::RangeSyntax},
    {"OctetTooBig", "256.1.1.1", "", "", "256.1.1.1: not an IPv4 address", TargetError::NotAddress},
    {"ThreeParts", "10.231.7", "", "", "not an IPv4 address", TargetError::NotAddress},
    {"LeadingZero", "10.231.07.1", "", "", "not an IPv4 address", TargetError::NotAddress},
    {"Empty", "", "", "", "empty", TargetError::Empty},
    {"Blank", " 10.0.0.1", "", "", "neither", TargetError::NotTarget},
    {"Shell", "nas;rm", "", "", "neither", TargetError::NotTarget},
    {"IPv6", "::1", "", "", "neither", TargetError::NotTarget},
};

class TargetSpec : public ::testing::TestWithParam<SpecCase> {};

TEST_P(TargetSpec, Parse)
{
    const SpecCase& c = GetParam();
    TargetParse parsed = ParseTarget(c.text);
    // The refused branch returns early because there is no range to look at below.
    if (*c.first == '\0') {
        EXPECT_TRUE(parsed.ranges.empty());
        EXPECT_NE(std::string::npos, parsed.error.find(c.errorPart)) << parsed.error;
        EXPECT_EQ(c.kind, parsed.kind) << parsed.error;
        return;
    }
    ASSERT_EQ("", parsed.error);
    EXPECT_EQ(TargetError::None, parsed.kind);
    // Must stop the test when it fails, since the next lines index ranges[0].
    ASSERT_EQ(1u, parsed.ranges.size());
    EXPECT_EQ(c.first, FormatIPv4(parsed.ranges[0].first));
    EXPECT_EQ(c.last, FormatIPv4(parsed.ranges[0].last));
}

// The case name becomes part of the test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Reach, TargetSpec, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SpecCase>& p) { return p.param.name; });

TEST(TargetSpecCount, Slash16Holds65534Addresses)
{
    // 65536 addresses less the network and broadcast ones.
    EXPECT_EQ(65534u, CountAddresses(ParseTarget("10.231.0.0/16").ranges));
    // Counts add up over the ranges: 65534 + 1 + 2 = 65537, one more than 16 bits can count to
    // without wrapping to 0. The /31 counts both its addresses.
    EXPECT_EQ(65534u + 1 + 2,
              CountAddresses({ParseTarget("10.231.0.0/16").ranges[0], ParseTarget("10.1.1.1").ranges[0],
                              ParseTarget("10.0.0.0/31").ranges[0]}));
}

} // namespace
