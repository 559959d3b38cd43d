/*
 * Settles the language in load and parses its caption file on a pool thread while the caller goes
 * on. The operation made there stays a member, and captions and searchTimeCaption read the table
 * through it; both also work when there was no file and so no operation. The script for the fonts
 * follows from the same language.
 */
#include "WindowLanguage.h"

#include "Captions.h"
#include "DiagnosticLog.h"
#include "LanguageFallback.h"
#include "PreferredLanguage.h"
#include "ResourcePath.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <vector>

WindowLanguage::WindowLanguage() { m_parseQueue.setMaxThreadCount(1); }

// The operation is declared after the pool and so is destroyed before it. The pool's own wait
// would come too late, hence this one.
WindowLanguage::~WindowLanguage() { m_parseQueue.waitForDone(); }

void WindowLanguage::load()
{
    const std::vector<std::string> languages = PreferredLanguages();
    // front needs a list with at least one language in it.
    m_language = languageShown(languages.front());
    DiagnosticLine("current=" + m_language);
    m_qtTranslation.install(m_language);

    const QString resource = QString::fromStdString(LanguageResourceName(m_language));
    const QString path = PathForResource(resource, QStringLiteral("xml"));
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (!bytes.isEmpty()) {
            m_parseOperation = std::make_unique<ParseOperation>(bytes);
            // Connected before the start, so that a quick parse can't end unheard.
            connect(m_parseOperation.get(), &ParseOperation::reflashLanguage, this, &WindowLanguage::loaded);
            m_parseQueue.start(m_parseOperation.get());
        }
    }
    DiagnosticLine("fileToOpen = " + path.toStdString());
}

const CaptionTable* WindowLanguage::captions() const
{
    return m_parseOperation ? m_parseOperation->currentParseBatchDic() : nullptr;
}

std::string WindowLanguage::languageShown(const std::string& preferred)
{
    const LanguageChoice choice = LanguageWithFont(preferred, QFontDatabase::writingSystems());
    if (!choice.warning.empty())
        std::fprintf(stderr, "%s\n", choice.warning.c_str());
    return choice.language;
}

QFontDatabase::WritingSystem WindowLanguage::writingSystem() const
{
    return WritingSystemOfLanguage(m_language);
}

QString WindowLanguage::searchTimeCaption(bool& found) const
{
    found = false;
    // The table is looked at only once the parse has finished; until then the caller gets an empty
    // string and found stays false.
    if (!m_parseOperation || !m_parseOperation->isFinished())
        return {};
    const FontNode* entry = CaptionEntry(m_parseOperation->currentParseBatchDic(), "Search Time");
    if (entry == nullptr || !entry->String)
        return {};
    found = true;
    return QString::fromStdString(*entry->String);
}
