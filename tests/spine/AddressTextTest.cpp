// The one reading of a dotted IPv4 address, and the receive loop's sender text,
// which is the one Asio (inet_ntop) would give.
#include "AddressText.h"

#include <arpa/inet.h>
#include <boost/asio/ip/address_v4.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using nasscout::AssignIPv4Text;
using nasscout::ParseIPv4;

namespace {

struct ParseCase {
    const char* name;
    std::string text;
    bool accepted;
    std::uint32_t address; // when accepted
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.name; }

const ParseCase kParseCases[] = {
    {"Plain", "10.231.0.5", true, 0x0ae70005u},
    {"Zeros", "0.0.0.0", true, 0u},
    {"Top", "255.255.255.255", true, 0xffffffffu},
    {"ZeroPartsBetween", "1.0.0.1", true, 0x01000001u},
    {"ThreeDigitParts", "192.168.100.200", true, 0xc0a864c8u},
    {"LeadingZero", "010.1.1.1", false, 0},
    {"LeadingZeroLast", "10.1.1.01", false, 0},
    {"DoubleZero", "10.00.1.1", false, 0},
    {"ThreeParts", "1.2.3", false, 0},
    {"FiveParts", "1.2.3.4.5", false, 0},
    {"PartTooBig", "256.1.1.1", false, 0},
    {"LastPartTooBig", "1.1.1.256", false, 0},
    {"FourDigits", "1000.1.1.1", false, 0},
    {"FourDigitsZeroValue", "0001.1.1.1", false, 0},
    {"TrailingBlank", "1.2.3.4 ", false, 0},
    {"LeadingBlank", " 1.2.3.4", false, 0},
    {"BlankInside", "1.2. 3.4", false, 0},
    {"Plus", "+1.2.3.4", false, 0},
    {"Minus", "1.-2.3.4", false, 0},
    {"TrailingDot", "1.2.3.4.", false, 0},
    {"LeadingDot", ".1.2.3.4", false, 0},
    {"EmptyPart", "1..3.4", false, 0},
    {"Empty", "", false, 0},
    {"Hex", "0x1.2.3.4", false, 0},
    {"Letters", "a.b.c.d", false, 0},
    {"Range", "10.0.0.0/24", false, 0},
    {"NulThenText", std::string("1.2.3.4\0junk", 12), false, 0},
    {"TrailingNul", std::string("1.2.3.4\0", 8), false, 0},
    {"IPv6", "::1", false, 0},
};

class Ipv4Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Ipv4Parse, Text)
{
    const ParseCase& c = GetParam();
    std::uint32_t address = 0x5a5a5a5au;
    EXPECT_EQ(c.accepted, ParseIPv4(c.text, address));
    EXPECT_EQ(c.accepted ? c.address : 0x5a5a5a5au, address); // untouched when refused
    // The C entry point used to read its text with inet_pton: the same texts
    // pass (inet_pton stops at a NUL, so those cases are not its to judge).
    if (c.text.find('\0') == std::string::npos) {
        in_addr parsed{};
        EXPECT_EQ(c.accepted, inet_pton(AF_INET, c.text.c_str(), &parsed) == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Spine, Ipv4Parse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& p) { return p.param.name; });

TEST(AddressText, SameAsInetNtop)
{
    const std::uint32_t addresses[] = {0x00000000u, 0xffffffffu, 0x0ae70005u, 0x01020304u, 0x6414030au,
                                       0x09630a64u, 0xc0a80001u, 0x7f000001u, 0x0a000000u, 0xe98fffdau};
    std::string text = "a previous, longer sender text";
    for (std::uint32_t address : addresses) {
        AssignIPv4Text(address, text);
        EXPECT_EQ(boost::asio::ip::address_v4(address).to_string(), text);
    }
    // Every value of one part, in each place; each text reads back as its number.
    for (std::uint32_t part = 0; part < 256; ++part) {
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t address = (part << shift) | (0x01010101u & ~(0xffu << shift));
            AssignIPv4Text(address, text);
            ASSERT_EQ(boost::asio::ip::address_v4(address).to_string(), text) << address;
            std::uint32_t back = 0;
            ASSERT_TRUE(ParseIPv4(text, back)) << text;
            ASSERT_EQ(address, back) << text;
        }
    }
}

} // namespace
