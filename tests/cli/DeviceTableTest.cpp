/*
 * Compares whole tables from FormatDeviceTable with the exact text expected, so one space too many
 * fails. Its second argument turns on the mark for other makers, and a false third argument drops
 * the header.
 */
#include "DeviceTable.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceTable, AlignedColumnsWithHeaderInListOrder)
{
    DeviceListing listing{Listed("nas1", "10.231.0.5", "NX-200"), Listed("storage-long", "10.231.0.16", "X")};
    // The longest host has 12 characters and two spaces follow it, so addresses start after 14.
    // The last column gets no padding.
    EXPECT_EQ("Host name     IP address   Device type\n"
              "nas1          10.231.0.5   NX-200\n"
              "storage-long  10.231.0.16  X\n",
              FormatDeviceTable(listing, false));
}

TEST(DeviceTable, WidthCountsCharactersAndControlsAreEscaped)
{
    DeviceListing listing{Listed("Caf\xC3\xA9-nas-1234", "10.231.0.5", "N\x1B[2J"),
                          Listed("b", "10.231.0.6", "Y")};
    // The first host is 14 bytes but 13 characters, so the column is 13 wide plus two spaces. The
    // escape byte is printed as four visible characters and cannot start a terminal sequence.
    EXPECT_EQ("Host name      IP address  Device type\n"
              "Caf\xC3\xA9-nas-1234  10.231.0.5  N\\x1B[2J\n"
              "b              10.231.0.6  Y\n",
              FormatDeviceTable(listing, false));
}

TEST(DeviceTable, OtherMakersMarkedInAColumnOfTheirOwn)
{
    DeviceListing listing{Listed("nas1", "10.231.0.5", "NX"), Listed("cam", "10.231.0.9", "C1", false)};
    // The mark's column has no heading, and an unmarked row ends without trailing spaces.
    EXPECT_EQ("Host name  IP address  Device type\n"
              "nas1       10.231.0.5  NX\n"
              "cam        10.231.0.9  C1           (other maker)\n",
              FormatDeviceTable(listing, true));
}

// A CJK character takes two terminal columns, a combining mark none: counted
// in code points both pushed the columns after them out of line.
TEST(DeviceTable, WideAndCombiningCharactersKeepColumnsInLine)
{
    DeviceListing listing{Listed("\xE5\xAD\x98\xE5\x82\xA8", "10.231.0.5", "NX"), // two wide characters
                          Listed("e\xCC\x81t\xC3\xA9", "10.231.0.6", "NX"),       // e + combining acute
                          Listed("nas1", "10.231.0.7", "NX")};
    // The hosts take 4, 3 and 4 terminal columns, so 7, 8 and 7 spaces bring each to 11: the 9 of
    // the heading plus two.
    EXPECT_EQ("Host name  IP address  Device type\n"
              "\xE5\xAD\x98\xE5\x82\xA8       10.231.0.5  NX\n"
              "e\xCC\x81t\xC3\xA9        10.231.0.6  NX\n"
              "nas1       10.231.0.7  NX\n",
              FormatDeviceTable(listing, false));
}

// --no-legend: the rows alone, their columns as wide as the rows need.
TEST(DeviceTable, WithoutLegendOnlyTheRows)
{
    DeviceListing listing{Listed("nas1", "10.231.0.5", "NX"), Listed("cam", "10.231.0.9", "C1", false)};
    // Without the headings the host column shrinks from 9 to 4 and the device type from 11 to 2.
    EXPECT_EQ("nas1  10.231.0.5  NX\n"
              "cam   10.231.0.9  C1  (other maker)\n",
              FormatDeviceTable(listing, true, false));
}

// Not even the header is printed, though it was not turned off.
TEST(DeviceTable, EmptyListPrintsNothing) { EXPECT_EQ("", FormatDeviceTable({}, true)); }

} // namespace
