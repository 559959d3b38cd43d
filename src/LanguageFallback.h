// Chinese and Japanese captions are empty boxes on a machine with no font for
// their script: such a window is shown in English, and says why once.
#pragma once

#include <QFontDatabase>
#include <QList>

#include <string>

// The script a language's captions are written in; Any for the Latin ones.
QFontDatabase::WritingSystem WritingSystemOfLanguage(const std::string& language);

struct LanguageChoice {
    std::string language;
    // One line for stderr when the language was given up; empty otherwise.
    std::string warning;
};

// language when one of the installed writing systems is its script, else
// English with the reason.
LanguageChoice LanguageWithFont(const std::string& language,
                                const QList<QFontDatabase::WritingSystem>& installed);
