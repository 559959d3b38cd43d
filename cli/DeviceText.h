// Turning a record's 32-byte text fields into printable text.
#pragma once

#include <string>

// The field's bytes up to the first zero, never more than the field's 32 bytes.
std::string FieldText(const char (&field)[32]);

// Valid UTF-8: every ill-formed sequence (maximal subpart) becomes one U+FFFD.
std::string ToValidUtf8(const std::string& bytes);

// For a terminal: as ToValidUtf8, and control characters (C0, DEL, C1) become
// U+FFFD too, so a device name cannot move the cursor or recolour the screen.
std::string ToDisplayText(const std::string& bytes);

// Terminal columns that valid UTF-8 takes (wcwidth): two for East Asian wide
// characters, none for combining marks; used for alignment.
std::size_t DisplayWidth(const std::string& utf8);
