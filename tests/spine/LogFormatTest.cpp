// The log's own formatting against vsnprintf, byte for byte.
#include "ShowLog/LogFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

using SearchDeviceShowLog::FormatLogMessage;

namespace {

// The length is what the formatter returned, which counts the full message even if it was cut. The
// text is filled in only if the message fitted.
struct Formatted {
    int length;
    std::string text;
};

// The attribute makes the compiler check the arguments against the format, as it does for printf.
// The text is kept only when length is below capacity, since the terminator needs a byte too. With
// capacity 11, "abcde12345" has length 10 and is compared; "abcde123456" has length 11 and gives
// an empty text, so only its length counts.
__attribute__((format(printf, 2, 3))) Formatted Ours(std::size_t capacity, const char* format, ...)
{
    std::string out(capacity + 1, '#');
    va_list args;
    va_start(args, format);
    int length = FormatLogMessage(out.data(), capacity, format, args);
    va_end(args);
    return {length, length >= 0 && static_cast<std::size_t>(length) < capacity ? out.substr(0, length) : ""};
}

// Must mirror Ours step by step, so that a difference can come only from the formatter. A va_list
// is used up by one pass, which is why each side starts its own.
__attribute__((format(printf, 2, 3))) Formatted Printf(std::size_t capacity, const char* format, ...)
{
    std::string out(capacity + 1, '#');
    va_list args;
    va_start(args, format);
    int length = vsnprintf(out.data(), capacity, format, args);
    va_end(args);
    return {length, length >= 0 && static_cast<std::size_t>(length) < capacity ? out.substr(0, length) : ""};
}

struct FormatCase {
    const char* name;
    // Variadic arguments cannot be stored, so each case is a callable that holds them and takes
    // the formatter as a parameter.
    std::function<Formatted(Formatted (*)(std::size_t, const char*, ...))> call;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << c.name; }

class LogFormat : public ::testing::TestWithParam<FormatCase> {};

} // namespace

// The expected text is written nowhere: the platform's vsnprintf sets it, also for a null text or
// a lone percent sign.
TEST_P(LogFormat, SameBytesAndLengthAsVsnprintf)
{
    Formatted ours = GetParam().call(&Ours);
    Formatted reference = GetParam().call(&Printf);
    EXPECT_EQ(reference.length, ours.length);
    EXPECT_EQ(reference.text, ours.text);
}

// Each case calls the formatter it is given with the same arguments.
#define FORMAT_CASE(name, ...)                                                                               \
    FormatCase                                                                                               \
    {                                                                                                        \
        name, [](Formatted (*f)(std::size_t, const char*, ...)) { return f(__VA_ARGS__); }                   \
    }

// A percent sign inside an argument, as in "100%s of", must be copied and not read as a
// conversion. The null text is cast because a variadic call needs a real const char* there.
INSTANTIATE_TEST_SUITE_P(
    Formats, LogFormat,
    ::testing::Values(FORMAT_CASE("PlainText", 1023, "SendThread : Send Search Device Command  "),
                      FORMAT_CASE("Numbers", 1023, "SendThread %d : %d, %d, %d  ", 1900, 0, -7, INT_MIN),
                      FORMAT_CASE("LargestNumber", 1023, "%d", INT_MAX),
                      FORMAT_CASE("Texts", 1023, "IP : %s, ID : %s%s.", "10.231.0.1", "", "100%s of"),
                      FORMAT_CASE("NullText", 1023, "id %s", static_cast<const char*>(nullptr)),
                      FORMAT_CASE("Percent", 1023, "after exit %d%%", 100),
                      FORMAT_CASE("WidthGoesToPrintf", 1023, "%02d::%5s|%-4d|", 3, "ab", 7),
                      FORMAT_CASE("OtherConversionGoesToPrintf", 1023, "%d %x %ld %c", 1, 255u, 5L, 'z'),
                      FORMAT_CASE("LonePercentAtTheEnd", 1023, "100%"),
                      FORMAT_CASE("ExactlyFull", 11, "%s%d", "abcde", 12345),
                      FORMAT_CASE("OneOver", 11, "%s%d", "abcde", 123456),
                      FORMAT_CASE("FarOver", 8, "%s and %s", "a long text", "another")),
    [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });
