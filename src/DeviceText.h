// Device texts for display: a record's field up to its first zero byte.
#pragma once

#include <QString>

// At most 32 bytes; every valid UTF-8 sequence is decoded as UTF-8, every other
// byte of 0x80 and above as Latin-1, so no byte is lost or replaced.
QString DeviceFieldText(const char* field);
QString DecodeDeviceBytes(const char* bytes, int length);
