// The one rule by which a new sighting of an address updates its stored entry.
#pragma once

#include "Common/CommonStruct.h"

// Every text field the record brings replaces the entry's; a field the record
// leaves empty keeps the entry's value, so a device answering over two
// protocols, one of which omits some fields, does not lose them. type and ttl
// always take the record's values. Returns whether any text field changed.
bool MergeDeviceRecord(deviceinfo& entry, const deviceinfo& record);

// MergeDeviceRecord when it would change no text field, returning true; for any
// other record false, and the entry is left as it was.
bool MergeIfTextsUnchanged(deviceinfo& entry, const deviceinfo& record);

// The seven text fields of both records are equal (type and ttl aside).
bool SameDeviceTexts(const deviceinfo& a, const deviceinfo& b);
