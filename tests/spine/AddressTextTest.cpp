// The receive loop's sender text is the one Asio (inet_ntop) would give.
#include "Common/AddressText.h"

#include <boost/asio/ip/address_v4.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(AddressText, SameAsInetNtop)
{
    const std::uint32_t addresses[] = {0x00000000u, 0xffffffffu, 0x0ae70005u, 0x01020304u, 0x6414030au,
                                       0x09630a64u, 0xc0a80001u, 0x7f000001u, 0x0a000000u, 0xe98fffdau};
    std::string text = "a previous, longer sender text";
    for (std::uint32_t address : addresses) {
        AssignIPv4Text(address, text);
        EXPECT_EQ(boost::asio::ip::address_v4(address).to_string(), text);
    }
    // Every value of one part, in each place.
    for (std::uint32_t part = 0; part < 256; ++part) {
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t address = (part << shift) | (0x01010101u & ~(0xffu << shift));
            AssignIPv4Text(address, text);
            ASSERT_EQ(boost::asio::ip::address_v4(address).to_string(), text) << address;
        }
    }
}

} // namespace
