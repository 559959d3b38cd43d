/*
 * Turns one datagram into a checked Message or a refusal with a reason. ParseMessage reads the
 * SOAP envelope, takes the message kind from the Action header, finds the body element of that
 * name and hands its endpoint elements to ParseEndpoint, which uses CanonicalUuidUrn, TypeName and
 * ParseXAddr to bring what was sent to one spelling. Nothing is kept between calls, and the
 * results hold their own strings, so they may outlive the XML document. XAddrAt serves the step
 * after parsing, when a caller picks the address to ask for metadata.
 */
#include "WsdMessage.h"

#include "WsdXml.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <sstream>

namespace wsd {

namespace {

const std::string kActionPrefix = std::string(kDiscoveryNs) + "/";

// The most types and transport addresses one endpoint may name.
const std::size_t kMaxListItems = 32;

// Splits at whitespace and stops at kMaxListItems words. The rest is dropped without an error, so
// a 33rd type or address does not make the message fail.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word && words.size() < kMaxListItems)
        words.push_back(word);
    return words;
}

// Senders choose their own prefixes, so the prefix is looked up from the Types element and the
// name rebuilt with ours: "a:Computer", with "a" bound to kPubNs, becomes "pub:Computer". HasType
// can then compare plain strings. A name without a colon is looked up with an empty prefix.
std::string TypeName(xmlDoc* doc, xmlNode* node, const std::string& qname)
{
    const std::size_t colon = qname.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
    const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    const std::string ns = NamespaceOfPrefix(doc, node, prefix);
    if (ns == kDevprofNs)
        return "wsdp:" + local;
    if (ns == kPubNs)
        return "pub:" + local;
    return "{" + ns + "}" + local;
}

bool ParseVersion(const std::string& text, unsigned& version)
{
    // Nine digits give 999999999 at most, which fits an unsigned of 32 bits, so neither stoul nor
    // the cast can overflow.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    version = static_cast<unsigned>(std::stoul(text));
    return true;
}

// The endpoint's parts under node (Hello, Bye, a match); false with a reason.
bool ParseEndpoint(xmlDoc* doc, xmlNode* node, bool needsVersion, Endpoint& endpoint, std::string& error)
{
    xmlNode* reference = ChildElement(node, kAddressingNs, "EndpointReference");
    xmlNode* address = ChildElement(reference, kAddressingNs, "Address");
    if (!address) {
        error = "no endpoint address";
        return false;
    }
    // The address becomes the key by which callers recognise an endpoint, so it is brought to
    // lower case here: two spellings of one UUID must not count as two endpoints.
    std::optional<std::string> uuid = CanonicalUuidUrn(ElementText(address));
    if (!uuid) {
        error = "endpoint address is not a urn:uuid";
        return false;
    }
    endpoint.address = *uuid;
    if (xmlNode* types = ChildElement(node, kDiscoveryNs, "Types"))
        for (const std::string& qname : Words(ElementText(types)))
            endpoint.types.push_back(TypeName(doc, types, qname));
    if (xmlNode* xaddrs = ChildElement(node, kDiscoveryNs, "XAddrs"))
        for (const std::string& url : Words(ElementText(xaddrs))) {
            // An unusable address does not refuse the endpoint. It is kept apart so that a caller
            // can tell "named only addresses we cannot use" from "named none", which is worth a
            // Resolve.
            if (std::optional<XAddr> xaddr = ParseXAddr(url))
                endpoint.xaddrs.push_back(*xaddr);
            else
                endpoint.ignoredXAddrs.push_back(url);
        }
    xmlNode* version = ChildElement(node, kDiscoveryNs, "MetadataVersion");
    // A version that is present must be a number even where it is optional; a missing one is an
    // error only if needsVersion is set, and otherwise leaves the default 0.
    if (version && !ParseVersion(ElementText(version), endpoint.metadataVersion)) {
        error = "metadata version is not a number";
        return false;
    }
    if (!version && needsVersion) {
        error = "no metadata version";
        return false;
    }
    return true;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

bool Endpoint::HasType(const std::string& type) const
{
    for (const std::string& t : types)
        if (t == type)
            return true;
    return false;
}

std::optional<std::string> CanonicalUuidUrn(const std::string& text)
{
    const std::string prefix = "urn:uuid:";
    // The prefix is 9 characters and the UUID 36, so only 45 will do. Checking this first keeps
    // the indexing below in range.
    if (text.size() != prefix.size() + 36)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (out != prefix)
        return std::nullopt;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = text[prefix.size() + i];
        // The groups are 8-4-4-4-12 digits, which puts the dashes at 8, 13, 18 and 23. The version
        // and variant digits are not checked.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !IsHex(c))
            return std::nullopt;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::optional<XAddr> ParseXAddr(const std::string& url)
{
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    const std::size_t hostStart = scheme.size();
    std::size_t hostEnd = hostStart;
    while (hostEnd < url.size() && url[hostEnd] != ':' && url[hostEnd] != '/')
        ++hostEnd;
    XAddr xaddr;
    xaddr.url = url;
    xaddr.host = url.substr(hostStart, hostEnd - hostStart);
    in_addr parsed{};
    // Host names are refused here, so no later step has to resolve one. A query straight after the
    // host counts as part of it and fails as well.
    if (xaddr.host.empty() || inet_pton(AF_INET, xaddr.host.c_str(), &parsed) != 1)
        return std::nullopt;
    std::size_t pathStart = hostEnd;
    if (hostEnd < url.size() && url[hostEnd] == ':') {
        pathStart = url.find('/', hostEnd);
        if (pathStart == std::string::npos)
            pathStart = url.size();
        const std::string port = url.substr(hostEnd + 1, pathStart - hostEnd - 1);
        unsigned value = 0;
        // Five digits at most keep value at 99999 or less, so the sum cannot overflow before the
        // range check.
        if (port.empty() || port.size() > 5)
            return std::nullopt;
        for (char c : port) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535)
            return std::nullopt;
        xaddr.port = static_cast<uint16_t>(value);
    }
    // A URL that ends after its host or port still needs a target for the request line, hence "/".
    xaddr.target = pathStart < url.size() ? url.substr(pathStart) : "/";
    // A request line holds no blanks or control bytes.
    for (char c : xaddr.target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return std::nullopt;
    return xaddr;
}

const XAddr* XAddrAt(const std::vector<XAddr>& xaddrs, const std::string& sender)
{
    // Hosts are compared as text, so sender must be in dotted form too.
    for (const XAddr& xaddr : xaddrs)
        if (xaddr.host == sender)
            return &xaddr;
    return nullptr;
}

ParseResult ParseMessage(const char* bytes, std::size_t length)
{
    ParseResult result;
    const SoapEnvelope soap = ReadSoapEnvelope(bytes, length, result.error);
    if (!soap)
        return result;
    xmlNode* const header = soap.header;
    xmlNode* const body = soap.body;
    const std::string action = ElementText(ChildElement(header, kAddressingNs, "Action"));
    Message message;
    message.messageId = ElementText(ChildElement(header, kAddressingNs, "MessageID"));
    message.relatesTo = ElementText(ChildElement(header, kAddressingNs, "RelatesTo"));
    if (message.messageId.empty()) {
        result.error = "no message id";
        return result;
    }
    // The action must start with the discovery namespace; what follows names the message. Any
    // other action leaves name empty and ends in the refusal below.
    const std::string name = action.compare(0, kActionPrefix.size(), kActionPrefix) == 0
                                 ? action.substr(kActionPrefix.size())
                                 : std::string();
    // Stays null for Hello and Bye, whose element is itself the endpoint. Otherwise it names the
    // child elements that each hold one.
    const char* matchName = nullptr;
    if (name == "Hello") {
        message.kind = MessageKind::Hello;
    } else if (name == "Bye") {
        message.kind = MessageKind::Bye;
    } else if (name == "ProbeMatches") {
        message.kind = MessageKind::ProbeMatches;
        matchName = "ProbeMatch";
    } else if (name == "ResolveMatches") {
        message.kind = MessageKind::ResolveMatches;
        matchName = "ResolveMatch";
    } else {
        result.error = action.empty() ? "no action" : "not a message for a finder";
        return result;
    }
    xmlNode* content = ChildElement(body, kDiscoveryNs, name.c_str());
    if (!content) {
        result.error = "body does not match the action";
        return result;
    }
    // An answer that names no request could not be paired with a Probe or Resolve by the caller.
    if (matchName && message.relatesTo.empty()) {
        result.error = "matches relate to no request";
        return result;
    }
    if (!matchName) {
        Endpoint endpoint;
        // A Hello must carry a metadata version, a Bye may leave it out.
        if (!ParseEndpoint(soap.doc.get(), content, message.kind == MessageKind::Hello, endpoint,
                           result.error))
            return result;
        message.endpoints.push_back(std::move(endpoint));
    } else {
        // Counts endpoints taken, not nodes, so text and foreign elements between matches use up
        // none of the limit. An answer without matches is still a message, with no endpoints.
        for (xmlNode* match = content->children; match && message.endpoints.size() < kMaxMatches;
             match = match->next) {
            if (!IsElement(match, kDiscoveryNs, matchName))
                continue;
            Endpoint endpoint;
            // One malformed match refuses the whole message, including the matches read before it.
            if (!ParseEndpoint(soap.doc.get(), match, true, endpoint, result.error))
                return result;
            message.endpoints.push_back(std::move(endpoint));
        }
    }
    result.message = std::move(message);
    return result;
}

} // namespace wsd
