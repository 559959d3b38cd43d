/*
 * Turns a RecordSpec into a deviceinfo, writing each text through SetText and giving every record
 * the same product.
 */
#include "RecordBuilder.h"

#include <cstring>

void SetText(char (&field)[32], const char* text)
{
    // strncpy writes no terminator when the text fills all 31 bytes; the zeroed last byte supplies
    // it.
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

deviceinfo MakeRecord(const RecordSpec& spec)
{
    deviceinfo record;
    SetText(record.id, spec.id);
    SetText(record.ip, spec.ip);
    SetText(record.host, spec.host);
    SetText(record.product, "NX-200");
    SetText(record.factory, spec.factory);
    record.type = spec.type;
    record.ttl = spec.ttl;
    return record;
}
