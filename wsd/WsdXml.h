// A SOAP message from another host read into a libxml2 tree, and no more:
// bounded in size, no DOCTYPE (so no entity of any kind, internal or
// external), nothing fetched from the network. The helpers below match
// elements by namespace and local name, never by prefix.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>

namespace wsd {

// The most a message or a metadata document may hold.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;

inline constexpr char kSoapNs[] = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr char kAddressingNs[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr char kDiscoveryNs[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr char kMexNs[] = "http://schemas.xmlsoap.org/ws/2004/09/mex";
inline constexpr char kDevprofNs[] = "http://schemas.xmlsoap.org/ws/2006/02/devprof";
inline constexpr char kPubNs[] = "http://schemas.microsoft.com/windows/pub/2005/07";
inline constexpr char kPnpxNs[] = "http://schemas.microsoft.com/windows/pnpx/2005/10";

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// The document, or null with the reason in error.
XmlDoc ReadSoapXml(const char* bytes, std::size_t length, std::string& error);

// A SOAP 1.2 envelope's document with its header and body.
struct SoapEnvelope {
    XmlDoc doc;
    xmlNode* header = nullptr;
    xmlNode* body = nullptr;
    explicit operator bool() const { return doc != nullptr; }
};

// The envelope, or an empty one with the reason in error.
SoapEnvelope ReadSoapEnvelope(const char* bytes, std::size_t length, std::string& error);

// Whether node is the element {ns}name.
bool IsElement(const xmlNode* node, const char* ns, const char* name);
// The first child element {ns}name, or null.
xmlNode* ChildElement(const xmlNode* parent, const char* ns, const char* name);
// The element's text content with blanks at either end cut off (as bytes).
std::string ElementText(const xmlNode* node);
// An attribute without a namespace, or empty.
std::string Attribute(const xmlNode* node, const char* name);
// The namespace a prefix stands for where node is, or empty.
std::string NamespaceOfPrefix(xmlDoc* doc, xmlNode* node, const std::string& prefix);

} // namespace wsd
