// The simulator's wire builders against the formats written out by hand.
#include "SimWire.h"
#include "ExpectedWire.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace nasscout;

namespace {

// Compares the simulator's message builders and parsers with packets and texts written out by
// hand, in memory and without sockets. The same expected device option feeds both sides: it is
// parsed into a SimDevice here, and the hand-written forms describe that device. The table of
// search requests then covers what the parser accepts and which values it falls back to.
sim::SimDevice FormatDevice() { return sim::ParseDeviceOption(lan::expected::kDeviceOption); }

TEST(SimWire, BroadcastReplyIsOp12Type1WithTheKeyValueText)
{
    sim::BroadcastPacket reply = sim::BroadcastReply(FormatDevice());
    EXPECT_EQ(sim::BroadcastText(FormatDevice()), lan::expected::kBroadcastText);
    auto expected = lan::expected::BroadcastReply(lan::expected::kBroadcastText);
    // Both packets are copied into vectors so that they compare by content whatever array types
    // the two sides use.
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.end()),
              std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST(SimWire, BroadcastTextLongerThanItsFieldFillsAll128Bytes)
{
    sim::SimDevice device = FormatDevice();
    // 200 characters are more than the whole 128-byte field, so the text must be cut whatever the
    // other keys take up.
    device.product = std::string(200, 'p');
    sim::BroadcastPacket reply = sim::BroadcastReply(device);
    // The field runs from byte 20 to the end of the packet, 20 + 128 = 148. The length is given
    // because a full field has no closing zero byte.
    std::string text(reinterpret_cast<const char*>(reply.data()) + 20, 128);
    EXPECT_EQ(text, sim::BroadcastText(device).substr(0, 128));
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST(SimWire, OnlyA148ByteDatagramStartingWith11IsARequest)
{
    auto request = lan::expected::BroadcastRequest();
    EXPECT_TRUE(sim::IsBroadcastRequest(request.data(), 148));
    // The 149-byte case gets a buffer that really has 149 bytes, so a check that reads the data
    // stays within it.
    std::vector<uint8_t> longer(request.begin(), request.end());
    longer.push_back(0);
    EXPECT_FALSE(sim::IsBroadcastRequest(longer.data(), 149));
    EXPECT_FALSE(sim::IsBroadcastRequest(request.data(), 147));
    // Length and the other bytes stay the same; a first byte of 12, as in a reply, is enough to
    // refuse the datagram.
    request[0] = 12;
    EXPECT_FALSE(sim::IsBroadcastRequest(request.data(), 148));
}

TEST(SimWire, SearchAnswerNamesOwnAddressOrTheDevicesLocation)
{
    sim::SimDevice device = FormatDevice();
    EXPECT_EQ(sim::SearchAnswer(device, "10.231.9.11"), lan::expected::SearchAnswer("10.231.9.11"));
    // A location set on the device takes precedence over the address passed in, which is used only
    // as long as location is empty.
    device.location = "10.231.9.99";
    EXPECT_EQ(sim::SearchAnswer(device, "10.231.9.11"), lan::expected::SearchAnswer("10.231.9.99"));
}

TEST(SimWire, ServerValueKeepsFourProductSegmentsWhenExtraIsEmpty)
{
    sim::SimDevice device = FormatDevice();
    device.extra.clear();
    // The slash before the empty extra part stays, so a reader that splits the value at '/' still
    // finds the fourth segment.
    EXPECT_EQ(sim::ServerValue(device), "ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/NS-200/");
}

TEST(SimWire, NoticesCarryNtsAliveOrByebye)
{
    EXPECT_EQ(sim::Notify(FormatDevice(), "10.231.9.11", true),
              lan::expected::Notify("10.231.9.11", "ssdp:alive"));
    EXPECT_EQ(sim::Notify(FormatDevice(), "10.231.9.11", false),
              lan::expected::Notify("10.231.9.11", "ssdp:byebye"));
}

// When isSearch is false, st and mx are not compared and just fill the struct.
struct SearchCase {
    const char* name;
    std::string datagram;
    bool isSearch;
    std::string st;
    int mx;
};

// A case prints as its name, not as the bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class SearchRequestParse : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchRequestParse, ReadsStAndMx)
{
    const SearchCase& c = GetParam();
    auto request = sim::ParseSearchRequest(c.datagram);
    // Must be an ASSERT: after a mismatch the comparison of the fields would have no meaning.
    ASSERT_EQ(request.has_value(), c.isSearch);
    if (request) {
        EXPECT_EQ(request->st, c.st);
        EXPECT_EQ(request->mx, c.mx);
    }
}

const char* kUrn = "urn:schemas-upnp-org:device:HomeNasDevice:1";

// Header names match in either case and the blank after the colon may be missing. MX becomes 0
// when it is absent, has trailing text as in "3s" or is too large as in 99999999999, and the
// search itself stays valid. A request line without its line end is no search.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchRequestParse,
    ::testing::Values(
        SearchCase{"finder", lan::expected::kMSearch, true, kUrn, 3},
        SearchCase{"lowerCaseNamesNoBlanks", "M-SEARCH * HTTP/1.1\r\nst:ssdp:all\r\nmx:1\r\n\r\n", true,
                   "ssdp:all", 1},
        SearchCase{"noMx", "M-SEARCH * HTTP/1.1\r\nST: x\r\n\r\n", true, "x", 0},
        SearchCase{"mxNotANumber", "M-SEARCH * HTTP/1.1\r\nST: x\r\nMX: 3s\r\n\r\n", true, "x", 0},
        SearchCase{"hugeMx", "M-SEARCH * HTTP/1.1\r\nST: x\r\nMX: 99999999999\r\n\r\n", true, "x", 0},
        SearchCase{"noHeaders", "M-SEARCH * HTTP/1.1\r\n", true, "", 0},
        SearchCase{"notify", lan::expected::Notify("10.231.9.11", "ssdp:alive"), false, "", 0},
        SearchCase{"answer", lan::expected::SearchAnswer("10.231.9.11"), false, "", 0},
        SearchCase{"noLineEnd", "M-SEARCH * HTTP/1.1", false, "", 0}, SearchCase{"empty", "", false, "", 0}),
    [](const ::testing::TestParamInfo<SearchCase>& p) { return std::string(p.param.name); });

TEST(SimWire, PrintableEscapesLineEndsAndBinaryAndCutsLongDatagrams)
{
    const uint8_t bytes[] = {'A', '\r', '\n', 0x00, 0xFF, '\\', 'z'};
    // The backslash is doubled too, so a real backslash in a datagram cannot be mistaken for the
    // start of an escape.
    EXPECT_EQ(sim::Printable(bytes, sizeof bytes), "A\\r\\n\\x00\\xFF\\\\z");
    // With a limit of 1 the text stops after 'A', and the dots show that something was cut off.
    EXPECT_EQ(sim::Printable(bytes, sizeof bytes, 1), "A...");
}

} // namespace
