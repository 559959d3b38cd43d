/*
 * Runs a modal question loop that the button and the shortcut both start. Each round takes its
 * words from the caption callback and passes the trimmed answer to the search callback, whose
 * result decides between closing and asking again.
 */
#include "AddressPrompt.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

AddressPrompt::AddressPrompt(QWidget* window, QPushButton* button, Caption caption, Search search)
    : m_window(window), m_caption(std::move(caption)), m_search(std::move(search))
{
    connect(button, &QPushButton::clicked, this, &AddressPrompt::ask);
    // The window is the shortcut's parent and so deletes it; this object keeps no pointer to it.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), window);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &AddressPrompt::ask);
}

namespace {

// The button's ellipsis says that a dialog follows; the dialog's title has none.
QString WithoutEllipsis(QString caption)
{
    // Covers both spellings a caption may use: "Search address..." loses three characters, one
    // ending in the single ellipsis character loses one. Trimming then removes a space left before
    // it.
    for (const QString& ellipsis : {QStringLiteral("..."), QStringLiteral("\u2026")})
        if (caption.endsWith(ellipsis))
            return caption.chopped(ellipsis.size()).trimmed();
    return caption;
}

} // namespace

void AddressPrompt::ask()
{
    const QString title = WithoutEllipsis(m_caption("Search address..."));
    // A refused text is asked again as typed, to be corrected rather than retyped.
    QString typed;
    // Ends in two ways only: the user cancels or leaves nothing but blanks, or the search accepts
    // the text.
    while (true) {
        bool accepted = false;
        // The untrimmed text goes back into the field, while the search sees the trimmed copy.
        typed = QInputDialog::getText(m_window, title, m_caption("Search address prompt"), QLineEdit::Normal,
                                      typed, &accepted);
        const QString text = typed.trimmed();
        if (!accepted || text.isEmpty())
            return;
        QString error;
        if (m_search(text, error))
            return;
        QMessageBox::warning(m_window, title, error);
    }
}
