// Which language the window shows for the fonts a machine has: Chinese and
// Japanese only with a font for their script, else English with one line why.
#include "LanguageFallback.h"

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

using WS = QFontDatabase::WritingSystem;

struct FallbackCase {
    const char* name;
    const char* preferred;
    QList<WS> installed;
    const char* shown;
    const char* warning; // empty: none
};

std::ostream& operator<<(std::ostream& out, const FallbackCase& c) { return out << c.name; }

// What a machine with DejaVu only offers.
const QList<WS> kLatinOnly = {WS::Latin, WS::Greek, WS::Cyrillic, WS::Arabic, WS::Hebrew};
const QList<WS> kWithCjk =
    kLatinOnly + QList<WS>{WS::SimplifiedChinese, WS::TraditionalChinese, WS::Japanese};

class LanguageFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(LanguageFallbackTest, ShowsTheLanguageOnlyWithAFontForItsScript)
{
    const FallbackCase& c = GetParam();
    const LanguageChoice choice = LanguageWithFont(c.preferred, c.installed);
    EXPECT_EQ(choice.language, c.shown);
    EXPECT_EQ(choice.warning, c.warning);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, LanguageFallbackTest,
    ::testing::Values(
        FallbackCase{"EnglishNeedsNothing", "en", {}, "en", ""},
        FallbackCase{"EnglishOnLatin", "en", kLatinOnly, "en", ""},
        FallbackCase{"JapaneseWithCjk", "ja", kWithCjk, "ja", ""},
        FallbackCase{"SimplifiedWithCjk", "zh-Hans", kWithCjk, "zh-Hans", ""},
        FallbackCase{"TraditionalWithCjk", "zh-Hant", kWithCjk, "zh-Hant", ""},
        FallbackCase{"JapaneseWithoutCjk", "ja", kLatinOnly, "en",
                     "nasscout: no font for Japanese is installed (fonts-noto-cjk); showing English"},
        FallbackCase{
            "SimplifiedWithoutCjk", "zh-Hans", kLatinOnly, "en",
            "nasscout: no font for Simplified Chinese is installed (fonts-noto-cjk); showing English"},
        FallbackCase{
            "TraditionalWithoutCjk", "zh-Hant", kLatinOnly, "en",
            "nasscout: no font for Traditional Chinese is installed (fonts-noto-cjk); showing English"},
        // A font for one script says nothing of another's.
        FallbackCase{"JapaneseWithChineseOnly", "ja", kLatinOnly + QList<WS>{WS::SimplifiedChinese}, "en",
                     "nasscout: no font for Japanese is installed (fonts-noto-cjk); showing English"},
        FallbackCase{"TraditionalWithItsOwnOnly", "zh-Hant", {WS::TraditionalChinese}, "zh-Hant", ""}),
    [](const ::testing::TestParamInfo<FallbackCase>& p) { return p.param.name; });

} // namespace
} // namespace nasscout::test
