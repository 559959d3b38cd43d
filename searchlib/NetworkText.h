// The one way bytes that came from the network become text for a person: in a
// terminal, on standard output or error, in syslog, in the search log or in a
// window or document.
//
// Every front end shows a device's fields through it, so the same bytes read
// the same in the window's rows, the CLI's table, JSON and watch lines, the
// DNS-SD names and TXT items and the remembered devices.
//
// The rule: well-formed UTF-8 is kept as it is (no overlong forms, no
// surrogates, nothing above U+10FFFF); every other byte, and every byte of a
// control character (C0 0x00..0x1F, DEL 0x7F, and the C1 controls U+0080..U+009F,
// whose two bytes are escaped one by one), is written as \xNN with two upper-case
// hex digits. The result is printable ASCII or valid UTF-8 without control
// characters, so no device can move a cursor, clear a screen or start a line of
// its own. A backslash is kept: the escape is for safety, not for reversal, and
// text that has been through it once comes back unchanged.
#pragma once

#include <cstddef>
#include <string>

std::string NetworkText(const char* bytes, std::size_t length);
std::string NetworkText(const std::string& bytes);

// The same text written into out, which must hold 4 * length bytes (an escaped
// byte takes four); returns the number of bytes written. Allocates nothing, for
// lines written on a receive thread for every datagram.
std::size_t NetworkTextInto(char* out, const char* bytes, std::size_t length);

// A record's text field: its bytes up to the first zero byte, never more than
// its 32 bytes. FieldBytes gives them as they are, NetworkFieldText as text for
// a person.
std::string FieldBytes(const char (&field)[32]);
std::string NetworkFieldText(const char (&field)[32]);

// Text made by NetworkText cut to at most max bytes, never inside a UTF-8
// sequence or an escaped byte.
std::string CutNetworkText(std::string text, std::size_t max);

// A record's text field filled from bytes of the network: as text for a
// person, cut to the 31 bytes that leave room for the terminator, the rest
// zero.
void PutFieldText(char (&field)[32], const std::string& bytes);
