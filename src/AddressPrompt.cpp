#include "AddressPrompt.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

AddressPrompt::AddressPrompt(QWidget* window, QPushButton* button, Caption caption, Search search)
    : m_window(window), m_caption(std::move(caption)), m_search(std::move(search))
{
    connect(button, &QPushButton::clicked, this, &AddressPrompt::ask);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), window);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &AddressPrompt::ask);
}

void AddressPrompt::ask()
{
    const QString title = m_caption("Search address...");
    bool accepted = false;
    const QString text = QInputDialog::getText(m_window, title, m_caption("Search address prompt"),
                                               QLineEdit::Normal, QString(), &accepted)
                             .trimmed();
    if (!accepted || text.isEmpty())
        return;
    QString error;
    if (!m_search(text, error))
        QMessageBox::warning(m_window, title, error);
}
