// Reply datagrams straight into the broadcast worker's handler, as its receive
// loop would pass them, each in a buffer of exactly the datagram's size.
#include "BroadcastTestSupport.h"

#include "SearchDeviceThread/SearchDeviceBroadcastThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using broadcast_test::MakeReply;
using broadcast_test::Results;
using broadcast_test::ScratchLog;

namespace {

// The expected log lines in this file spell this address out, so they have to change along with
// it.
const char kSender[] = "10.231.0.7";

// The broadcast worker with the port the client gives it, but no socket: the
// handler is driven with bytes only.
class UnboundBroadcastThread : public CSearchDeviceBroadcastThread {
  public:
    // The port ends up in the "SendThread 67 : " prefix and in the port passed to the result
    // callback, and both are checked here.
    UnboundBroadcastThread() { m_nLocalPort = 67; }
};

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Built by position in Reported and Dropped, so a new or moved field has to be placed in both of
// them.
struct ReplyCase {
    const char* name;
    std::vector<char> datagram;
    bool reported;
    // Expected record when reported.
    std::string id, host, factory, product;
    int type;
    // The worker's own log lines, "SendThread 67 : " left off.
    std::vector<std::string> log;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

// The spaces at the ends of these lines belong to the logged text, as whole lines are compared.
const std::vector<std::string> kReportedLog = {"Handle Broadcast Recive Information  ",
                                               "Handle Broadcast Recive Information Success "};
const std::vector<std::string> kNotDeviceLog = {"Handle Broadcast Recive Information  ",
                                                "Recive IP : 10.231.0.7 is not Device "};

// The default type matches the type byte that MakeReply writes by default; a case that changes one
// has to change the other.
ReplyCase Reported(const char* name, std::vector<char> datagram, std::string id, std::string host,
                   std::string factory, std::string product, int type = 1)
{
    return {name, std::move(datagram), true, id, host, factory, product, type, kReportedLog};
}

// An empty log means the datagram is refused for its size before the handler writes its first
// line; a wrong first byte is noticed only after that line.
ReplyCase Dropped(const char* name, std::vector<char> datagram, std::vector<std::string> log)
{
    return {name, std::move(datagram), false, "", "", "", "", 0, std::move(log)};
}

const std::string kFull = "id=NAS-01&host=study&vendor=Zorva&product=ZV-220";

// 5 + 90 + 1 + 8 + 24 = 128: the product value ends exactly at the text's end.
const std::string kProductAtEnd = "host=" + Repeat('h', 90) + "&product=" + "ABCDEFGHIJKLMNOPQRSTUVWX";

// The expected values follow from how keys are found. A key matches anywhere in the text, so "id="
// is found inside "uuid=5" and gives 5, and the first match wins. A value runs to the next
// ampersand or the end of the text, so "product=p&q" gives p, while an equals sign stays in the
// value: "id==5" gives "=5". Text after the first NUL is not searched. Missing keys give empty
// fields, and the reply is still reported.
std::vector<ReplyCase> Cases()
{
    // The full-text cases add up to exactly 128 bytes, so no NUL ends the text: 7 + 3 + 118 for
    // the long id, 121 + 7 for the key cut before its equals sign, and 120 + 8 for a key whose
    // value would start just past the end. Values are cut to 31 characters, which leaves room for
    // a NUL in a 32-byte field. The length 27 for the text with an inner NUL is needed because a
    // std::string built from the bare literal would stop at that NUL.
    std::vector<ReplyCase> cases = {
        Dropped("Size147", MakeReply(kFull, 12, 1, 147), {}),
        Dropped("Size149", MakeReply(kFull, 12, 1, 149), {}),
        Dropped("Size1024", MakeReply(kFull, 12, 1, 1024), {}),
        Dropped("Size1", MakeReply("", 12, 1, 1), {}),
        Dropped("FirstByte11", MakeReply(kFull, 11), kNotDeviceLog),
        Dropped("FirstByte0", MakeReply(kFull, 0), kNotDeviceLog),
        Dropped("FirstByte13", MakeReply(kFull, 13), kNotDeviceLog),
        Dropped("FirstByteC0", MakeReply(kFull, 0xC0), kNotDeviceLog),
        Reported("FourKeys", MakeReply(kFull), "NAS-01", "study", "Zorva", "ZV-220"),
        Reported("KeysInOtherOrder", MakeReply("product=ZV-220&id=NAS-01&vendor=Zorva&host=study"), "NAS-01",
                 "study", "Zorva", "ZV-220"),
        Reported("MissingKeys", MakeReply("vendor=Nebro5&id=7"), "7", "", "Nebro5", ""),
        Reported("EmptyText", MakeReply(""), "", "", "", ""),
        Reported("UnknownPairsOnly", MakeReply("name=x&model=y"), "", "", "", ""),
        Reported("KeyEndingALongerName", MakeReply("uuid=5&id=7&host=h"), "5", "h", "", ""),
        Reported("FirstOccurrenceWins", MakeReply("id=1&id=2"), "1", "", "", ""),
        Reported("ValueAtEndWithoutAmpersand", MakeReply("id=9&product=Nebro Box 4"), "9", "", "",
                 "Nebro Box 4"),
        Reported("EmptyValues", MakeReply("id=&host=&vendor=V"), "", "", "V", ""),
        Reported("Host40CutTo31", MakeReply("host=" + Repeat('x', 40) + "&id=1"), "1", Repeat('x', 31), "",
                 ""),
        Reported("Host31Whole", MakeReply("host=" + Repeat('y', 31)), "", Repeat('y', 31), "", ""),
        Reported("TextFullNoNulLongValue", MakeReply("host=h&id=" + Repeat('a', 118)), Repeat('a', 31), "h",
                 "", ""),
        Reported("TextFullNoNulValueEndsAtLastByte", MakeReply(kProductAtEnd), "", Repeat('h', 31), "",
                 "ABCDEFGHIJKLMNOPQRSTUVWX"),
        Reported("TextFullNoNulKeyCutAtEnd", MakeReply(Repeat('z', 121) + "&vendor"), "", "", "", ""),
        Reported("TextFullNoNulKeyAtLastBytes", MakeReply(Repeat('z', 120) + "&vendor="), "", "", "", ""),
        Reported("TextEndsAtFirstNul", MakeReply(std::string("id=12\0host=hidden&vendor=V", 27)), "12", "",
                 "", ""),
        Reported("AmpersandAndEqualsInValues", MakeReply("host=a=b&id==5&product=p&q&vendor=V=W"), "=5",
                 "a=b", "V=W", "p"),
        Reported("HighBytes", MakeReply("host=\x80\xC3\xA9\xFF&vendor=\xFE\x81&id=\xE4\xB8\xAD"),
                 "\xE4\xB8\xAD", "\x80\xC3\xA9\xFF", "\xFE\x81", ""),
        Reported("Type2", MakeReply(kFull, 12, 2), "NAS-01", "study", "Zorva", "ZV-220", 2),
        Reported("Type4Goodbye", MakeReply(kFull, 12, 4), "NAS-01", "study", "Zorva", "ZV-220", 4),
        Reported("TypeByteIsUnsigned", MakeReply(kFull, 12, 0xFF), "NAS-01", "study", "Zorva", "ZV-220", 255),
    };
    return cases;
}

// Keeps only the lines written under the worker's own prefix; the hand-off writes under "Handle 67
// : " and is checked separately.
std::vector<std::string> WorkerLines(const ScratchLog& log)
{
    std::vector<std::string> lines;
    // The prefix "SendThread 67 : " is 16 characters long, which is the count cut off below.
    for (const std::string& message : log.MessagesStartingWith("SendThread 67 : "))
        lines.push_back(message.substr(16));
    return lines;
}

class ReplyCaseTest : public ::testing::TestWithParam<ReplyCase> {};

// Runs one datagram through a fresh worker, so no remembered record from another case can suppress
// the report. The handler is called directly and has finished on return, so log and results are
// read without waiting.
TEST_P(ReplyCaseTest, ParsesOrDropsAsItShould)
{
    const ReplyCase& c = GetParam();
    ScratchLog log;
    Results results;
    UnboundBroadcastThread worker;

    // Exactly the datagram's bytes: any read past them is caught by the sanitizers.
    std::vector<char> datagram = c.datagram;
    // The 13 characters compared are the name prefix "TextFullNoNul", so the name of a case
    // switches this check on. Offset 147 is the last text byte (20 + 127); a NUL there would mean
    // the text is too short to test reading without a terminator.
    if (std::strncmp(c.name, "TextFullNoNul", 13) == 0) {
        ASSERT_NE('\0', datagram[147]) << "the case must fill all 128 text bytes";
    }
    std::string from = kSender;
    worker.HandleReceiveInfo(datagram.data(), static_cast<int>(datagram.size()), from);

    // Compares the complete list, so an unexpected extra line fails as well as a missing one.
    EXPECT_EQ(c.log, WorkerLines(log));
    std::vector<deviceinfo> records = results.Records();
    // A dropped datagram must not even start the hand-off, so there is neither a record nor a
    // "Handle 67" line.
    if (!c.reported) {
        EXPECT_TRUE(records.empty());
        EXPECT_TRUE(log.MessagesStartingWith("Handle 67").empty());
        return;
    }
    ASSERT_EQ(1u, records.size());
    const deviceinfo& r = records[0];
    EXPECT_EQ(c.id, std::string(r.id));
    // The address comes from the sender argument, not from the datagram.
    EXPECT_EQ(kSender, std::string(r.ip));
    EXPECT_EQ(c.host, std::string(r.host));
    EXPECT_EQ(c.factory, std::string(r.factory));
    EXPECT_EQ(c.product, std::string(r.product));
    // No case supplies text for these two fields, so they have to stay empty.
    EXPECT_EQ("", std::string(r.extra));
    EXPECT_EQ("", std::string(r.serverVersion));
    EXPECT_EQ(c.type, r.type);
    // The same for each reported case, whatever the datagram holds.
    EXPECT_EQ(60, r.ttl);
    EXPECT_EQ(std::vector<int>{67}, results.Ports());
    // Every byte after a field's text is zero, gap included.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&r);
    // The seven text fields take 32 bytes each and fill bytes 0 to 223. Checking the bytes after
    // each text shows that nothing left over from memory is reported, which matters when records
    // are compared or copied as raw bytes.
    for (std::size_t field = 0; field < 7; ++field) {
        // strnlen stops after 32 bytes, so a field without a NUL gives 32 and fails the next check
        // instead of running into the following field.
        std::size_t length = strnlen(reinterpret_cast<const char*>(bytes + 32 * field), 32);
        ASSERT_LT(length, 32u) << "field " << field << " is not terminated";
        for (std::size_t i = length; i < 32; ++i)
            ASSERT_EQ(0, bytes[32 * field + i]) << "field " << field << " byte " << i;
    }
    // These four bytes belong to no field, so they are zero only if the whole record is cleared
    // and not just its members.
    for (std::size_t i = 228; i < 232; ++i)
        EXPECT_EQ(0, bytes[i]) << "gap byte " << i;
}

// The case name becomes part of the test name, so each one must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Broadcast, ReplyCaseTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReplyCase>& tested) { return tested.param.name; });

// A 40-character address must be cut to 31 so that the 32-byte field keeps its terminating NUL.
// Such a length is no IPv4 address and serves only to reach the limit.
TEST(BroadcastReply, SenderAddressIsCutTo31Characters)
{
    Results results;
    UnboundBroadcastThread worker;
    std::vector<char> datagram = MakeReply(kFull);
    std::string from = Repeat('1', 40);
    worker.HandleReceiveInfo(datagram.data(), static_cast<int>(datagram.size()), from);
    ASSERT_EQ(1u, results.Count());
    EXPECT_EQ(Repeat('1', 31), std::string(results.Records()[0].ip));
}

// Fixes the order of the whole sequence: the worker's two lines come first, then the four of the
// hand-off.
TEST(BroadcastReply, HandOffLogsTheFoundDevice)
{
    ScratchLog log;
    Results results;
    UnboundBroadcastThread worker;
    std::vector<char> datagram = MakeReply(kFull);
    std::string from = kSender;
    worker.HandleReceiveInfo(datagram.data(), static_cast<int>(datagram.size()), from);

    std::vector<std::string> expected = {
        "SendThread 67 : Handle Broadcast Recive Information  ",
        "SendThread 67 : Handle Broadcast Recive Information Success ",
        "Handle 67 : Search 67 Thread Find Device and wait for mutex  ",
        "Handle 67 : Search 67 Thread Find Device have Mutex  ",
        "Handle 67 : Search 67 Thread Find Device ID : NAS-01, IP : 10.231.0.7  ",
        "Handle 67 : Search 67 Thread Find Device Success Handle  ",
    };
    // Takes the log unfiltered, so a line under any other prefix would fail the comparison too.
    std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(expected, messages);
}

// A device chooses its id: a line break in it must not start a line of the log.
TEST(BroadcastReply, HandOffLogEscapesTheDevicesBytes)
{
    ScratchLog log;
    Results results;
    UnboundBroadcastThread worker;
    // The id is 24 bytes long, below the limit of 31, so it arrives uncut with its CR, LF and
    // escape byte.
    std::vector<char> datagram = MakeReply("id=\r\nHandle 67 : forged\x1b[2J&vendor=Zorva");
    std::string from = kSender;
    worker.HandleReceiveInfo(datagram.data(), static_cast<int>(datagram.size()), from);
    std::vector<std::string> messages = log.Messages();
    // Six lines, the same number as for a harmless id; an unescaped line break could add a
    // seventh. It is an ASSERT because the fifth line is indexed next.
    ASSERT_EQ(6u, messages.size());
    // Each control byte appears as a backslash, an x and two uppercase hexadecimal digits, while
    // printable bytes stay as they are.
    EXPECT_EQ("Handle 67 : Search 67 Thread Find Device ID : \\x0D\\x0AHandle 67 : forged\\x1B[2J, IP : "
              "10.231.0.7  ",
              messages[4]);
}

struct FindCase {
    const char* name;
    std::string text; // placed in a 128-byte field, zero-filled after it
    const char* key;
    // Passed separately from the key and not always its real length: one case gives 40 for the
    // three characters of "id=".
    int keyLength;
    // The most characters that may be copied; 31 leaves the last byte of the 32-byte destination
    // for a NUL.
    int maxLength;
    // The expected return value. It is 1 for a key that is present even when its value is empty or
    // cut to nothing.
    int found;
    std::string value; // what lands in a zeroed destination
};

void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }

class FindStringValueTest : public ::testing::TestWithParam<FindCase> {};

// Calls the search on its own, with a destination prepared to suit the expected outcome, so that a
// miss can be checked for writing nothing.
TEST_P(FindStringValueTest, ExtractsWithinTheText)
{
    const FindCase& c = GetParam();
    UnboundBroadcastThread worker;
    dhcppacket reply;
    std::memset(&reply, 0, sizeof reply);
    // Copies at most the field's 128 bytes. Shorter text is followed by zeros, while text of 128
    // bytes has no NUL at all.
    std::memcpy(reply.text, c.text.data(), std::min<std::size_t>(c.text.size(), sizeof reply.text));
    char dest[32];
    // Builds a pattern of 31 '#' characters and a NUL, which stands for a destination nobody has
    // written to.
    std::memset(dest, '#', sizeof dest);
    dest[31] = '\0';
    std::string untouched(dest);
    std::memset(dest, 0, sizeof dest);
    // When the key should be missing, the pattern goes back in, so that even a single stored NUL
    // would show. When it should be found, the destination stays zeroed and the result can be read
    // as a C string.
    if (!c.found)
        std::memcpy(dest, untouched.data(), untouched.size());

    // A writable copy including its NUL, because the key is passed as a non-const pointer.
    std::vector<char> key(c.key, c.key + std::strlen(c.key) + 1);
    EXPECT_EQ(c.found, worker.FindStringValue(reply.text, dest, c.maxLength, key.data(), c.keyLength));
    EXPECT_EQ(c.found ? c.value : untouched, std::string(dest));
}

// The last two cases fill the field exactly. With 126 + 2 bytes the key loses its equals sign at
// the end of the text and must not be found. With 100 + 4 + 24 bytes the value ends on the last
// byte, where only the field's size can stop the copy.
INSTANTIATE_TEST_SUITE_P(
    Broadcast, FindStringValueTest,
    ::testing::Values(FindCase{"Found", "a=1&id=xy&b=2", "id=", 3, 31, 1, "xy"},
                      FindCase{"NotFoundLeavesDest", "a=1&b=2", "id=", 3, 31, 0, ""},
                      FindCase{"MaxLengthCuts", "id=abcdefgh", "id=", 3, 4, 1, "abcd"},
                      FindCase{"MaxLengthCutsBeforeAmpersand", "id=abcdefgh&x", "id=", 3, 4, 1, "abcd"},
                      FindCase{"ZeroMaxLength", "id=abc", "id=", 3, 0, 1, ""},
                      FindCase{"KeyAfterNulNotFound", std::string("x\0id=1", 6), "id=", 3, 31, 0, ""},
                      FindCase{"KeyLengthBeyondTextStaysInside", "zzid=", "id=", 40, 31, 1, ""},
                      FindCase{"KeyCutByFullText", Repeat('q', 126) + "id", "id=", 3, 31, 0, ""},
                      FindCase{"ValueRunsToFullTextEnd", Repeat('q', 100) + "&id=" + Repeat('v', 24),
                               "id=", 3, 31, 1, Repeat('v', 24)}),
    [](const ::testing::TestParamInfo<FindCase>& tested) { return tested.param.name; });

} // namespace
