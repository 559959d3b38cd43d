// The contrast ratio the window's text colour is chosen by, against values
// worked out by hand from the WCAG 2 formula.
#include "TextContrast.h"

#include "QtTestSupport.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

// Each pair is checked in both argument orders, because the ratio puts the lighter colour on top
// whichever one comes first.
struct ContrastCase {
    const char* name;
    QColor a;
    QColor b;
    double ratio;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the report
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ContrastCase& c) { return out << c.name; }

const QColor kSlate = QColor::fromRgbF(0.33f, 0.41f, 0.54f, 1.0f);

class ContrastRatioTest : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(ContrastRatioTest, MatchesTheFormula)
{
    const ContrastCase& c = GetParam();
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01);
    EXPECT_NEAR(ContrastRatio(c.b, c.a), c.ratio, 0.01);
}

// The ratio is (lighter + 0.05) / (darker + 0.05). Pure red has luminance 0.2126, so on black it
// gives 0.2626 / 0.05 = 5.25. The lambda turns the case name into the test's suffix, so names must
// be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Pairs, ContrastRatioTest,
                         ::testing::Values(ContrastCase{"BlackOnWhite", Qt::black, Qt::white, 21.0},
                                           ContrastCase{"SameColour", kSlate, kSlate, 1.0},
                                           // Just under the minimum: the usual example of a grey that fails.
                                           ContrastCase{"Grey777OnWhite", QColor(0x77, 0x77, 0x77), Qt::white,
                                                        4.48},
                                           ContrastCase{"BlackOnSlate", Qt::black, kSlate, 3.75},
                                           ContrastCase{"WhiteOnSlate", Qt::white, kSlate, 5.61},
                                           ContrastCase{"PureRedOnBlack", Qt::red, Qt::black, 5.25}),
                         [](const ::testing::TestParamInfo<ContrastCase>& p) { return p.param.name; });

struct TextCase {
    const char* name;
    QColor background;
    QColor text;
};

std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.name; }

class ReadableTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadableTextTest, PicksTheColourThatStandsOut)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(ReadableTextColor(c.background), c.text);
    // Comes before the palette is built, since a default-constructed QPalette can draw on the
    // application's palette.
    EnsureApplication();
    QPalette palette;
    // Called without a group, setColor sets the role in all colour groups, so both groups checked
    // below start from this background.
    palette.setColor(QPalette::Window, c.background);
    MakeWindowTextReadable(palette);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(palette.color(group, QPalette::WindowText), c.text);
        EXPECT_GE(
            ContrastRatio(palette.color(group, QPalette::WindowText), palette.color(group, QPalette::Window)),
            kReadableContrast);
    }
}

// The backgrounds lie well to one side: light grey gives about 18.3 with black but only 1.15 with
// white.
INSTANTIATE_TEST_SUITE_P(Backgrounds, ReadableTextTest,
                         ::testing::Values(TextCase{"Slate", kSlate, Qt::white},
                                           TextCase{"White", Qt::white, Qt::black},
                                           TextCase{"LightGrey", QColor(0xEF, 0xEF, 0xEF), Qt::black},
                                           TextCase{"Navy", QColor(0x00, 0x00, 0x80), Qt::white}),
                         [](const ::testing::TestParamInfo<TextCase>& p) { return p.param.name; });

} // namespace
} // namespace nasscout::test
