/*
 * Maps a caption language to a Qt locale and keeps at most one translator installed for it.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

QString QtTranslationLocale(const std::string& language)
{
    if (language == "zh-Hans")
        return QStringLiteral("zh_CN");
    if (language == "zh-Hant")
        return QStringLiteral("zh_TW");
    if (language == "ja")
        return QStringLiteral("ja");
    return {};
}

bool QtTranslation::install(const std::string& language)
{
    // Removed before anything can return early, so a change to English or a failed load does not
    // leave the former language in place. The flag pairs each removal with an install that
    // succeeded.
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }
    const QString locale = QtTranslationLocale(language);
    if (locale.isEmpty())
        return false;
    // qtbase_*.qm holds the widgets' texts too.
    if (!m_translator.load(QStringLiteral("qtbase_") + locale,
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    m_installed = QCoreApplication::installTranslator(&m_translator);
    return m_installed;
}
