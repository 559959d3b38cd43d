/*
 * Builds an ordered list of language codes from the command line, the remembered setting and the
 * environment, and maps a code to the name of its language file. Environment entries are turned
 * from locale names into codes on the way in, while the two stored choices are used as they were
 * given. The stored choices are shared between threads under one mutex.
 */
#include "PreferredLanguage.h"

#include <cstdlib>
#include <mutex>

namespace {

// Guards both strings below.
std::mutex g_commandLineMutex;
std::string g_commandLineLanguage;
std::string g_rememberedLanguage;

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    while (true) {
        std::string::size_type end = text.find(separator, begin);
        // At the last part end is npos, and substr cuts the oversized length to the end of the
        // text. Empty text gives one empty part, so the result always has a front().
        parts.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

} // namespace

std::string LanguageCodeForLocale(const std::string& locale)
{
    // language[_territory][.codeset][@modifier]; the codeset and modifier say nothing here.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    // Tested after the cut, so "C.UTF-8" gives "en" too.
    if (name == "C" || name == "POSIX")
        return "en";
    std::vector<std::string> parts = Split(name, '_');
    const std::string& language = parts.front();
    if (language == "zh") {
        // The first part that is recognised decides: "zh_Hant_CN" gives "zh-Hant". With none, as
        // in plain "zh", the code stays "zh", for which LanguageResourceName returns XML_en.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::string& part = parts[i];
            if (part == "CN" || part == "SG" || part == "Hans")
                return "zh-Hans";
            if (part == "TW" || part == "HK" || part == "MO" || part == "Hant")
                return "zh-Hant";
        }
    }
    return language;
}

std::vector<std::string> PreferredLanguagesFromEnvironment(const EnvironmentLookup& lookup)
{
    std::vector<std::string> languages;
    auto add = [&languages](const std::string& entry) {
        if (!entry.empty())
            languages.push_back(LanguageCodeForLocale(entry));
    };
    if (const char* list = lookup("LANGUAGE"))
        for (const std::string& entry : Split(list, ':'))
            add(entry);
    // Each variable that is set adds its entry, so repeats can occur: LANGUAGE "ja:en" with LANG
    // "ja_JP.UTF-8" gives ja, en, ja.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = lookup(variable))
            add(value);
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

void SetCommandLineLanguage(const std::string& code)
{
    std::lock_guard<std::mutex> lock(g_commandLineMutex);
    g_commandLineLanguage = code;
}

void SetRememberedLanguage(const std::string& code)
{
    std::lock_guard<std::mutex> lock(g_commandLineMutex);
    g_rememberedLanguage = code;
}

std::vector<std::string> PreferredLanguages()
{
    std::vector<std::string> languages =
        PreferredLanguagesFromEnvironment([](const char* name) { return std::getenv(name); });
    std::lock_guard<std::mutex> lock(g_commandLineMutex);
    // Both go in at the front, so the one inserted last leads: remembered "ja" and command line
    // "en" before an environment of "zh-Hant" give en, ja, zh-Hant.
    if (!g_rememberedLanguage.empty())
        languages.insert(languages.begin(), g_rememberedLanguage);
    if (!g_commandLineLanguage.empty())
        languages.insert(languages.begin(), g_commandLineLanguage);
    return languages;
}

std::string LanguageResourceName(const std::string& language)
{
    if (language == "zh-Hans")
        return "XML_ch";
    if (language == "zh-Hant")
        return "XML_tl";
    if (language == "ja")
        return "XML_ja";
    return "XML_en";
}
