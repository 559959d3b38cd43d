/*
 * Keeps one label in a status bar in step with a model's row count, a one-shot timer and a
 * countdown flag. The setters, the timer and the model's signals all end in update(), which
 * rebuilds the whole text from the current state, so their order does not matter. The model is
 * held by reference and read each time the text is built.
 */
#include "StatusLine.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>

StatusLine::StatusLine(QStatusBar& bar, const QAbstractItemModel& shown)
    : m_bar(bar), m_shown(shown), m_label(new QLabel(&bar)), m_locale(QLocale::English)
{
    m_label->setTextFormat(Qt::PlainText);
    // In line with the texts above it rather than against the window's edge.
    m_label->setContentsMargins(bar.style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0, 0, 0);
    m_bar.addWidget(m_label, 1);
    m_bar.setSizeGripEnabled(true);
    // A single-shot timer is already inactive when timeout is emitted, so the update() it triggers
    // finds searching() false unless the countdown still runs.
    m_round.setSingleShot(true);
    m_round.setInterval(kRoundMilliseconds);
    connect(&m_round, &QTimer::timeout, this, &StatusLine::update);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&shown, signal, this, &StatusLine::update);
    connect(&shown, &QAbstractItemModel::modelReset, this, &StatusLine::update);
    connect(&shown, &QAbstractItemModel::layoutChanged, this, &StatusLine::update);
    update();
}

void StatusLine::setCaptions(const QString& devices, const QString& searching, const QLocale& locale)
{
    m_devices = devices;
    m_searching = searching;
    m_locale = locale;
    update();
}

void StatusLine::roundStarted()
{
    // Restarts a timer that is still running: with rounds at 0 and 3000 ms, the searching word
    // stays until 7000 ms.
    m_round.start();
    update();
}

void StatusLine::setCountingDown(bool countingDown)
{
    m_countingDown = countingDown;
    update();
}

void StatusLine::tell(const QString& line) { m_bar.showMessage(line, 10000); }

QString StatusLine::text() const
{
    // 1234 rows with the default caption and an English locale give "Devices: 1,234".
    const QString count = m_devices.arg(m_locale.toString(m_shown.rowCount()));
    return searching() ? count + QStringLiteral(" \u2014 ") + m_searching : count;
}

void StatusLine::update() { m_label->setText(text()); }

QLocale LanguageLocale(QFontDatabase::WritingSystem system)
{
    switch (system) {
    case QFontDatabase::SimplifiedChinese:
        return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    case QFontDatabase::TraditionalChinese:
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    case QFontDatabase::Japanese:
        return QLocale(QLocale::Japanese, QLocale::Japan);
    default:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}
