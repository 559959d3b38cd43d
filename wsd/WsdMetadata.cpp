/*
 * Reads a GetResponse into the names a computer gives itself. ParseMetadata checks the envelope
 * and the action, then runs ReadSection over the metadata sections with one shared Metadata, so
 * the friendly name and the computer name may come from different sections. Names that are not
 * found stay empty and are no error.
 */
#include "WsdMetadata.h"

#include "WsdXml.h"

namespace wsd {

namespace {

const std::string kGetResponse = "http://schemas.xmlsoap.org/ws/2004/09/transfer/GetResponse";
const std::string kWorkgroup = "Workgroup:";

void ReadSection(xmlNode* section, Metadata& metadata)
{
    for (xmlNode* node = section->children; node; node = node->next) {
        // The first name that is not empty wins; later sections cannot replace it.
        if (IsElement(node, kDevprofNs, "ThisDevice") && metadata.friendlyName.empty())
            metadata.friendlyName = ElementText(ChildElement(node, kDevprofNs, "FriendlyName"));
        if (!IsElement(node, kDevprofNs, "Relationship"))
            continue;
        for (xmlNode* host = node->children; host; host = host->next) {
            if (!IsElement(host, kDevprofNs, "Host") || !metadata.computerName.empty())
                continue;
            const std::string computer = ElementText(ChildElement(host, kPubNs, "Computer"));
            // "NAS/Workgroup:HOME" gives the name "NAS", the membership "Workgroup:HOME" and the
            // workgroup "HOME". "NAS/Domain:D" leaves the workgroup empty, and without a slash the
            // whole text is the name.
            const std::size_t slash = computer.find('/');
            metadata.computerName = computer.substr(0, slash);
            if (slash != std::string::npos)
                metadata.membership = computer.substr(slash + 1);
            if (metadata.membership.compare(0, kWorkgroup.size(), kWorkgroup) == 0)
                metadata.workgroup = metadata.membership.substr(kWorkgroup.size());
        }
    }
}

} // namespace

MetadataResult ParseMetadata(const char* bytes, std::size_t length)
{
    MetadataResult result;
    const SoapEnvelope soap = ReadSoapEnvelope(bytes, length, result.error);
    if (!soap)
        return result;
    xmlNode* const header = soap.header;
    xmlNode* const body = soap.body;
    if (ElementText(ChildElement(header, kAddressingNs, "Action")) != kGetResponse) {
        result.error = "not a GetResponse";
        return result;
    }
    xmlNode* list = ChildElement(body, kMexNs, "Metadata");
    if (!list) {
        result.error = "no metadata";
        return result;
    }
    Metadata metadata;
    // Only handed on: the caller has to compare it with the MessageID of its own Get.
    metadata.relatesTo = ElementText(ChildElement(header, kAddressingNs, "RelatesTo"));
    for (xmlNode* section = list->children; section; section = section->next)
        if (IsElement(section, kMexNs, "MetadataSection"))
            ReadSection(section, metadata);
    result.metadata = std::move(metadata);
    return result;
}

} // namespace wsd
