/*
 * Feeds ReadFontSize one text per case and checks the number it returns: leading blanks are
 * skipped, the number at the front counts and the rest is dropped ("2e" gives 2), while overflow,
 * hexadecimal, absent or non-numeric text gives 0.
 */
#include "FontSize.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    std::optional<std::string> text;
    double size;
};

// Prints a missing text as (absent), so that a failure tells it from the empty string, which is a
// case of its own.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << '"' << c.text.value_or("(absent)") << '"'; }

class FontSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FontSizeTest, ReadsLikeADecimalConversion)
{
    EXPECT_DOUBLE_EQ(ReadFontSize(GetParam().text), GetParam().size) << GetParam().text.value_or("(absent)");
}

INSTANTIATE_TEST_SUITE_P(Texts, FontSizeTest,
                         ::testing::Values(SizeCase{"12.5", 12.5}, SizeCase{"14", 14},
                                           SizeCase{"  \t14pt", 14}, SizeCase{"+9", 9}, SizeCase{".5", 0.5},
                                           SizeCase{"7.", 7}, SizeCase{"1e1", 10}, SizeCase{"2e", 2},
                                           SizeCase{"3e+", 3}, SizeCase{"12,5", 12}, SizeCase{"-3", -3},
                                           SizeCase{"large", 0}, SizeCase{"", 0}, SizeCase{".", 0},
                                           SizeCase{"0x10", 0}, SizeCase{"inf", 0}, SizeCase{"1e999", 0},
                                           SizeCase{std::nullopt, 0}));

} // namespace
