// Network bytes as display text: what is kept and what is escaped.
#include "NetworkText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both texts are std::string so that a case can hold a zero byte; such a literal needs its length
// given, as EmbeddedZero does with 3.
struct TextCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class NetworkTextCases : public ::testing::TestWithParam<TextCase> {};

// The second pass can hold because an escape is itself plain ASCII and a backslash is kept as it
// is: the four characters \x1B come out unchanged.
TEST_P(NetworkTextCases, KeepsUtf8EscapesTheRest)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(c.shown, NetworkText(c.bytes.data(), c.bytes.size()));
    // Front ends may show a text that was already shown (a remembered device).
    EXPECT_EQ(c.shown, NetworkText(c.shown));
}

// Well-formed is not enough to be kept: C2 9B is valid UTF-8 for the control U+009B and is
// escaped, while C2 A0, the no-break space, stays. ED A0 80 would be the surrogate U+D800 and F4
// 90 80 80 would be U+110000, so every byte of them is escaped. Some literals are split because a
// hex escape would swallow the digits or letters a to f that follow.
const TextCase kCases[] = {
    {"PlainAscii", "nas-one 10.0.0.5 %s %n \\", "nas-one 10.0.0.5 %s %n \\"},
    {"Utf8Kept", "\xE5\xAD\x98\xE5\x82\xA8 caf\xC3\xA9 \xF0\x9F\x93\x81",
     "\xE5\xAD\x98\xE5\x82\xA8 caf\xC3\xA9 \xF0\x9F\x93\x81"},
    {"ScreenClearAndTitle", "\x1b[2J\x1b]0;OWNED\x07", "\\x1B[2J\\x1B]0;OWNED\\x07"},
    {"LineBreaksAndTab", "\r\nid\tx", "\\x0D\\x0Aid\\x09x"},
    {"Delete", "a\x7f", "a\\x7F"},
    {"C1ControlBothBytes",
     "\xC2\x9B"
     "2J",
     "\\xC2\\x9B2J"},
    {"NoBreakSpaceKept",
     "a\xC2\xA0"
     "b",
     "a\xC2\xA0"
     "b"},
    {"LoneContinuation", "\x80x", "\\x80x"},
    {"Latin1Byte", "caf\xE9", "caf\\xE9"},
    {"Utf8BesideAStrayByte",
     "\xC3\xA9\xFF"
     "ab\x80",
     "\xC3\xA9\\xFFab\\x80"},
    {"TruncatedSequence", "\xE5\xAD", "\\xE5\\xAD"},
    {"TruncatedSequenceBeforeAscii", "\xF0\x9F\x92z", "\\xF0\\x9F\\x92z"},
    {"Overlong", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
    {"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
    {"AboveUnicode", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
    {"InvalidLeads", "\xFE\xFF\xF5", "\\xFE\\xFF\\xF5"},
    {"EmbeddedZero", std::string("a\0b", 3), "a\\x00b"},
};

INSTANTIATE_TEST_SUITE_P(NetworkText, NetworkTextCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TextCase>& p) { return p.param.name; });

// The literal leaves zeros after its text, so the first check stops early. The loop then
// overwrites all 32 bytes, and with no terminator left only the array's size can end the read.
TEST(NetworkFieldText, StopsAtZeroOrAfterThirtyTwoBytes)
{
    char field[32] = "nas\r\n";
    EXPECT_EQ("nas\\x0D\\x0A", NetworkFieldText(field));
    for (char& c : field)
        c = 'x';
    EXPECT_EQ(std::string(32, 'x'), NetworkFieldText(field));
}

} // namespace
