#include "DeviceMerge.h"

#include <cstddef>
#include <cstring>

namespace {

bool Replaces(const char (&entry)[32], const char (&record)[32])
{
    return record[0] != '\0' && std::strncmp(entry, record, sizeof entry) != 0;
}

void CopyField(char (&entry)[32], const char (&record)[32])
{
    // strncpy pads with zeros, so nothing of a longer old text survives.
    std::strncpy(entry, record, sizeof entry);
}

bool MergeField(char (&entry)[32], const char (&record)[32])
{
    if (!Replaces(entry, record))
        return false;
    CopyField(entry, record);
    return true;
}

// Both name their device, and not the same one. A record without an id (a
// broadcast reply may lack it) names none.
bool AnotherDevice(const deviceinfo& entry, const deviceinfo& record)
{
    return entry.id[0] != '\0' && record.id[0] != '\0' &&
           std::strncmp(entry.id, record.id, sizeof entry.id) != 0;
}

// A repeat of the stored texts byte for byte (the usual datagram) is one compare.
bool SameTextBytes(const deviceinfo& entry, const deviceinfo& record)
{
    return std::memcmp(&entry, &record, offsetof(deviceinfo, type)) == 0;
}

bool ChangesTexts(const deviceinfo& entry, const deviceinfo& record)
{
    if (SameTextBytes(entry, record))
        return false;
    // A record of another device brings an id that replaces the entry's: the
    // first compare already says so.
    return Replaces(entry.id, record.id) || Replaces(entry.ip, record.ip) ||
           Replaces(entry.host, record.host) || Replaces(entry.product, record.product) ||
           Replaces(entry.extra, record.extra) || Replaces(entry.serverVersion, record.serverVersion) ||
           Replaces(entry.factory, record.factory);
}

// The same device: each field it brings, the entry's value where it brings none.
bool FillInTexts(deviceinfo& entry, const deviceinfo& record)
{
    bool changed = false;
    changed |= MergeField(entry.id, record.id);
    changed |= MergeField(entry.ip, record.ip);
    changed |= MergeField(entry.host, record.host);
    changed |= MergeField(entry.product, record.product);
    changed |= MergeField(entry.extra, record.extra);
    changed |= MergeField(entry.serverVersion, record.serverVersion);
    changed |= MergeField(entry.factory, record.factory);
    return changed;
}

// Another device: nothing of the one before stays.
void ReplaceTexts(deviceinfo& entry, const deviceinfo& record)
{
    CopyField(entry.id, record.id);
    CopyField(entry.ip, record.ip);
    CopyField(entry.host, record.host);
    CopyField(entry.product, record.product);
    CopyField(entry.extra, record.extra);
    CopyField(entry.serverVersion, record.serverVersion);
    CopyField(entry.factory, record.factory);
}

void TakeTypeAndTtl(deviceinfo& entry, const deviceinfo& record)
{
    entry.type = record.type;
    entry.ttl = record.ttl;
}

} // namespace

bool MergeDeviceRecord(deviceinfo& entry, const deviceinfo& record)
{
    bool changed = false;
    if (!SameTextBytes(entry, record)) {
        if (AnotherDevice(entry, record)) {
            ReplaceTexts(entry, record);
            changed = true;
        } else {
            changed = FillInTexts(entry, record);
        }
    }
    TakeTypeAndTtl(entry, record);
    return changed;
}

bool MergeIfTextsUnchanged(deviceinfo& entry, const deviceinfo& record)
{
    if (ChangesTexts(entry, record))
        return false;
    TakeTypeAndTtl(entry, record);
    return true;
}

bool SameDeviceTexts(const deviceinfo& a, const deviceinfo& b)
{
    return std::strncmp(a.id, b.id, 32) == 0 && std::strncmp(a.ip, b.ip, 32) == 0 &&
           std::strncmp(a.host, b.host, 32) == 0 && std::strncmp(a.product, b.product, 32) == 0 &&
           std::strncmp(a.extra, b.extra, 32) == 0 &&
           std::strncmp(a.serverVersion, b.serverVersion, 32) == 0 &&
           std::strncmp(a.factory, b.factory, 32) == 0;
}
