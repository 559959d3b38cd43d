// WS-Discovery messages as Debian's wsdd sends them, and what hostile hosts
// may send instead, through the parser, the metadata reader and the row.
#include "WsdMessage.h"
#include "WsdDevice.h"
#include "WsdMetadata.h"
#include "WsdRequest.h"
#include "WsdXml.h"

#include "NetworkText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace wsd;

// The endpoint address in the recorded discovery messages. NoEndpoint builds its search text from
// it, so it has to match hello.xml to the letter.
const char kEndpoint[] = "urn:uuid:9f74e540-0426-557d-9f15-eeabe5538751";
// Also the host in the transport address of hello.xml, which makes that address the sender's own
// in the XAddrs cases.
const char kSender[] = "10.231.190.11";

std::string Golden(const std::string& name)
{
    return nasscout::test::ReadFile(std::string(NASSCOUT_WSD_GOLDEN_DIR) + "/" + name);
}

// Changes the first occurrence only, in its own copy of the text. Search strings therefore carry
// enough context, such as a closing tag, to hit the intended place.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // A string that is not there counts as a failure: the unedited golden message would be
    // accepted, and the case would no longer test what its name says.
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The length comes from size() and not from a terminator, so the cases with zero bytes inside
// reach the parser whole.
ParseResult Parse(const std::string& bytes) { return ParseMessage(bytes.data(), bytes.size()); }

// What one recorded message should parse to. The two answers name the request they reply to, so
// relates is true for them. The recorded Hello has an address but no types, the ProbeMatches types
// but no address.
struct GoldenCase {
    const char* file;
    MessageKind kind;
    bool relates;
    std::vector<std::string> types;
    bool hasXAddr;
};

// gtest finds this through the argument's namespace and prints the file name for a failing case;
// without it the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const GoldenCase& c) { return out << c.file; }

class GoldenMessages : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenMessages, Parse)
{
    const GoldenCase& c = GetParam();
    const ParseResult r = Parse(Golden(c.file));
    // An ASSERT, because the lines below dereference the message; the same goes for the endpoint
    // count before endpoints[0].
    ASSERT_TRUE(r.message) << r.error;
    EXPECT_EQ(c.kind, r.message->kind);
    // rfind from position 0 can match only at the very start, so a result of 0 means that the id
    // begins with the prefix.
    EXPECT_EQ(0u, r.message->messageId.rfind("urn:uuid:", 0));
    EXPECT_EQ(c.relates, !r.message->relatesTo.empty());
    ASSERT_EQ(1u, r.message->endpoints.size());
    const Endpoint& e = r.message->endpoints[0];
    EXPECT_EQ(kEndpoint, e.address);
    EXPECT_EQ(c.types, e.types);
    if (c.kind != MessageKind::Bye) {
        EXPECT_EQ(1u, e.metadataVersion);
    }
    EXPECT_EQ(c.hasXAddr, !e.xaddrs.empty());
    if (c.hasXAddr) {
        EXPECT_EQ(5357, e.xaddrs[0].port);
        EXPECT_EQ("/9f74e540-0426-557d-9f15-eeabe5538751", e.xaddrs[0].target);
        // XAddrAt gives a null pointer when no address has the host. Here the host is taken from
        // the list itself, so there is an entry to dereference.
        EXPECT_EQ(e.xaddrs[0].host, XAddrAt(e.xaddrs, e.xaddrs[0].host)->host);
    }
}

// With no name generator the cases are numbered from 0 in this order; a new one belongs at the end
// if the old numbers are to stay.
INSTANTIATE_TEST_SUITE_P(
    Wsdd, GoldenMessages,
    ::testing::Values(
        GoldenCase{"hello.xml", MessageKind::Hello, false, {}, true},
        GoldenCase{
            "probe-matches.xml", MessageKind::ProbeMatches, true, {"wsdp:Device", "pub:Computer"}, false},
        GoldenCase{
            "resolve-matches.xml", MessageKind::ResolveMatches, true, {"wsdp:Device", "pub:Computer"}, true},
        GoldenCase{"bye.xml", MessageKind::Bye, false, {}, false}));

// The membership text is kept whole while the workgroup loses its prefix: "Workgroup:SAMBAGRP"
// gives "SAMBAGRP". relatesTo keeps the id of the request that the answer names.
TEST(GoldenMetadata, ComputerNameAndWorkgroup)
{
    const std::string body = Golden("get-response.xml");
    const MetadataResult r = ParseMetadata(body.data(), body.size());
    ASSERT_TRUE(r.metadata) << r.error;
    EXPECT_EQ("NAS-4000", r.metadata->computerName);
    EXPECT_EQ("Workgroup:SAMBAGRP", r.metadata->membership);
    EXPECT_EQ("SAMBAGRP", r.metadata->workgroup);
    EXPECT_EQ("WSD Device NAS-4000", r.metadata->friendlyName);
    EXPECT_EQ("urn:uuid:73638f6e-ad94-4f8c-81cd-995b18371335", r.metadata->relatesTo);
}

// A datagram from another host: every one of these is refused with a reason.
struct HostileCase {
    // Becomes part of the gtest name through the generator below, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    std::string bytes;
    // A piece of the expected error text. It pins the reason: a message refused on other grounds
    // fails the test.
    const char* errorPart;
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

// Two levels of tenfold nesting: one &lol3; stands for 10 times 10 copies of "lol", 300 bytes. It
// begins with an XML declaration, so it has to come first, and what follows must not bring
// another.
const char kLaughs[] = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                       "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                       "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>";

// Little-endian UTF-16 with its byte order mark: the bytes never spell "<!DOCTYPE".
std::string Utf16(const std::string& ascii)
{
    std::string out = "\xff\xfe";
    // Right for ASCII only: each byte becomes the low half of a 16-bit unit, so "<" turns into 3C
    // 00.
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The edited cases start from messages that GoldenMessages shows to be accepted, so the edit is
// what gets them refused. gtest calls this while it registers the parameters, before a test runs,
// and the golden files are read then.
std::vector<HostileCase> HostileCases()
{
    const std::string hello = Golden("hello.xml");
    const std::string matches = Golden("probe-matches.xml");
    // Without the XML declaration, which may stand only at the very start: behind a new prolog it
    // would make the message malformed, and the case would be refused for the wrong reason.
    const std::string body = hello.substr(hello.find("<soap:Envelope"));
    // Edits keep the XML well-formed unless that is the point: tags are renamed in pairs, and the
    // oversized padding sits in a comment that alone has kMaxMessageBytes characters.
    // OtherDiscovery changes the namespace declaration and leaves the action, so the body is what
    // fails to match. NulByte gives its length, 11 characters of "<soap:Body>" plus the zero, as
    // the string would otherwise end before the zero and nothing would change. BadUuid swaps one
    // hex digit for a Z and keeps the length.
    return {
        {"Oversized",
         Replaced(hello, "<soap:Header>", "<soap:Header><!--" + std::string(kMaxMessageBytes, 'x') + "-->"),
         "larger than"},
        {"BillionLaughs", kLaughs + Replaced(body, "</wsd:XAddrs>", "&lol3;</wsd:XAddrs>"), "document type"},
        {"ExternalEntity",
         "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM \"http://10.231.0.1/x\">]>" +
             Replaced(body, "1</wsd:MetadataVersion>", "&x;</wsd:MetadataVersion>"),
         "document type"},
        {"ParameterEntityWithoutDoctypeWord", "<!ENTITY % x SYSTEM \"file:///etc/passwd\">" + body,
         "document type"},
        {"DoctypeAlone", "<!DOCTYPE Envelope>" + body, "document type"},
        {"Utf16Doctype", Utf16(kLaughs + Replaced(body, "</wsd:XAddrs>", "&lol3;</wsd:XAddrs>")),
         "not UTF-8"},
        {"Soap11Envelope",
         Replaced(hello, "http://www.w3.org/2003/05/soap-envelope",
                  "http://schemas.xmlsoap.org/soap/envelope/"),
         "SOAP 1.2"},
        {"OtherAddressing",
         Replaced(hello, "http://schemas.xmlsoap.org/ws/2004/08/addressing",
                  "http://www.w3.org/2005/08/addressing"),
         "no message id"},
        {"OtherDiscovery",
         Replaced(hello, "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"",
                  "xmlns:wsd=\"http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01\""),
         "body does not match"},
        {"BodyOtherThanAction",
         Replaced(Replaced(hello, "<wsd:Hello>", "<wsd:Bye>"), "</wsd:Hello>", "</wsd:Bye>"),
         "body does not match"},
        {"BadUuid", Replaced(hello, "<wsa:Address>urn:uuid:9f74e540", "<wsa:Address>urn:uuid:9f74e54Z"),
         "urn:uuid"},
        {"UuidWithoutUrn", Replaced(hello, "<wsa:Address>urn:uuid:", "<wsa:Address>"), "urn:uuid"},
        {"NoEndpoint",
         Replaced(hello,
                  "<wsa:EndpointReference><wsa:Address>" + std::string(kEndpoint) +
                      "</wsa:Address></wsa:EndpointReference>",
                  ""),
         "no endpoint address"},
        {"NoEndpointAddress",
         Replaced(Replaced(hello, "<wsa:Address>", "<wsa:Addr>"), "</wsa:Address>", "</wsa:Addr>"),
         "no endpoint address"},
        {"VersionNotNumber", Replaced(hello, "1</wsd:MetadataVersion>", "-1</wsd:MetadataVersion>"),
         "metadata version"},
        {"HelloWithoutVersion", Replaced(hello, "<wsd:MetadataVersion>1</wsd:MetadataVersion>", ""),
         "no metadata version"},
        {"MatchesWithoutRelatesTo",
         Replaced(matches, "<wsa:RelatesTo>urn:uuid:1d17630b-0874-4e8a-b18f-a35ab7e65c1a</wsa:RelatesTo>",
                  ""),
         "relate to no request"},
        {"AnotherFindersProbe", Golden("probe.xml"), "not a message for a finder"},
        {"NoAction",
         Replaced(hello, "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello</wsa:Action>",
                  ""),
         "no action"},
        {"Garbage", std::string("\x01\x02HTTP/1.1 200 OK\r\n\r\n\xff\xfe", 22), "not well-formed"},
        {"NulByte", Replaced(hello, "<soap:Body>", std::string("<soap:Body>\0", 12)), "not UTF-8"},
        {"Truncated", hello.substr(0, hello.size() / 2), "not well-formed"},
        {"Empty", std::string(), "not well-formed"},
        {"NotAnEnvelope", "<?xml version=\"1.0\"?><html/>", "SOAP 1.2"},
    };
}

class HostileMessages : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileMessages, Refused)
{
    const HostileCase& c = GetParam();
    const ParseResult r = Parse(c.bytes);
    EXPECT_FALSE(r.message);
    EXPECT_NE(std::string::npos, r.error.find(c.errorPart)) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Wsd, HostileMessages, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

// Transport addresses: only http:// to an IPv4 literal is kept, and only the
// sender's own is ever asked.
struct XAddrCase {
    const char* name;
    // The content of the XAddrs element, addresses separated by spaces. Empty means that the
    // element is left out altogether.
    std::string xaddrs;
    // How many addresses survive parsing, whichever host they name; atSender tells whether one of
    // them is the sender's.
    std::size_t kept;
    bool atSender;
};

std::ostream& operator<<(std::ostream& out, const XAddrCase& c) { return out << c.name; }

class XAddrs : public ::testing::TestWithParam<XAddrCase> {};

TEST_P(XAddrs, KeptAndAsked)
{
    const XAddrCase& c = GetParam();
    const std::string hello = Golden("hello.xml");
    const std::string old = "http://10.231.190.11:5357/9f74e540-0426-557d-9f15-eeabe5538751";
    // An unusable address is dropped without refusing the Hello, so the message must parse in each
    // case, even with no address left.
    const ParseResult r =
        Parse(Replaced(hello, "<wsd:XAddrs>" + old + "</wsd:XAddrs>",
                       c.xaddrs.empty() ? std::string() : "<wsd:XAddrs>" + c.xaddrs + "</wsd:XAddrs>"));
    ASSERT_TRUE(r.message) << r.error;
    const Endpoint& e = r.message->endpoints.at(0);
    EXPECT_EQ(c.kept, e.xaddrs.size());
    EXPECT_EQ(c.atSender, XAddrAt(e.xaddrs, kSender) != nullptr);
}

// AnotherHost is kept but not found for the sender; with AnotherHostThenSender the lookup has to
// pass over the first entry. 65536 is one above the highest port, and "+80" is a form that common
// number parsers accept. In UserInfo the real host, behind the @, is the sender's, yet the address
// is dropped.
INSTANTIATE_TEST_SUITE_P(
    Wsd, XAddrs,
    ::testing::Values(XAddrCase{"Missing", "", 0, false},
                      XAddrCase{"AnotherHost", "http://10.231.190.99:5357/x", 1, false},
                      XAddrCase{"AnotherHostThenSender", "http://10.231.190.99/x http://10.231.190.11:80/y",
                                2, true},
                      XAddrCase{"NoPortNoPath", "http://10.231.190.11", 1, true},
                      XAddrCase{"HostName", "http://nas.local:5357/x", 0, false},
                      XAddrCase{"Ipv6Literal", "http://[fe80::1]:5357/x", 0, false},
                      XAddrCase{"Https", "https://10.231.190.11/x", 0, false},
                      XAddrCase{"PortNotDigits", "http://10.231.190.11:+80/x", 0, false},
                      XAddrCase{"PortZero", "http://10.231.190.11:0/x", 0, false},
                      XAddrCase{"PortTooBig", "http://10.231.190.11:65536/x", 0, false},
                      XAddrCase{"UserInfo", "http://10.231.190.99@10.231.190.11/x", 0, false}),
    [](const ::testing::TestParamInfo<XAddrCase>& param) { return param.param.name; });

struct MetadataCase {
    const char* name;
    std::string bytes;
    const char* errorPart;
};

std::ostream& operator<<(std::ostream& out, const MetadataCase& c) { return out << c.name; }

class HostileMetadata : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(HostileMetadata, Refused)
{
    const MetadataCase& c = GetParam();
    const MetadataResult r = ParseMetadata(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(r.metadata);
    EXPECT_NE(std::string::npos, r.error.find(c.errorPart)) << r.error;
}

// The same scheme as HostileCases, for the answer to a Get, and with the same size limit.
std::vector<MetadataCase> MetadataCases()
{
    const std::string body = Golden("get-response.xml");
    const std::string envelope = body.substr(body.find("<soap:Envelope"));
    // Spaces after the root element are legal XML, so Oversized can fail on its size alone. The
    // slash in "NAS-4000/" picks the computer name, since the friendly name ends in the same word
    // without one. NotGetResponse is a valid message of another kind.
    return {
        {"NotGetResponse", Golden("hello.xml"), "not a GetResponse"},
        {"Oversized", body + std::string(kMaxMessageBytes, ' '), "larger than"},
        {"Entities", kLaughs + Replaced(envelope, "NAS-4000/", "&lol3;/"), "document type"},
        {"NoMetadata",
         Replaced(Replaced(body, "<wsx:Metadata>", "<wsx:Other>"), "</wsx:Metadata>", "</wsx:Other>"),
         "no metadata"},
        {"Truncated", body.substr(0, 300), "not well-formed"},
    };
}

INSTANTIATE_TEST_SUITE_P(Wsd, HostileMetadata, ::testing::ValuesIn(MetadataCases()),
                         [](const ::testing::TestParamInfo<MetadataCase>& param) {
                             return param.param.name;
                         });

// A computer name of control bytes and more than a field holds.
TEST(WsdRecord, TextsPassNetworkTextAndFit)
{
    Metadata metadata;
    // 48 bytes as sent. The escape byte becomes the four characters \x1B, so the text grows to 11
    // characters before the run of a's, 51 in all; cut to 31, it keeps 20 of the 40.
    metadata.computerName = "NAS\x1b[2J-" + std::string(40, 'a');
    metadata.membership = "Workgroup:SAMBAGRP";
    const deviceinfo r = MakeWsdRecord(kEndpoint, kSender, metadata);
    // The 32 hex digits of the endpoint without dashes fill the field to its last byte, leaving no
    // terminator; hence the explicit size.
    EXPECT_EQ("9f74e5400426557d9f15eeabe5538751", std::string(r.id, sizeof r.id));
    EXPECT_EQ(kSender, FieldBytes(r.ip));
    EXPECT_EQ(0u, FieldBytes(r.host).rfind("NAS\\x1B[2J-aaaa", 0)) << FieldBytes(r.host);
    EXPECT_EQ(31u, FieldBytes(r.host).size());
    EXPECT_EQ("SMB", FieldBytes(r.product));
    EXPECT_EQ("Workgroup:SAMBAGRP", FieldBytes(r.extra));
}

// The friendly name stands in when the computer name is empty. A device whose metadata is missing
// altogether still gets a record, with an empty host.
TEST(WsdRecord, FriendlyNameWithoutComputerName)
{
    Metadata metadata;
    metadata.friendlyName = "Office share";
    EXPECT_EQ("Office share", FieldBytes(MakeWsdRecord(kEndpoint, kSender, metadata).host));
    EXPECT_EQ("", FieldBytes(MakeWsdRecord(kEndpoint, kSender, std::nullopt).host));
}

// Our requests are what wsdd answered in the LAN (the golden answers relate to them).
TEST(WsdRequests, WellFormedWithTheirIds)
{
    const std::string id = NewUuidUrn();
    ASSERT_TRUE(CanonicalUuidUrn(id));
    // Each call must give a new id, because answers are matched to requests by it.
    EXPECT_NE(id, NewUuidUrn());
    for (const std::string& request :
         {BuildProbe(id), BuildResolve(id, kEndpoint), BuildGet(id, kEndpoint, NewUuidUrn())}) {
        std::string error;
        // The requests go through the reader for SOAP messages, so a builder that forgot to close
        // or declare something fails here with the reader's error.
        XmlDoc doc = ReadSoapXml(request.data(), request.size(), error);
        ASSERT_TRUE(doc) << error << request;
        // Points into the tree that doc owns, so it is good only as long as doc lives. The lookup
        // goes by namespace and not by prefix.
        xmlNode* header = ChildElement(xmlDocGetRootElement(doc.get()), kSoapNs, "Header");
        EXPECT_EQ(id, ElementText(ChildElement(header, kAddressingNs, "MessageID")));
    }
    // wsdp:Device is among the types in the recorded probe answer, so wsdd counts as a match.
    EXPECT_NE(std::string::npos, BuildProbe(id).find("<wsd:Types>wsdp:Device</wsd:Types>"));
    // The Get is addressed to the endpoint's urn, not to the http address it is sent to.
    EXPECT_NE(std::string::npos,
              BuildGet(id, kEndpoint, id).find("<wsa:To>" + std::string(kEndpoint) + "</wsa:To>"));
}

} // namespace
