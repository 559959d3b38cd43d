/*
 * Checks and parses the bytes of a received message into a libxml2 tree, then answers lookups on
 * it. ReadSoapEnvelope gets its tree from ReadSoapXml, which refuses unsuitable input before the
 * parser sees it, and then finds the header and body. Nodes are borrowed from the tree, so they
 * are valid only while its XmlDoc lives. The lookups by node accept null and yield false, null or
 * an empty string, so they can be chained without checks in between.
 */
#include "WsdXml.h"

#include <libxml/parser.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace wsd {

namespace {

// libxml2 sets up its globals once, before any thread parses.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Works on a counted buffer with no terminator. Adding n to i rather than subtracting it from
// length avoids unsigned wraparound: with 5 bytes and a needle of 9, 0 + 9 <= 5 fails at once.
bool Contains(const char* bytes, std::size_t length, const char* needle)
{
    const std::size_t n = std::strlen(needle);
    for (std::size_t i = 0; i + n <= length; ++i)
        if (std::memcmp(bytes + i, needle, n) == 0)
            return true;
    return false;
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    // A non-blank exists here, so the last one is found too: "  ab " gives first 2, last 3, length
    // 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

XmlDoc ReadSoapXml(const char* bytes, std::size_t length, std::string& error)
{
    // Comes first: it bounds the scans below and keeps the cast to int lossless.
    if (length > kMaxMessageBytes) {
        error = "message larger than " + std::to_string(kMaxMessageBytes) + " bytes";
        return nullptr;
    }
    // SOAP over UDP is UTF-8: UTF-16 or UTF-32 would hide the markup from
    // the look below.
    if (std::memchr(bytes, 0, length) || (length >= 2 && (static_cast<unsigned char>(bytes[0]) >= 0xFE))) {
        // A UTF-16 byte order mark starts with 0xFE or 0xFF, bytes UTF-8 never uses. The cast
        // matters where char is signed.
        error = "not UTF-8";
        return nullptr;
    }
    // A SOAP message never has one; without it there is no entity to expand
    // or to load, whatever libxml2's defaults are.
    if (Contains(bytes, length, "<!DOCTYPE") || Contains(bytes, length, "<!ENTITY")) {
        error = "document type declaration";
        return nullptr;
    }
    InitOnce();
    // No NOENT (no substitution), no DTDLOAD; NONET for anything that would
    // still name a resource.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
    // Naming UTF-8 here overrides an encoding declared in the document, so the parser reads the
    // text as the scans above did.
    XmlDoc doc(xmlReadMemory(bytes, static_cast<int>(length), "wsd.xml", "UTF-8", options));
    if (!doc) {
        error = "not well-formed XML";
        return nullptr;
    }
    if (doc->intSubset || doc->extSubset) {
        error = "document type declaration";
        return nullptr;
    }
    return doc;
}

SoapEnvelope ReadSoapEnvelope(const char* bytes, std::size_t length, std::string& error)
{
    SoapEnvelope soap;
    XmlDoc doc = ReadSoapXml(bytes, length, error);
    if (!doc)
        return soap;
    xmlNode* envelope = xmlDocGetRootElement(doc.get());
    if (!IsElement(envelope, kSoapNs, "Envelope")) {
        error = "not a SOAP 1.2 envelope";
        return soap;
    }
    soap.header = ChildElement(envelope, kSoapNs, "Header");
    soap.body = ChildElement(envelope, kSoapNs, "Body");
    if (!soap.header || !soap.body) {
        error = "no header or no body";
        return soap;
    }
    // Moving the owner leaves the nodes in place. It is set last, so every failure tests false;
    // header and body must not be used then.
    soap.doc = std::move(doc);
    return soap;
}

bool IsElement(const xmlNode* node, const char* ns, const char* name)
{
    // The type is checked first, since other node kinds may lack these fields. An element without
    // a namespace never matches.
    return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

xmlNode* ChildElement(const xmlNode* parent, const char* ns, const char* name)
{
    if (!parent)
        return nullptr;
    for (xmlNode* child = parent->children; child; child = child->next)
        if (IsElement(child, ns, name))
            return child;
    return nullptr;
}

std::string ElementText(const xmlNode* node)
{
    if (!node)
        return std::string();
    // Joins the text of all descendants into a new string, which must be freed with xmlFree.
    xmlChar* content = xmlNodeGetContent(node);
    if (!content)
        return std::string();
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return Trimmed(text);
}

std::string Attribute(const xmlNode* node, const char* name)
{
    if (!node)
        return std::string();
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    // A missing attribute and a blank one both end up empty.
    if (!value)
        return std::string();
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return Trimmed(text);
}

std::string NamespaceOfPrefix(xmlDoc* doc, xmlNode* node, const std::string& prefix)
{
    // The search climbs from node through its ancestors; null asks for the default namespace.
    xmlNs* ns =
        xmlSearchNs(doc, node, prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
    return ns && ns->href ? std::string(reinterpret_cast<const char*>(ns->href)) : std::string();
}

} // namespace wsd
