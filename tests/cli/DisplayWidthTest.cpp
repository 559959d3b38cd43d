// Terminal columns of table cells, whatever the process's locale (the tests run in "C").
#include "DisplayWidth.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayWidth, TerminalColumns)
{
    EXPECT_EQ(4u, DisplayWidth("Caf\xC3\xA9"));
    EXPECT_EQ(4u, DisplayWidth("\xE5\xAD\x98\xE5\x82\xA8")); // CJK: two columns each
    EXPECT_EQ(6u, DisplayWidth("NAS-\xE3\x83\x8A"));         // "NAS-" and katakana NA
    EXPECT_EQ(2u, DisplayWidth("e\xCC\x81t"));               // a combining mark takes none
    EXPECT_EQ(1u, DisplayWidth("\xEF\xBF\xBD"));             // the replacement character
    EXPECT_EQ(2u, DisplayWidth("\xF0\x9F\x98\x80"));         // an emoji
    EXPECT_EQ(0u, DisplayWidth(""));
}

} // namespace
