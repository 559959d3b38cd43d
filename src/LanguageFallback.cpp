/*
 * Maps a language code to the writing system its captions need and checks that against the
 * installed ones. Codes must match exactly; one that is not listed here is kept as it came.
 */
#include "LanguageFallback.h"

QFontDatabase::WritingSystem WritingSystemOfLanguage(const std::string& language)
{
    if (language == "zh-Hans")
        return QFontDatabase::SimplifiedChinese;
    if (language == "zh-Hant")
        return QFontDatabase::TraditionalChinese;
    if (language == "ja")
        return QFontDatabase::Japanese;
    return QFontDatabase::Any;
}

namespace {

// Fixed English names: the line is for logs, whatever the locale.
const char* ScriptName(QFontDatabase::WritingSystem system)
{
    switch (system) {
    case QFontDatabase::SimplifiedChinese:
        return "Simplified Chinese";
    case QFontDatabase::TraditionalChinese:
        return "Traditional Chinese";
    case QFontDatabase::Japanese:
        return "Japanese";
    default:
        return "this language";
    }
}

} // namespace

LanguageChoice LanguageWithFont(const std::string& language,
                                const QList<QFontDatabase::WritingSystem>& installed)
{
    const QFontDatabase::WritingSystem system = WritingSystemOfLanguage(language);
    // Any skips the lookup, so "fr" comes back without a warning even when the list is empty. "ja"
    // without a Japanese font becomes "en" with one warning line.
    if (system == QFontDatabase::Any || installed.contains(system))
        return {language, {}};
    return {"en", std::string("nasscout: no font for ") + ScriptName(system) +
                      " is installed (fonts-noto-cjk); showing English"};
}
