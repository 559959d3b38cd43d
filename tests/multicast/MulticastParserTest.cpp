// Messages through the multicast worker's receive handler, on a worker that has
// no socket: which ones reach the result callback, and with what record.
#include "ReferenceMulticastParser.h"
#include "SearchDeviceThread/MulticastMessageParser.h"
#include "SearchDeviceThread/SearchDeviceMulticastThread.h"
#include "SearchTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Handed to the parser as the datagram's source. It differs from every host named in the messages,
// so a record that took its address from LOCATION would be noticed.
const char kSender[] = "10.231.0.9";

// The text fields of the record, plus its type: 1 for a search answer, 2 for ssdp:alive, 4 for
// ssdp:byebye and 0 for another NTS value.
struct Expected {
    int type;
    std::string id, ip, host, product, extra, serverVersion, factory;
};

struct ParserCase {
    const char* name;
    std::string message;
    // When false, the message must not reach the callback and the expected record is not looked
    // at.
    bool reported;
    Expected expected;
    // Hand over exactly the datagram's bytes, with no zero byte behind them.
    bool noTerminator = false;
};

// Builds a search answer. An empty argument leaves out the whole header line instead of writing a
// header without a value, which is how the cases for missing headers are made.
std::string Answer(const std::string& location, const std::string& server, const std::string& usn)
{
    std::string text = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\n";
    if (!location.empty())
        text += "LOCATION: " + location + "\r\n";
    if (!server.empty())
        text += "SERVER: " + server + "\r\n";
    text += "ST: upnp:rootdevice\r\n";
    if (!usn.empty())
        text += "USN: " + usn + "\r\n";
    return text + "\r\n";
}

const std::string kLocation = "http://192.168.1.20:80/desc.xml";
// The version runs from behind "ZEXA/" to the first comma: 2.1. The character after the second
// comma is skipped, and the rest is split at its first three slashes into factory ZORVA, host
// nas-one, product N2 and extra fw-5.1.
const std::string kServer = "ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/N2/fw-5.1";
// The id is what stands between "uuid:" and the next "::", here 0011-2233.
const std::string kUsn = "uuid:0011-2233::upnp:rootdevice";
// The LOCATION names another host: the record still takes the sender's address.
const Expected kFull{1, "0011-2233", kSender, "nas-one", "N2", "fw-5.1", "2.1", "ZORVA"};

// Builds a notice. The NT and USN values can be replaced to leave out upnp:rootdevice, without
// which a notice is dropped.
std::string Notify(const std::string& nts, const std::string& nt = "upnp:rootdevice",
                   const std::string& usn = kUsn)
{
    std::string text = "NOTIFY * HTTP/1.1\r\nHOST: 239.143.255.250:1900\r\nLOCATION: " + kLocation + "\r\n" +
                       "NT: " + nt + "\r\n";
    // No blank is written behind the colon: the caller supplies blanks and tabs as part of the
    // value, so that the cases can test how they are skipped. An empty value leaves out the line.
    if (!nts.empty())
        text += "NTS:" + nts + "\r\n";
    return text + "SERVER: " + kServer + "\r\nUSN: " + usn + "\r\n\r\n";
}

// Takes the record by value, so the shared kFull stays as it is and only the copy gets the other
// type.
Expected With(Expected e, int type)
{
    e.type = type;
    return e;
}

// A full answer padded with a header of its own to exactly 1024 bytes.
std::string Padded1024()
{
    std::string head = "HTTP/1.1 200 OK\r\nLOCATION: " + kLocation + "\r\nSERVER: " + kServer +
                       "\r\nUSN: " + kUsn + "\r\nX-PAD: ";
    std::string tail = "\r\n\r\n";
    // The padding is whatever the head and tail leave of 1024 bytes, so the total stays exact if a
    // constant above changes length.
    return head + std::string(1024 - head.size() - tail.size(), 'p') + tail;
}

// The same messages as a standard SSDP stack spells them: header names in
// mixed case (names), values as ever.
std::string SpelledAnswer(const char* location, const char* server, const char* usn,
                          const std::string& serverValue = kServer,
                          const std::string& locationValue = kLocation)
{
    // The header names come from the caller with their colon, and one blank is put between name
    // and value. Only the spelling of the three names differs from case to case, so a failure
    // points at name matching.
    return std::string("HTTP/1.1 200 OK\r\nCache-Control: max-age=1800\r\n") + location + " " +
           locationValue + "\r\nExt:\r\n" + server + " " + serverValue + "\r\nST: upnp:rootdevice\r\n" + usn +
           " " + kUsn + "\r\n\r\n";
}

// The NTS name and value are both open, since names are matched in any case but values are not:
// "SSDP:ALIVE" gives type 0, not 2.
std::string SpelledNotify(const char* nts, const std::string& value)
{
    return "NOTIFY * HTTP/1.1\r\nHost: 239.143.255.250:1900\r\nCache-Control: max-age=1800\r\nLocation: " +
           kLocation + "\r\nNt: upnp:rootdevice\r\n" + nts + " " + value + "\r\nServer: " + kServer +
           "\r\nUsn: " + kUsn + "\r\n\r\n";
}

std::vector<ParserCase> Cases()
{
    // Longer than the record's 32-byte fields, which hold 31 characters and a terminating zero.
    const std::string longHost(40, 'h');
    const std::string longUuid(40, 'u');
    std::string embeddedNul = "HTTP/1.1 200 OK\r\n";
    // Added as a single character, because a zero inside a string literal would end the text
    // there.
    embeddedNul += '\0';
    // The status line is 17 bytes long with its line end. It already stands before the zero, so it
    // is cut from the answer added here and all the headers lie behind the zero.
    embeddedNul += Answer(kLocation, kServer, kUsn).substr(17);
    // The SERVER header is the datagram's end, cut right after its second comma.
    std::string endsAtComma =
        "HTTP/1.1 200 OK\r\nLOCATION: " + kLocation + "\r\nUSN: " + kUsn + "\r\nSERVER: ZEXA/2.1, UPnP/1.0,";

    // A few results follow from how SERVER is split. With no blank after the second comma the
    // skipped character is the maker's first letter, so ZORVA becomes ORVA. With one slash only
    // the factory is filled, and with none not even that. The token ZEXA may stand anywhere for
    // the message to be reported, but the version and names are read from the SERVER line alone
    // and stay empty if it is missing there.
    return {
        {"FullSearchAnswer", Answer(kLocation, kServer, kUsn), true, kFull},
        {"NoLocationTakesSender",
         Answer("", kServer, kUsn),
         true,
         {1, "0011-2233", kSender, "nas-one", "N2", "fw-5.1", "2.1", "ZORVA"}},
        {"LocationWithoutSlashesDropped", Answer("192.168.1.20:80/desc.xml", kServer, kUsn), false, {}},
        {"SlashesOnlyAfterTheLocationLineDropped",
         Answer("192.168.1.20", kServer, kUsn) + "X-URL: http://192.168.1.20/\r\n",
         false,
         {}},
        {"LocationNameWithoutPortTakesSender",
         "HTTP/1.1 200 OK\r\nSERVER: " + kServer + "\r\nUSN: " + kUsn + "\r\nLOCATION: //nas-one\r\n\r\n",
         true, kFull},
        {"SecondCommaDirectlyBeforeMaker",
         Answer(kLocation, "ZEXA/2.1, UPnP/1.0,ZORVA/nas-one/N2/fw-5.1", kUsn),
         true,
         {1, "0011-2233", kSender, "nas-one", "N2", "fw-5.1", "2.1", "ORVA"}},
        {"TwoSegmentsFillFactoryOnly",
         Answer(kLocation, "ZEXA/2.1, UPnP/1.0, ZORVA/nas-one", kUsn),
         true,
         {1, "0011-2233", kSender, "", "", "", "2.1", "ZORVA"}},
        {"ThreeSegmentsLeaveExtraEmpty",
         Answer(kLocation, "ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/N2", kUsn),
         true,
         {1, "0011-2233", kSender, "nas-one", "N2", "", "2.1", "ZORVA"}},
        {"FiveSegmentsGoToExtra",
         Answer(kLocation, "ZEXA/2.1, UPnP/1.0, ZORVA/nas-one/N2/fw-5.1/beta", kUsn),
         true,
         {1, "0011-2233", kSender, "nas-one", "N2", "fw-5.1/beta", "2.1", "ZORVA"}},
        {"NoSegments",
         Answer(kLocation, "ZEXA/2.1, UPnP/1.0, ZORVA", kUsn),
         true,
         {1, "0011-2233", kSender, "", "", "", "2.1", ""}},
        {"NotifyAliveAfterBlanksAndTabs", Notify(" \t ssdp:alive"), true, With(kFull, 2)},
        {"NotifyByebye", Notify("\tssdp:byebye"), true, With(kFull, 4)},
        {"NotifyOtherNtsIsStillReported", Notify(" ssdp:update"), true, With(kFull, 0)},
        {"NotifyWithoutRootdevice",
         Notify(" ssdp:alive", "urn:schemas-upnp-org:device:HomeNasDevice:1",
                "uuid:0011-2233::urn:schemas-upnp-org:device:HomeNasDevice:1"),
         false,
         {}},
        {"NotifyWithoutNts", Notify(""), false, {}},
        {"MSearchOfAnotherHost",
         "M-SEARCH * HTTP/1.1\r\nHOST: 239.143.255.250:1900\r\nSERVER: " + kServer + "\r\nUSN: " + kUsn +
             "\r\nST: upnp:rootdevice\r\n\r\n",
         false,
         {}},
        {"OurOwnSearchRequest", upnp_searchfmt, false, {}},
        {"UsnWithoutDoubleColonAfterUuid", Answer(kLocation, kServer, "uuid:0011-2233"), false, {}},
        {"DoubleColonOnlyBeforeUuid",
         Answer(kLocation, kServer, "::upnp:rootdevice uuid:0011-2233"),
         false,
         {}},
        {"NoUsn", Answer(kLocation, kServer, ""), false, {}},
        {"NoServerToken", Answer(kLocation, "Linux/5.1, UPnP/1.0, ZORVA/nas-one/N2/fw-5.1", kUsn), false, {}},
        {"ServerTokenOnlyOutsideServer",
         Answer(kLocation, "Linux/5.1, UPnP/1.0, ZORVA/nas-one/N2/fw-5.1", kUsn) + "X-MAKER: ZEXA\r\n",
         true,
         {1, "0011-2233", kSender, "", "", "", "", ""}},
        {"OverlongLocationHostTakesSender", Answer("http://" + longHost + ":80/desc.xml", kServer, kUsn),
         true, kFull},
        // Cut to 63 characters the product text loses its second slash: only the maker is left.
        {"OverlongProductTextIsCut",
         Answer(kLocation, "ZEXA/2.1, UPnP/1.0, ZORVA/" + std::string(60, 'n') + "/N2", kUsn),
         true,
         {1, "0011-2233", kSender, "", "", "", "2.1", "ZORVA"}},
        {"OverlongFieldsAreCut",
         Answer(kLocation, "ZEXA/" + std::string(40, 'v') + ", x, " + std::string(40, 'f') + "/h/p/e",
                "uuid:" + longUuid + "::upnp:rootdevice"),
         true,
         {1, std::string(31, 'u'), kSender, "h", "p", "e", std::string(31, 'v'), std::string(31, 'f')}},
        {"Datagram1024Bytes", Padded1024(), true, kFull},
        {"Datagram1024BytesWithoutTerminator", Padded1024(), true, kFull, true},
        {"ServerEndsAtSecondComma",
         endsAtComma,
         true,
         {1, "0011-2233", kSender, "", "", "", "2.1", ""},
         true},
        {"EmbeddedNulBeforeHeaders", embeddedNul, false, {}},
        {"MixedCaseHeaderNames", SpelledAnswer("Location:", "Server:", "Usn:"), true, kFull},
        {"LowerCaseHeaderNames", SpelledAnswer("location:", "server:", "usn:"), true, kFull},
        {"MixedCaseNotifyAlive", SpelledNotify("Nts:", "ssdp:alive"), true, With(kFull, 2)},
        {"LowerCaseNotifyByebye", SpelledNotify("nts:", "ssdp:byebye"), true, With(kFull, 4)},
        {"ValuesKeepTheirCase", SpelledNotify("NTS:", "SSDP:ALIVE"), true, With(kFull, 0)},
        {"LowerCaseServerTokenIsNoToken",
         SpelledAnswer("Location:", "Server:", "USN:", "zexa/2.1, UPnP/1.0, ZORVA/nas-one/N2/fw-5.1"),
         false,
         {}},
        {"MixedCaseNameInsideALineIsNoHeader",
         "HTTP/1.1 200 OK\r\nX-Note: Server: " + kServer + "\r\nUSN: " + kUsn + "\r\n\r\n",
         true,
         {1, "0011-2233", kSender, "", "", "", "", ""}},
        {"MixedCaseLocationWithoutSlashesDropped",
         SpelledAnswer("Location:", "Server:", "USN:", kServer, "192.168.1.20:80/desc.xml"),
         false,
         {}},
    };
}

// LOCATION values a hostile or careless host may send: whatever host it names,
// the record takes the sender's address, so no host can speak for another one.
// A LOCATION line without "//" drops the message.
struct LocationCase {
    const char* name;
    std::string location;
    bool reported;
};

// GoogleTest finds this overload by argument type and uses it in place of a byte dump.
void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class MulticastLocation : public ::testing::TestWithParam<LocationCase> {};

// Passes each LOCATION value through the receive handler, with the other headers valid, so that
// only this value decides whether the message is reported.
TEST_P(MulticastLocation, AddressIsAlwaysTheSenders)
{
    const LocationCase& c = GetParam();
    searchtest::InstallRecorder();
    // Not initialised, so it opens no socket; the handler is called directly with the bytes.
    CSearchDeviceMulticastThread worker;
    // The value goes in unescaped, so a case that contains a line break adds a header line of its
    // own.
    std::string message = "HTTP/1.1 200 OK\r\nLOCATION: " + c.location + "\r\nSERVER: " + kServer +
                          "\r\nUSN: " + kUsn + "\r\n\r\n";
    std::string from = kSender;
    // The length leaves out the zero that std::string keeps behind its characters, just as a
    // received datagram's length would.
    worker.HandleReceiveInfo(&message[0], static_cast<int>(message.size()), from);
    std::vector<searchtest::Reported> reports = searchtest::Reports();
    if (!c.reported) {
        EXPECT_TRUE(reports.empty());
        return;
    }
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(kSender, std::string(reports[0].record.ip));
    // The host name comes from the SERVER header, so it is the same whatever LOCATION says.
    EXPECT_STREQ("nas-one", reports[0].record.host);
}

// What decides is whether "//" occurs on the LOCATION line itself. Malformed hosts, IPv6, user
// info and control bytes are therefore all reported, while slashes on the following line do not
// count.
std::vector<LocationCase> LocationCases()
{
    return {
        {"TheSenderItself", std::string("http://") + kSender + ":80/", true},
        {"AnotherAddress", "http://10.0.0.5:80/", true},
        {"AnotherAddressWithoutPort", "http://10.0.0.5/desc.xml", true},
        {"Extremes", "http://0.0.0.0:1/ http://255.255.255.255", true},
        {"Name", "http://evil.example.com:80/", true},
        {"NameWithoutPort", "http://nas.local/desc.xml", true},
        {"EmptyHost", "http://:80/desc.xml", true},
        {"LeadingZero", "http://010.0.0.5:80/", true},
        {"Ipv6", "http://[fe80::1]:80/", true},
        {"UserInfo", "http://10.0.0.5@evil.example.com:80/", true},
        {"Binary", std::string("http://\x1b[2J\xff\xfe\x01:80/"), true},
        {"EmptyValue", "", false},
        {"NoSlashes", "10.0.0.5:80/desc.xml", false},
        {"SlashesOnlyOnNextLine", "nothing\r\nX-URL: http://10.0.0.5:80/", false},
    };
}

INSTANTIATE_TEST_SUITE_P(Hostile, MulticastLocation, ::testing::ValuesIn(LocationCases()),
                         [](const ::testing::TestParamInfo<LocationCase>& p) { return p.param.name; });

// Keeps the test names readable: a case prints as its name.
void PrintTo(const ParserCase& c, std::ostream* os) { *os << c.name; }

class MulticastParser : public ::testing::TestWithParam<ParserCase> {};

// Runs each message through a fresh worker, so nothing remembered from an earlier case can make it
// count as a repeat.
TEST_P(MulticastParser, ReportsOrDrops)
{
    const ParserCase& c = GetParam();
    searchtest::InstallRecorder();
    CSearchDeviceMulticastThread worker;

    // The receive loop leaves a zero byte behind every datagram; the exact-size
    // buffer checks that nothing reads beyond the bytes when one is missing.
    std::vector<char> buffer(c.message.begin(), c.message.end());
    if (!c.noTerminator)
        buffer.push_back('\0');
    std::string from = kSender;
    // The size is the message's own, without the added zero, so both kinds of buffer are announced
    // with the same length.
    worker.HandleReceiveInfo(buffer.data(), static_cast<int>(c.message.size()), from);

    std::vector<searchtest::Reported> reports = searchtest::Reports();
    if (!c.reported) {
        EXPECT_TRUE(reports.empty());
        return;
    }
    // Must be an ASSERT: the line below indexes the first report.
    ASSERT_EQ(1u, reports.size());
    const deviceinfo& r = reports[0].record;
    EXPECT_EQ(worker.LocalPort(), reports[0].port);
    EXPECT_EQ(c.expected.type, r.type);
    EXPECT_EQ(c.expected.id, std::string(r.id));
    EXPECT_EQ(c.expected.ip, std::string(r.ip));
    EXPECT_EQ(c.expected.host, std::string(r.host));
    EXPECT_EQ(c.expected.product, std::string(r.product));
    EXPECT_EQ(c.expected.extra, std::string(r.extra));
    EXPECT_EQ(c.expected.serverVersion, std::string(r.serverVersion));
    EXPECT_EQ(c.expected.factory, std::string(r.factory));
    // The lifetime in the record is 60 whether or not the message carries a max-age, and 1800 is
    // not taken over where it does.
    EXPECT_EQ(60, r.ttl);
    // Every byte behind a field's terminator is zero.
    const char* fields[] = {r.id, r.ip, r.host, r.product, r.extra, r.serverVersion, r.factory};
    // Every text field is 32 bytes. For one cut to 31 characters the loop checks just the last
    // byte, and for an empty one all 32.
    for (const char* field : fields)
        for (std::size_t i = std::strlen(field); i < 32; ++i)
            ASSERT_EQ('\0', field[i]);
}

// The reference parser, one search per key, gives the same result and record.
TEST_P(MulticastParser, AgreesWithTheReferenceParser)
{
    // Uses the same cases as the test above, including the one-byte-shorter buffer for those
    // without a terminator.
    const ParserCase& c = GetParam();
    std::vector<char> block(c.message.begin(), c.message.end());
    if (!c.noTerminator)
        block.push_back('\0');
    // Both parsers get the same bytes, length and sender, so a difference can only come from the
    // parsing.
    const ParsedByBoth both = ParseWithBoth(block, static_cast<int>(c.message.size()), kSender);
    // Compared apart from the records, so the two must also agree on how a message is turned down.
    EXPECT_EQ(both.reference, both.parsed);
    EXPECT_TRUE(SameRecord(both.expected, both.actual));
}

INSTANTIATE_TEST_SUITE_P(Messages, MulticastParser, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ParserCase>& p) { return p.param.name; });

// The function returns a pointer into the caller's text and changes nothing. Four blanks and tabs
// lead here, so the result is text + 4, and the trailing blank stays. A text of blanks only gives
// a pointer to its terminating zero, and null gives null.
TEST(MulticastTrim, SkipsBlanksAndTabsOnly)
{
    char text[] = " \t \tssdp:alive ";
    EXPECT_EQ(text + 4, CSearchDeviceMulticastThread::str_ltrim(text));
    char none[] = "x";
    EXPECT_EQ(none, CSearchDeviceMulticastThread::str_ltrim(none));
    char blanks[] = "  ";
    EXPECT_EQ(blanks + 2, CSearchDeviceMulticastThread::str_ltrim(blanks));
    EXPECT_EQ(nullptr, CSearchDeviceMulticastThread::str_ltrim(nullptr));
    EXPECT_STREQ(" \t \tssdp:alive ", text);
}

// The request is written out in full because devices see exactly these bytes. The lines add up to
// 21 + 28 + 49 + 22 + 7 + 2 = 129.
TEST(MulticastSearchRequest, IsThe129ByteText)
{
    const std::string expected = "M-SEARCH * HTTP/1.1\r\n"
                                 "HOST: 239.143.255.250:1900\r\n"
                                 "ST: urn:schemas-upnp-org:device:HomeNasDevice:1\r\n"
                                 "MAN: \"ssdp:discover\"\r\n"
                                 "MX: 3\r\n"
                                 "\r\n";
    ASSERT_EQ(129u, expected.size());
    EXPECT_EQ(expected, std::string(upnp_searchfmt));
    // The text ends right after the counted bytes, so code that sends a fixed 129 sends all of it
    // and not the zero.
    EXPECT_EQ('\0', upnp_searchfmt[129]);
}

} // namespace
