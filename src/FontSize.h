// Reads a font size the way a C decimal conversion does.
#pragma once

#include <optional>
#include <string>

// Leading blanks are skipped and reading stops at the first character that
// cannot continue the number; no number (or no text) reads as 0. Only decimal
// notation counts, so "0x10" reads as 0 and "inf" as 0.
double ReadFontSize(const std::optional<std::string>& text);
