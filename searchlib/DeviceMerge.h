// The one rule by which a new sighting of an address updates its stored entry.
#pragma once

#include "DeviceRecord.h"

// A record of the entry's id, or one where the record or the entry has no id,
// replaces each text field it brings and leaves the entry's value where it
// brings none, so a device answering over two protocols, one of which omits
// some fields, does not lose them. A record of another id is another device at
// that address: all seven text fields become the record's, empty ones
// included, so it inherits nothing of the one before. type and ttl always take
// the record's values. Returns whether any text field changed.
bool MergeDeviceRecord(deviceinfo& entry, const deviceinfo& record);

// MergeDeviceRecord when it would change no text field, returning true; for any
// other record false, and the entry is left as it was.
bool MergeIfTextsUnchanged(deviceinfo& entry, const deviceinfo& record);

// The seven text fields of both records are equal (type and ttl aside).
bool SameDeviceTexts(const deviceinfo& a, const deviceinfo& b);
