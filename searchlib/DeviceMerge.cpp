#include "DeviceMerge.h"

#include <cstring>

namespace {

bool MergeField(char (&entry)[32], const char (&record)[32])
{
    if (record[0] == '\0' || std::strncmp(entry, record, sizeof entry) == 0)
        return false;
    // strncpy pads with zeros, so nothing of a longer old text survives.
    std::strncpy(entry, record, sizeof entry);
    return true;
}

} // namespace

bool MergeDeviceRecord(deviceinfo& entry, const deviceinfo& record)
{
    bool changed = false;
    changed |= MergeField(entry.id, record.id);
    changed |= MergeField(entry.ip, record.ip);
    changed |= MergeField(entry.host, record.host);
    changed |= MergeField(entry.product, record.product);
    changed |= MergeField(entry.extra, record.extra);
    changed |= MergeField(entry.serverVersion, record.serverVersion);
    changed |= MergeField(entry.factory, record.factory);
    entry.type = record.type;
    entry.ttl = record.ttl;
    return changed;
}

bool SameDeviceTexts(const deviceinfo& a, const deviceinfo& b)
{
    return std::strncmp(a.id, b.id, 32) == 0 && std::strncmp(a.ip, b.ip, 32) == 0 &&
           std::strncmp(a.host, b.host, 32) == 0 && std::strncmp(a.product, b.product, 32) == 0 &&
           std::strncmp(a.extra, b.extra, 32) == 0 && std::strncmp(a.serverVersion, b.serverVersion, 32) == 0 &&
           std::strncmp(a.factory, b.factory, 32) == 0;
}
