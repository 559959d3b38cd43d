// The window's language: the one the user prefers, the parse of its caption
// file on a thread of its own, and the table that parse makes.
#pragma once

#include "ParseOperation.h"
#include "QtTranslation.h"

#include <QFontDatabase>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <string>

class WindowLanguage : public QObject {
    Q_OBJECT

  public:
    WindowLanguage();
    // Waits for a parse still running: the operation it runs must outlive it.
    ~WindowLanguage() override;

    // Picks the language and starts the parse of its file, when there is one.
    void load();
    // Null without a file to parse.
    ParseOperation* operation() const { return m_parseOperation.get(); }
    // The parse's table; null without a file.
    const CaptionTable* captions() const;
    // The script the language is written in, for fonts that have its glyphs.
    QFontDatabase::WritingSystem writingSystem() const;
    // The file's caption for the seconds once the parse is over; found is
    // false while there is none.
    QString searchTimeCaption(bool& found) const;

  signals:
    // The parse is over, on the window's thread.
    void loaded(ParseOperation* operation);

  private:
    // preferred, or English when no installed font has its script (said on stderr).
    static std::string languageShown(const std::string& preferred);

    // One parse per run, on a thread of its own.
    QThreadPool m_parseQueue;
    std::unique_ptr<ParseOperation> m_parseOperation;
    std::string m_language;
    QtTranslation m_qtTranslation;
};
