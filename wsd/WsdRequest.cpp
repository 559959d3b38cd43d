/*
 * Builds the three SOAP requests as text and the random URNs that identify them. Each builder
 * passes its action and body through Header and Envelope, which declare the common prefixes once.
 * Nothing is escaped on the way, so arguments must already be valid as XML text, as the URNs of
 * NewUuidUrn and CanonicalUuidUrn are.
 */
#include "WsdRequest.h"

#include "WsdXml.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace wsd {

namespace {

const std::string kDiscoveryTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const std::string kAnonymous = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
const std::string kGetAction = "http://schemas.xmlsoap.org/ws/2004/09/transfer/Get";

// extraNs goes straight into the start tag and so must be empty or begin with a blank.
std::string Envelope(const std::string& extraNs, const std::string& header, const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + "<soap:Envelope xmlns:soap=\"" +
           kSoapNs + "\" xmlns:wsa=\"" + kAddressingNs + "\"" + extraNs + "><soap:Header>" + header +
           "</soap:Header><soap:Body>" + body + "</soap:Body></soap:Envelope>";
}

std::string Header(const std::string& to, const std::string& action, const std::string& messageId)
{
    return "<wsa:To>" + to + "</wsa:To><wsa:Action>" + action + "</wsa:Action><wsa:MessageID>" + messageId +
           "</wsa:MessageID>";
}

} // namespace

std::string NewUuidUrn()
{
    // One generator per thread, seeded at its first use there, so that threads need no lock
    // between them.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // The version digit is forced to 4: low bits 0xABCD become 0x0BCD and then 0x4BCD. In the next
    // line the top two bits become 10, so the fourth group starts with 8, 9, a or b.
    const uint64_t high = (random() & 0xFFFFFFFFFFFF0FFFull) | 0x4000ull;
    const uint64_t low = (random() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    char text[64];
    std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

std::string BuildProbe(const std::string& messageId)
{
    // The wsdp prefix appears only inside the text of Types, but must be declared all the same for
    // the receiver to resolve it.
    return Envelope(std::string(" xmlns:wsd=\"") + kDiscoveryNs + "\" xmlns:wsdp=\"" + kDevprofNs + "\"",
                    Header(kDiscoveryTo, std::string(kDiscoveryNs) + "/Probe", messageId),
                    "<wsd:Probe><wsd:Types>wsdp:Device</wsd:Types></wsd:Probe>");
}

std::string BuildResolve(const std::string& messageId, const std::string& endpoint)
{
    return Envelope(std::string(" xmlns:wsd=\"") + kDiscoveryNs + "\"",
                    Header(kDiscoveryTo, std::string(kDiscoveryNs) + "/Resolve", messageId),
                    "<wsd:Resolve><wsa:EndpointReference><wsa:Address>" + endpoint +
                        "</wsa:Address></wsa:EndpointReference></wsd:Resolve>");
}

std::string BuildGet(const std::string& messageId, const std::string& endpoint, const std::string& from)
{
    // The endpoint's URN goes into To; the transport address is the HTTP connection's business.
    // The anonymous ReplyTo asks for the answer on that same connection.
    return Envelope(std::string(),
                    Header(endpoint, kGetAction, messageId) + "<wsa:ReplyTo><wsa:Address>" + kAnonymous +
                        "</wsa:Address></wsa:ReplyTo><wsa:From><wsa:Address>" + from +
                        "</wsa:Address></wsa:From>",
                    std::string());
}

} // namespace wsd
