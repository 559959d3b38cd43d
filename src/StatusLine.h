// The status line: how many devices the table lists and whether a search is
// under way, in the window's language.
#pragma once

#include <QFontDatabase>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimer>

class QAbstractItemModel;
class QLabel;
class QStatusBar;

class StatusLine : public QObject {
    Q_OBJECT

  public:
    // How long after a round starts it is said to be searching: its three
    // sends over half a second and the 3 s the devices may wait to answer.
    static constexpr int kRoundMilliseconds = 4000;

    // Counts the rows of shown as they come and go.
    StatusLine(QStatusBar& bar, const QAbstractItemModel& shown);

    // devices: the count's caption with %1; searching: the word shown while
    // searching; locale: the language the count is written in.
    void setCaptions(const QString& devices, const QString& searching, const QLocale& locale);
    // A search round went out.
    void roundStarted();
    // The countdown after a start or Refresh: searching until it is over.
    void setCountingDown(bool countingDown);
    // A line shown in place of the count for a while.
    void tell(const QString& line);

    QString text() const;
    bool searching() const { return m_countingDown || m_round.isActive(); }
    QLabel* label() const { return m_label; }

  private:
    void update();

    QStatusBar& m_bar;
    const QAbstractItemModel& m_shown;
    QLabel* m_label;
    QTimer m_round;
    bool m_countingDown = false;
    QString m_devices = QStringLiteral("Devices: %1");
    QString m_searching = QStringLiteral("searching");
    QLocale m_locale;
};

// The locale the window's language writes numbers in, from its script.
QLocale LanguageLocale(QFontDatabase::WritingSystem system);
