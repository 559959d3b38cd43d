/*
 * Decodes bytes that may mix encodings, one step at a time: Utf8SequenceLength checks the sequence
 * starting at each position, and where it reports 0 a single byte is taken as Latin-1.
 */
#include "DeviceText.h"

#include <cstring>

namespace {

// Length of the valid UTF-8 sequence at bytes[0], or 0. Overlong forms,
// surrogates and code points beyond U+10FFFF are not valid.
int Utf8SequenceLength(const unsigned char* bytes, int available, char32_t& codePoint)
{
    unsigned char lead = bytes[0];
    int length;
    char32_t minimum;
    // C0 and C1 could only start overlong forms, and leads above F4 only code points past the
    // Unicode range.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (available < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
        // For C3 A9 the lead leaves 3, and 3 shifted by 6 plus 0x29 gives 0xE9.
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString DecodeDeviceBytes(const char* bytes, int length)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    QString text;
    text.reserve(length);
    for (int i = 0; i < length;) {
        char32_t codePoint = data[i];
        int used = data[i] < 0x80 ? 1 : Utf8SequenceLength(data + i, length - i, codePoint);
        if (used == 0) {
            // The failed attempt may have left a partial value in codePoint.
            codePoint = data[i]; // Latin-1
            used = 1;
        }
        text += QString::fromUcs4(&codePoint, 1);
        i += used;
    }
    return text;
}

// strnlen stops at 32, so a field filled to the end needs no zero byte.
QString DeviceFieldText(const char* field) { return DecodeDeviceBytes(field, int(strnlen(field, 32))); }
