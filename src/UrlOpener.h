// Opens a URL with the desktop's opener (xdg-open) and tells how it went.
// QDesktopServices only says whether xdg-open started; its exit status says
// whether any program took the URL (3: none is set up for the scheme).
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class UrlOpener : public QObject {
    Q_OBJECT

  public:
    enum Failure {
        NoHandler, // no program is set up for the URL, or the opener is missing
        Refused,   // the opener or the program it ran reported a failure
    };
    Q_ENUM(Failure)

    explicit UrlOpener(QObject* parent = nullptr);
    // Whatever is still running is left to run: it may be the user's browser.
    ~UrlOpener() override;

    // Run with the URL as its only argument (no shell); xdg-open unless set.
    void setProgram(const QString& program) { m_program = program; }
    const QString& program() const { return m_program; }

    // Returns at once; opened or failed follows when the opener has exited.
    void open(const QUrl& url);

  signals:
    // The URL was handed to the opener.
    void opening(const QUrl& url);
    void opened(const QUrl& url);
    void failed(const QUrl& url, UrlOpener::Failure why);

  private:
    QString m_program;
};
