/*
 * Shows one message at a time in a bar, with a button to close it and, when it carries a URL, one
 * to copy that. A new message replaces the text and URL of the last, and listeners hear of both
 * showing and hiding through shownChanged.
 */
#include "MessageBar.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

MessageBar::MessageBar(QFrame* bar, QLabel* field, QPushButton* copyUrlButton, QObject* parent)
    : QObject(parent), m_bar(bar), m_field(field), m_copyUrlButton(copyUrlButton),
      m_closeButton(new QToolButton(bar))
{
    // m_url is read at the click, so the URL copied belongs to the message shown then.
    connect(m_copyUrlButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_url.toString()); });
    m_closeButton->setObjectName(QStringLiteral("messageCloseButton"));
    m_closeButton->setIcon(QIcon::fromTheme(QStringLiteral("window-close"),
                                            bar->style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
    m_closeButton->setAutoRaise(true);
    setCloseText(QStringLiteral("Close message"));
    if (QLayout* layout = bar->layout())
        layout->addWidget(m_closeButton);
    connect(m_closeButton, &QToolButton::clicked, this, &MessageBar::hideMessage);
}

void MessageBar::showMessage(const QString& text, const QUrl& url)
{
    m_url = url;
    m_field->setText(text);
    m_copyUrlButton->setVisible(!url.isEmpty());
    m_bar->show();
    emit shownChanged(true);
}

void MessageBar::hideMessage()
{
    // Clearing the URL also makes offersUrl-style checks and later copies start from nothing.
    m_url.clear();
    m_field->clear();
    m_bar->hide();
    // Sent even if the bar was already hidden, so listeners may get false twice running.
    emit shownChanged(false);
}

bool MessageBar::isVisible() const { return m_bar->isVisible(); }

void MessageBar::setCloseText(const QString& text)
{
    // Shown in place of the icon where the theme and the style have none.
    m_closeButton->setText(text);
    m_closeButton->setToolTip(text);
    m_closeButton->setAccessibleName(text);
}
