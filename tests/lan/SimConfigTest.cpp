// Device descriptions and raw-mode input of the simulator.
#include "RawSender.h"
#include "SimDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

using namespace nasscout::sim;

namespace {

// Checks how the simulator turns text into devices and bytes, without any network. Device options
// and device files are parsed into SimDevice values, options are also formatted and read back, and
// burst numbers are turned into ids, hosts and addresses. Bad input has to end in an exception,
// not in a device with a guessed value.
TEST(SimConfig, DeviceOptionSetsEveryField)
{
    SimDevice d =
        ParseDeviceOption("id=a1,host=h,maker=NEBRO5,product=P,extra=x/y,version=3,location=10.231.1.5,"
                          "port=8080,protocols=multicast+notify,byebye-after=1.5");
    EXPECT_EQ(d.id, "a1");
    EXPECT_EQ(d.host, "h");
    EXPECT_EQ(d.maker, "NEBRO5");
    EXPECT_EQ(d.product, "P");
    EXPECT_EQ(d.extra, "x/y");
    EXPECT_EQ(d.version, "3");
    EXPECT_EQ(d.location, "10.231.1.5");
    EXPECT_EQ(d.port, 8080);
    // The protocols key replaces the default set, in which all three are on, so leaving broadcast
    // out of the list switches it off.
    EXPECT_FALSE(d.broadcast);
    EXPECT_TRUE(d.multicast);
    EXPECT_TRUE(d.notify);
    EXPECT_DOUBLE_EQ(d.byebyeAfter, 1.5);
}

TEST(SimConfig, MissingKeysKeepDefaults)
{
    SimDevice d = ParseDeviceOption("host=only");
    SimDevice defaults;
    EXPECT_EQ(d.host, "only");
    EXPECT_EQ(d.id, defaults.id);
    EXPECT_EQ(d.maker, defaults.maker);
    EXPECT_TRUE(d.broadcast && d.multicast && d.notify);
}

// std::tie holds references, so the tuple must be used while the device is alive. A temporary
// device passed in lasts to the end of the full expression, which covers the comparison below. A
// field left out here would escape the round-trip test.
auto Fields(const SimDevice& d)
{
    return std::tie(d.id, d.host, d.maker, d.product, d.extra, d.version, d.location, d.port, d.broadcast,
                    d.multicast, d.notify, d.byebyeAfter);
}

TEST(SimConfig, FormattedOptionReadsBackAsTheSameDevice)
{
    SimDevice changed;
    changed.id = "a1";
    // The value itself holds a '=', so reading back must split the pair at the first one.
    changed.host = "h=1";
    changed.maker = "nebro5";
    changed.product = "P 4";
    changed.extra = "x/y";
    // An empty value has to survive as empty and not fall back to the default.
    changed.version = "";
    changed.location = "10.231.1.5";
    changed.port = 8080;
    changed.broadcast = false;
    // 0.1 has no exact binary form, so the formatted text needs enough digits to give back the
    // very same double.
    changed.byebyeAfter = 0.1;
    SimDevice silent;
    // A device with no protocol at all must also have a written form that reads back.
    silent.broadcast = silent.multicast = silent.notify = false;
    for (const SimDevice& device : {SimDevice{}, changed, silent})
        EXPECT_EQ(Fields(device), Fields(ParseDeviceOption(FormatDeviceOption(device))))
            << FormatDeviceOption(device);
}

TEST(SimConfig, TextWithTheKeySeparatorCannotBeFormatted)
{
    SimDevice device;
    // The comma separates the pairs of an option; written as it is, this value would be cut after
    // "2" when read back.
    device.extra = "2,5 inch";
    EXPECT_THROW(FormatDeviceOption(device), std::invalid_argument);
}

TEST(SimConfig, BadDeviceOptionsAreRefused)
{
    // In order: an unknown key, a key without a value, a port that is no number, an unknown
    // protocol and a delay that is no number.
    for (const char* option : {"colour=red", "host", "port=abc", "protocols=telnet", "byebye-after=soon"})
        EXPECT_ANY_THROW(ParseDeviceOption(option)) << option;
}

TEST(SimConfig, DeviceFileTakesAnArrayOrADevicesObject)
{
    // The file form differs from the option form: protocols is a JSON array, and the delay key is
    // byebye_after with an underscore.
    auto list =
        ParseDeviceFile(R"([{"id":"a","port":81,"protocols":["broadcast"]},{"host":"b","byebye_after":2}])");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "a");
    EXPECT_EQ(list[0].port, 81);
    EXPECT_TRUE(list[0].broadcast);
    EXPECT_FALSE(list[0].multicast);
    EXPECT_EQ(list[1].host, "b");
    EXPECT_DOUBLE_EQ(list[1].byebyeAfter, 2);

    auto wrapped = ParseDeviceFile(R"({"devices":[{"maker":"zorva"}]})");
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_EQ(wrapped[0].maker, "zorva");
}

TEST(SimConfig, BadDeviceFilesAreRefused)
{
    // In order: empty text, a cut-off object, devices that is no array, an id of the wrong type,
    // an unknown key and an array entry that is no object.
    for (const char* text : {"", "{", R"({"devices":3})", R"([{"id":true}])", R"([{"colour":"red"}])", "[1]"})
        EXPECT_ANY_THROW(ParseDeviceFile(text)) << text;
}

TEST(SimConfig, HexIgnoresBlanksAndColons)
{
    EXPECT_EQ(ParseHex("0b 01:00\n0aFf"), (std::vector<uint8_t>{0x0B, 0x01, 0x00, 0x0A, 0xFF}));
    EXPECT_TRUE(ParseHex("").empty());
    // Three digits leave half a byte over, which is refused and not padded.
    EXPECT_ANY_THROW(ParseHex("0b0"));
    EXPECT_ANY_THROW(ParseHex("zz"));
}

TEST(SimConfig, BurstDevicesDifferInIdAndHost)
{
    SimDevice base = ParseDeviceOption("id=b,host=h");
    SimDevice third = BurstDevice(base, 3);
    EXPECT_EQ(third.id, "b-3");
    EXPECT_EQ(third.host, "h-3");
    EXPECT_EQ(third.maker, base.maker);
}

TEST(SimConfig, BurstLocationsCountOnAcrossBytes)
{
    // Burst numbers start at 1, so number n lies n - 1 above the start. From .200.250, number 7
    // adds 6 and carries into .201.0; from .200.1, number 4200 adds 4199 = 16 * 256 + 103 and
    // gives .216.104.
    EXPECT_EQ(BurstLocation("10.231.200.1", 1), "10.231.200.1");
    EXPECT_EQ(BurstLocation("10.231.200.250", 7), "10.231.201.0");
    EXPECT_EQ(BurstLocation("10.231.200.1", 4200), "10.231.216.104");
    EXPECT_EQ(BurstLocation("255.255.255.254", 2), "255.255.255.255");
    // Number 2 would lie past the last IPv4 address; it must throw and not wrap round to 0.0.0.0.
    EXPECT_ANY_THROW(BurstLocation("255.255.255.255", 2));
    EXPECT_ANY_THROW(BurstLocation("10.231.200", 1));
    EXPECT_ANY_THROW(BurstLocation("nas.local", 1));
}

} // namespace
