#include "DeviceMerge.h"

#include <cstddef>
#include <cstring>

namespace {

bool Replaces(const char (&entry)[32], const char (&record)[32])
{
    return record[0] != '\0' && std::strncmp(entry, record, sizeof entry) != 0;
}

bool MergeField(char (&entry)[32], const char (&record)[32])
{
    if (!Replaces(entry, record))
        return false;
    // strncpy pads with zeros, so nothing of a longer old text survives.
    std::strncpy(entry, record, sizeof entry);
    return true;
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
    return Replaces(entry.id, record.id) || Replaces(entry.ip, record.ip) || Replaces(entry.host, record.host) ||
           Replaces(entry.product, record.product) || Replaces(entry.extra, record.extra) ||
           Replaces(entry.serverVersion, record.serverVersion) || Replaces(entry.factory, record.factory);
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
        changed |= MergeField(entry.id, record.id);
        changed |= MergeField(entry.ip, record.ip);
        changed |= MergeField(entry.host, record.host);
        changed |= MergeField(entry.product, record.product);
        changed |= MergeField(entry.extra, record.extra);
        changed |= MergeField(entry.serverVersion, record.serverVersion);
        changed |= MergeField(entry.factory, record.factory);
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
           std::strncmp(a.extra, b.extra, 32) == 0 && std::strncmp(a.serverVersion, b.serverVersion, 32) == 0 &&
           std::strncmp(a.factory, b.factory, 32) == 0;
}
