/*
 * Pins down how device records and the default search packet behave in memory. Records are built
 * by one helper, then changed, cleared or overwritten, and judged both through compare and byte by
 * byte. The raw bytes are needed because compare ignores whatever follows a text's terminator.
 */
#include "Common/CommonStruct.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Leaves extra and serverVersion empty. strcpy checks no size, so each text must stay under 32
// characters.
deviceinfo Device(const char* id, const char* host, int type)
{
    deviceinfo d;
    std::strcpy(d.id, id);
    std::strcpy(d.ip, "10.231.1.2");
    std::strcpy(d.host, host);
    std::strcpy(d.product, "NAS-2");
    std::strcpy(d.factory, "ZORVA");
    d.type = type;
    return d;
}

} // namespace

TEST(DeviceRecord, FreshAndClearedRecordsAreEqualAndEmpty)
{
    deviceinfo fresh;
    deviceinfo used = Device("abc", "home", 2);
    // Moves ttl off its initial value, so the check for 60 proves that clear resets it.
    used.ttl = 5;
    used.clear();
    EXPECT_TRUE(fresh.compare(used));
    EXPECT_EQ(0, used.type);
    EXPECT_EQ(60, used.ttl);
    // Every one of these bytes must be zero, also behind the terminators, so ttl with its 60 has
    // to lie after them.
    for (std::size_t i = 0; i < 224; ++i)
        ASSERT_EQ(0, reinterpret_cast<const unsigned char*>(&used)[i]) << "byte " << i;
}

struct CompareCase {
    const char* name;
    std::function<void(deviceinfo&)> change;
    bool equal;
};

std::ostream& operator<<(std::ostream& out, const CompareCase& c) { return out << c.name; }

class DeviceRecordCompare : public ::testing::TestWithParam<CompareCase> {};

// Compares in both directions, since the result must not depend on which record is asked.
TEST_P(DeviceRecordCompare, ComparesTextFieldsAndTypeOnly)
{
    deviceinfo a = Device("abc", "home", 1);
    deviceinfo b = a;
    GetParam().change(b);
    EXPECT_EQ(GetParam().equal, a.compare(b));
    EXPECT_EQ(GetParam().equal, b.compare(a));
}

// "home" ends at index 4, so an 'x' at index 20 does not count. An id of 32 times 'a' has no
// terminator and must still differ from "abc" at its second byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceRecordCompare,
    ::testing::Values(
        CompareCase{"OnlyTtlDiffers", [](deviceinfo& d) { d.ttl = 7; }, true},
        CompareCase{"OnlyTypeDiffers", [](deviceinfo& d) { d.type = 2; }, false},
        CompareCase{"BytesAfterTerminatorDiffer", [](deviceinfo& d) { d.host[20] = 'x'; }, true},
        CompareCase{"HostDiffers", [](deviceinfo& d) { d.host[0] = 'H'; }, false},
        CompareCase{"ExtraDiffers", [](deviceinfo& d) { d.extra[0] = 'e'; }, false},
        CompareCase{"ServerVersionDiffers", [](deviceinfo& d) { d.serverVersion[0] = '1'; }, false},
        CompareCase{"FactoryDiffers", [](deviceinfo& d) { std::strcpy(d.factory, "NEBRO5"); }, false},
        CompareCase{"IdFilledToTheEnd", [](deviceinfo& d) { std::memset(d.id, 'a', 32); }, false}),
    [](const ::testing::TestParamInfo<CompareCase>& p) { return std::string(p.param.name); });

// With no terminator in either id, the comparison has to stop at the field's 32 bytes by itself.
TEST(DeviceRecord, FullUnterminatedFieldsCompareOverTheirThirtyTwoBytes)
{
    deviceinfo a;
    deviceinfo b;
    std::memset(a.id, 'a', 32);
    std::memset(b.id, 'a', 32);
    a.ip[0] = 'x'; // the next field must not take part in the id comparison
    b.ip[0] = 'x';
    EXPECT_TRUE(a.compare(b));
}

// The old host has 23 characters and the new one 5, so bytes 5 to 31 must be zero afterwards.
// compare would pass even with old characters left there, hence the loops.
TEST(DeviceRecord, AlterValueLeavesNothingOfTheOldTextBehind)
{
    deviceinfo stored = Device("abc", "a-rather-long-host-name", 1);
    std::strcpy(stored.product, "LONG-PRODUCT-NAME");
    deviceinfo update = Device("abc", "short", 2);
    std::strcpy(update.product, "P1");
    update.ttl = 9;
    stored.alterValue(update);
    EXPECT_TRUE(stored.compare(update));
    EXPECT_EQ(9, stored.ttl);
    EXPECT_EQ(2, stored.type);
    for (std::size_t i = std::strlen("P1"); i < 32; ++i)
        ASSERT_EQ(0, stored.product[i]) << "product byte " << i;
    for (std::size_t i = std::strlen("short"); i < 32; ++i)
        ASSERT_EQ(0, stored.host[i]) << "host byte " << i;
}

TEST(SearchRequest, DefaultRequestIsEightBytesThenZeros)
{
    dhcppacket packet;
    // Fills the packet with a value the request does not contain, so any byte the function leaves
    // unset is noticed.
    std::memset(&packet, 0xAB, sizeof packet);
    InitDefaultSearchPacket(packet);
    const unsigned char expected[8] = {0x0B, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&packet);
    // Ends the test on another size, because the loops below read exactly 148 bytes.
    ASSERT_EQ(148u, sizeof packet);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], bytes[i]) << "byte " << i;
    for (std::size_t i = 8; i < 148; ++i)
        ASSERT_EQ(0, bytes[i]) << "byte " << i;
}
