// The user's preferred-language list and the language file it selects.
#pragma once

#include <functional>
#include <string>
#include <vector>

using EnvironmentLookup = std::function<const char*(const char*)>;

// One gettext locale entry ("zh_TW.UTF-8", "ja_JP", "C") as a language code
// ("zh-Hant", "ja", "en").
std::string LanguageCodeForLocale(const std::string& locale);

// LANGUAGE (a colon list), then LC_ALL, LC_MESSAGES and LANG; empty values are
// skipped. Never empty: with nothing set the list is {"en"}.
std::vector<std::string> PreferredLanguagesFromEnvironment(const EnvironmentLookup& lookup);

// The command line's --language, put before the environment's list.
void SetCommandLineLanguage(const std::string& code);
// The language chosen in the window's settings: after --language, before the environment's.
void SetRememberedLanguage(const std::string& code);
std::vector<std::string> PreferredLanguages();

// Exact comparison: "zh-Hans" XML_ch, "zh-Hant" XML_tl, "ja" XML_ja, anything else XML_en.
std::string LanguageResourceName(const std::string& language);
