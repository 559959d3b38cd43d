#include "MessageBar.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

MessageBar::MessageBar(QFrame* bar, QLabel* field, QPushButton* copyUrlButton, QObject* parent)
    : QObject(parent), m_bar(bar), m_field(field), m_copyUrlButton(copyUrlButton)
{
    connect(m_copyUrlButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_url.toString()); });
}

void MessageBar::showMessage(const QString& text, const QUrl& url)
{
    m_url = url;
    m_field->setText(text);
    m_copyUrlButton->setVisible(!url.isEmpty());
    m_bar->show();
}

void MessageBar::hideMessage()
{
    m_url.clear();
    m_field->clear();
    m_bar->hide();
}

bool MessageBar::isVisible() const { return m_bar->isVisible(); }
