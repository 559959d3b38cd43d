// Qt's own texts (the OK and Cancel of its dialogs, its context menus) in the
// window's language, from Qt's translations when they are installed
// (qt6-translations-l10n); English without them.
#pragma once

#include <QString>
#include <QTranslator>

#include <string>

// The locale of Qt's translation files for a caption language ("ja",
// "zh_CN", "zh_TW"); empty for English, which Qt speaks already.
QString QtTranslationLocale(const std::string& language);

class QtTranslation {
  public:
    // Replaces the language installed before, if any; false when there is
    // nothing to install (English, or no file for the language).
    bool install(const std::string& language);

  private:
    QTranslator m_translator;
    bool m_installed = false;
};
