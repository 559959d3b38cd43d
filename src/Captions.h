// The window's texts beyond the eight relabelled captions: each from the
// caption table when it has the key, else the window's own English text.
#pragma once

#include "ParseOperation.h"

#include <QString>

struct CaptionKey {
    const char* key;
    const char* english;
};

// Every key the window reads besides the eight of the relabelling.
extern const CaptionKey kWindowCaptionKeys[];
extern const int kWindowCaptionKeyCount;

// The table's entry for the key; null when the table (which may be null) has
// no such entry.
const FontNode* CaptionEntry(const CaptionTable* table, const char* key);

// The entry's String, or the key's English text when the table (which may be
// null) has no such entry or it has no String.
QString CaptionText(const CaptionTable* table, const char* key);
