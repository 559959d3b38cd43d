/*
 * Checks how the user's language is chosen from the command line and the locale variables, and
 * which caption file it leads to. The parameterised suite changes the real process environment and
 * follows the path from PreferredLanguages to LanguageResourceName for the first language only.
 * The separate list test passes its own lookup function and checks the whole list, so it does not
 * depend on the environment.
 */
#include "PreferredLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

struct LanguageCase {
    std::map<std::string, std::string> environment;
    // Empty stands for no choice on the command line, which leaves the decision to the
    // environment.
    std::string commandLine;
    std::string file;
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    for (const auto& [name, value] : c.environment)
        *os << name << "=" << value << " ";
    *os << "--language " << c.commandLine << " -> " << c.file;
}

class PreferredLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(PreferredLanguageTest, ChoosesTheFileOfTheFirstLanguage)
{
    const LanguageCase& c = GetParam();
    // Cleared before each case, since both the tester's own locale and the variables set by the
    // preceding case would otherwise take part.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        unsetenv(name);
    for (const auto& [name, value] : c.environment)
        setenv(name.c_str(), value.c_str(), 1);
    // Called for an empty value too: the choice is kept outside the test object, so one made by an
    // earlier case would still win.
    SetCommandLineLanguage(c.commandLine);
    // front() needs a list with at least one entry, even with no variable set; that case expects
    // English.
    EXPECT_EQ(LanguageResourceName(PreferredLanguages().front()), c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, PreferredLanguageTest,
    ::testing::Values(
        LanguageCase{{{"LANG", "zh_CN.UTF-8"}}, "", "XML_ch"},
        LanguageCase{{{"LANG", "zh_SG"}}, "", "XML_ch"},
        LanguageCase{{{"LANGUAGE", "zh_Hans"}}, "", "XML_ch"},
        LanguageCase{{{"LANG", "zh_TW.UTF-8"}}, "", "XML_tl"},
        LanguageCase{{{"LANG", "zh_HK"}}, "", "XML_tl"},
        LanguageCase{{{"LC_MESSAGES", "zh_MO.UTF-8"}}, "", "XML_tl"},
        LanguageCase{{{"LANGUAGE", "zh_Hant"}}, "", "XML_tl"},
        LanguageCase{{{"LANG", "ja_JP.UTF-8"}}, "", "XML_ja"},
        LanguageCase{{{"LANGUAGE", "ja"}}, "", "XML_ja"},
        // A bare "zh" names no script: English.
        LanguageCase{{{"LANG", "zh"}}, "", "XML_en"}, LanguageCase{{{"LANG", "en_GB.UTF-8"}}, "", "XML_en"},
        LanguageCase{{{"LANG", "fr_FR@euro"}}, "", "XML_en"}, LanguageCase{{{"LANG", "C"}}, "", "XML_en"},
        LanguageCase{{{"LANG", "C.UTF-8"}}, "", "XML_en"}, LanguageCase{{{"LC_ALL", "POSIX"}}, "", "XML_en"},
        LanguageCase{{}, "", "XML_en"},
        // Order: LANGUAGE's list, then LC_ALL, LC_MESSAGES, LANG; empty values skipped.
        LanguageCase{{{"LANGUAGE", "fr:ja"}, {"LANG", "ja_JP"}}, "", "XML_en"},
        LanguageCase{{{"LANGUAGE", ":ja_JP"}, {"LANG", "en_US"}}, "", "XML_ja"},
        LanguageCase{{{"LANGUAGE", ""}, {"LC_ALL", "zh_TW"}, {"LANG", "ja_JP"}}, "", "XML_tl"},
        LanguageCase{{{"LC_ALL", ""}, {"LC_MESSAGES", "ja_JP"}, {"LANG", "zh_CN"}}, "", "XML_ja"},
        LanguageCase{{{"LC_MESSAGES", ""}, {"LANG", "zh_CN.GB18030"}}, "", "XML_ch"},
        // The command line goes first and is compared exactly, as given.
        LanguageCase{{{"LANG", "en_US"}}, "zh-Hant", "XML_tl"},
        LanguageCase{{{"LANG", "en_US"}}, "ja", "XML_ja"},
        LanguageCase{{{"LANG", "en_US"}}, "zh-Hans", "XML_ch"},
        LanguageCase{{{"LANG", "ja_JP"}}, "ja-JP", "XML_en"},
        LanguageCase{{{"LANG", "zh_CN"}}, "zh-Hans-CN", "XML_en"},
        LanguageCase{{{"LANG", "ja_JP"}}, "zh_CN", "XML_en"}));

TEST(PreferredLanguageList, HoldsEveryEntryInOrder)
{
    std::map<std::string, const char*> environment{
        {"LANGUAGE", "zh_TW:ja_JP.UTF-8::de"}, {"LC_ALL", ""}, {"LC_MESSAGES", "C"}, {"LANG", "zh_SG.UTF-8"}};
    // Answers like getenv, with null for a variable that is not set. The map sorts by name, so the
    // order of the result comes from the order in which the function asks.
    auto lookup = [&environment](const char* name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second;
    };
    // Traced: zh_TW gives zh-Hant, ja_JP.UTF-8 gives ja, the empty item is skipped and de stays;
    // the empty LC_ALL adds nothing, C gives en, and zh_SG.UTF-8 gives zh-Hans.
    EXPECT_EQ(PreferredLanguagesFromEnvironment(lookup),
              (std::vector<std::string>{"zh-Hant", "ja", "de", "en", "zh-Hans"}));
}

} // namespace
