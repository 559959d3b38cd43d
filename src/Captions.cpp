/*
 * Resolves caption keys to text through three levels: the caption table passed in, the built-in
 * English list, and finally the key itself. CaptionEntry does the first lookup and CaptionText
 * adds the two fallbacks, so callers get something to show even without a table.
 */
#include "Captions.h"

#include <cstring>

// Keys are compared exactly, including case and spaces, and the first match wins, so each key
// should stand here once. The numbered places are a contract with the code that fills them: in
// "Address Not Resolved", AddressErrorText puts the typed text in %1 and the resolver's reason in
// %2, so a reworded or translated caption may move the numbers but must keep their meaning.
const CaptionKey kWindowCaptionKeys[] = {
    {"Placeholder",
     "No storage devices found. Check that this computer is on the device's network, then click Refresh."},
    {"Not Responding", "not responding since %1"},
    {"Details", "Details"},
    {"Details Maker", "Maker"},
    {"Details Product", "Product"},
    {"Details Firmware", "Firmware"},
    {"Details Extra", "Extra"},
    {"Details ID", "ID"},
    {"Copy address", "Copy Address"},
    {"Open Failed", "No program is set up to open %1."},
    {"Copy URL", "Copy URL"},
    {"Open Error", "The program that opens %1 reported a failure."},
    {"Close Message", "Close message"},
    {"View", "View"},
    {"Show all network storage", "Show all network storage"},
    {"Details Found By", "Found by"},
    {"Message", "Message"},
    {"Broadcast", "broadcast"},
    {"Multicast", "multicast"},
    {"Another Program", "another program"},
    {"Readiness Port Refused",
     "UDP port %1 refused (%2): %3 discovery is off; give the executable the capability (sudo setcap "
     "cap_net_bind_service+ep %5) or run it as root."},
    {"Readiness Port In Use",
     "UDP port %1 is in use by %4: %3 discovery may miss devices; stop that program and search again."},
    {"Readiness Port Unusable", "UDP port %1 cannot be bound (%2): %3 discovery is off."},
    {"Readiness No Route", "No network route for %1: %3 discovery cannot reach the network; connect to the "
                           "local network (or add a default route) and search again."},
    {"Readiness Cannot Send", "Cannot send to %1 (%2): %3 discovery may not reach the network."},
    // Why a typed address cannot be searched: %1 is the text as typed, %2 the resolver's reason.
    {"Address Not Usable", "%1: neither an IPv4 address, a range nor a host name."},
    {"Address Range Form", "%1: a range is an IPv4 address, '/' and a prefix length (from /16 to /32)."},
    {"Address Prefix", "%1: the prefix length must be a number from 16 to 32."},
    {"Address Not IPv4", "%1: not an IPv4 address."},
    {"Address Not Resolved", "%1: cannot resolve the name (%2)."},
    {"Address No IPv4", "%1: the name has no IPv4 address."},
    {"Device List Description",
     "The storage devices found on the local network. Click a column header to sort."},
    {"Log In Description", "Opens the selected device's web page."},
    {"My storage Description", "Opens the selected device's file share."},
    {"Refresh Description", "Empties the list and searches the network again."},
    {"Search Time Description", "Seconds left in the current search."},
    {"Details Description", "Maker, product, firmware, extra information and ID of the selected device."},
    {"Message Description", "Why the search may find nothing, or why an address could not be opened."},
    {"Copy URL Description", "Copies the address that could not be opened."},
    // The title, the status line and the menus.
    {"Window Title", "nasscout — NAS Finder"},
    {"Status Devices", "Devices: %1"},
    {"Status Searching", "searching"},
    {"Menu Settings", "Settings"},
    {"Menu Language", "Language"},
    {"Language System", "System Language"},
    {"Language Next Start", "The language changes at the next start."},
    {"Menu Help", "Help"},
    {"Menu About", "About nasscout"},
    {"About Title", "About nasscout"},
    {"About Text",
     "nasscout %1\n\nFinds network storage devices (NAS) on the local network and opens their web "
     "page or file share.\n\nMIT License. Copyright (c) 2026 the nasscout authors."},
    // The address search's button (relabelled like the eight) and its dialog.
    {"Search address...", "Search address..."},
    {"Search address prompt", "Address, host name or range (from /16 to /32):"},
};
// Other files see the array without its length and cannot apply sizeof to it, so the count is
// worked out here, where the rows are known, and follows when a row is added.
const int kWindowCaptionKeyCount = int(sizeof kWindowCaptionKeys / sizeof kWindowCaptionKeys[0]);

// The result points into the table, which keeps ownership, so it must not be used after the table
// or that entry is gone.
const FontNode* CaptionEntry(const CaptionTable* table, const char* key)
{
    if (table == nullptr)
        return nullptr;
    auto it = table->find(key);
    // A key that is present but holds a null pointer is treated like an absent key.
    return it != table->end() && it->second ? it->second.get() : nullptr;
}

// The key must not be null, since it is compared as a C string. With a null table, "Details Maker"
// gives "Maker" from the list, while "Log In" is not listed and comes back unchanged.
QString CaptionText(const CaptionTable* table, const char* key)
{
    // An entry without a String falls through to the English text instead of showing as blank.
    if (const FontNode* entry = CaptionEntry(table, key); entry != nullptr && entry->String)
        return QString::fromStdString(*entry->String);
    for (const CaptionKey& entry : kWindowCaptionKeys)
        if (std::strcmp(entry.key, key) == 0)
            return QString::fromUtf8(entry.english);
    // A misspelled key also ends here and appears in the window as written, which makes it easy to
    // spot.
    return QString::fromUtf8(key);
}
