// Why an address typed into the window cannot be searched, in the window's
// language: each kind of refusal has a caption key of its own.
#pragma once

#include "ParseOperation.h"
#include "SearchTargets.h"

#include <QString>

// The caption key for a refusal; null for TargetError::None.
const char* AddressErrorKey(nasscout::TargetError kind);

// The refusal of text in the table's words (English without the key); the
// resolver's own reason is kept as it came.
QString AddressErrorText(const nasscout::TargetParse& parsed, const QString& text, const CaptionTable* table);
