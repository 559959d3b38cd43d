/*
 * Checks how the bytes of a device's reply become text: DecodeDeviceBytes takes bytes and a
 * length, and DeviceFieldText takes a fixed field and finds the end itself. Bytes that do not form
 * valid UTF-8 are kept as Latin-1 characters, so none is lost.
 */
#include "DeviceText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

struct TextCase {
    const char* bytes;
    const char* utf8;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    for (const char* p = c.bytes; *p != '\0'; ++p) {
        char hex[4];
        // Two digits and the closing zero fit in hex. The cast keeps a byte such as E9 from being
        // widened as a negative number and printed as FFFFFFE9.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*p));
        *os << hex;
    }
}

class DeviceTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DeviceTextTest, DecodesUtf8WhereValidAndLatin1Elsewhere)
{
    EXPECT_EQ(DecodeDeviceBytes(GetParam().bytes, int(std::strlen(GetParam().bytes))),
              QString::fromUtf8(GetParam().utf8));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DeviceTextTest,
    ::testing::Values(TextCase{"plain", "plain"}, TextCase{"caf\xC3\xA9", "caf\xC3\xA9"},
                      TextCase{"\xE6\x97\xA5\xF0\x9F\x98\x80", "\xE6\x97\xA5\xF0\x9F\x98\x80"},
                      TextCase{"caf\xE9", "caf\xC3\xA9"},
                      // Mixed: the valid sequence stays UTF-8, the stray byte is Latin-1.
                      TextCase{"\xC3\xA9\xFF", "\xC3\xA9\xC3\xBF"},
                      // A sequence cut off at the end of the field, overlong forms, surrogates.
                      TextCase{"ab\xE6\x97", "ab\xC3\xA6\xC2\x97"}, TextCase{"\xC0\xAF", "\xC3\x80\xC2\xAF"},
                      TextCase{"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"}));

TEST(DeviceFieldText, StopsAtTheFirstZeroAndAfter32Bytes)
{
    // Longer than 32 and without a zero, so only the limit can end the first text.
    char field[40];
    std::memset(field, 'a', sizeof field);
    EXPECT_EQ(DeviceFieldText(field), QString(32, QLatin1Char('a')));
    field[3] = '\0';
    EXPECT_EQ(DeviceFieldText(field), "aaa");
}

} // namespace
