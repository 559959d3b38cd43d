/*
 * Scans the format once, appending plain runs and converted arguments to a bounded buffer. At the
 * first conversion it does not handle, it abandons that work and vsnprintf rewrites the whole
 * text. Either way the full length comes back, even for a cut text.
 */
#include "LogFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace SearchDeviceShowLog {

namespace {

// Appends bytes while they fit; the length counts on beyond the capacity.
struct Out {
    char* data;
    std::size_t capacity;
    std::size_t length = 0;
    void Put(const char* bytes, std::size_t n)
    {
        // Without this check, capacity - length would wrap once the text has overrun.
        if (length < capacity)
            std::memcpy(data + length, bytes, std::min(n, capacity - length));
        length += n;
    }
};

std::size_t DecimalInto(char (&digits)[12], int value)
{
    // Through unsigned, so that the most negative int has its digits too.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    // Digits are built backwards from the end, then moved to the front: -42 fills the last three
    // bytes and returns 3.
    char* end = digits + sizeof digits;
    char* at = end;
    // Runs at least once, so 0 still gives one digit.
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--at = '-';
    std::size_t n = static_cast<std::size_t>(end - at);
    std::memmove(digits, at, n);
    return n;
}

} // namespace

int FormatLogMessage(char* out, std::size_t capacity, const char* format, va_list args)
{
    // Here capacity - 1 below would wrap around.
    if (capacity == 0)
        return vsnprintf(out, capacity, format, args);
    va_list again;
    // The loop consumes args, so the fallback needs its own untouched copy.
    va_copy(again, args);
    Out text{out, capacity - 1};
    const char* at = format;
    for (;;) {
        const char* plain = at;
        at = strchrnul(at, '%');
        text.Put(plain, static_cast<std::size_t>(at - plain));
        if (*at == '\0')
            break;
        if (at[1] == 'd') {
            char digits[12];
            text.Put(digits, DecimalInto(digits, va_arg(args, int)));
        } else if (at[1] == 's') {
            const char* value = va_arg(args, const char*);
            if (value == nullptr)
                value = "(null)"; // as glibc writes it
            text.Put(value, std::strlen(value));
        } else if (at[1] == '%') {
            text.Put("%", 1);
        } else {
            // Widths, other conversions, a lone '%': printf's own, from the start.
            int length = vsnprintf(out, capacity, format, again);
            va_end(again);
            return length;
        }
        at += 2;
    }
    va_end(again);
    // With capacity 8 and a 10-byte text, the terminator lands at index 7 and 10 is returned.
    out[std::min(text.length, capacity - 1)] = '\0';
    return static_cast<int>(text.length);
}

} // namespace SearchDeviceShowLog
