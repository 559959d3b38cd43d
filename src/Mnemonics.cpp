/*
 * Takes the "&" markers out of captions and, for a Latin-script window, puts fresh ones in.
 * ApplyMnemonics passes one string of taken letters through the actions and then the buttons, so
 * earlier captions choose first and no letter is given out twice.
 */
#include "Mnemonics.h"

#include <QAbstractButton>
#include <QAction>

namespace {

bool Free(QChar c, const QString& taken)
{
    return c.isLetter() && c.script() == QChar::Script_Latin && !taken.contains(c.toLower());
}

} // namespace

QString WithoutMnemonic(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // A pair stands for one plain "&"; the extra step over its second half keeps that from
            // being read as a marker. A lone "&" at the end is dropped.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                plain.append(text.at(++i));
            continue;
        }
        plain.append(text.at(i));
    }
    return plain;
}

QString WithMnemonic(const QString& caption, QString& taken)
{
    const QString plain = WithoutMnemonic(caption);
    qsizetype at = -1;
    // Word starts first: with "c" taken, "Copy URL" becomes "Copy &URL".
    for (qsizetype i = 0; i < plain.size() && at < 0; ++i)
        if ((i == 0 || !plain.at(i - 1).isLetterOrNumber()) && Free(plain.at(i), taken))
            at = i;
    // Then any letter: with "c" and "u" taken it becomes "C&opy URL".
    for (qsizetype i = 0; i < plain.size() && at < 0; ++i)
        if (Free(plain.at(i), taken))
            at = i;
    QString marked;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i == at)
            marked.append(QLatin1Char('&'));
        else if (plain.at(i) == QLatin1Char('&'))
            marked.append(QLatin1Char('&')); // a plain "&" stays one
        marked.append(plain.at(i));
    }
    if (at >= 0)
        taken.append(plain.at(at).toLower());
    return marked;
}

void ApplyMnemonics(const QList<QAction*>& actions, const QList<QAbstractButton*>& buttons, bool latinScript)
{
    QString taken;
    auto mark = [&](const QString& text) {
        return latinScript ? WithMnemonic(text, taken) : WithoutMnemonic(text);
    };
    for (QAction* action : actions)
        if (!action->isSeparator())
            action->setText(mark(action->text()));
    for (QAbstractButton* button : buttons)
        button->setText(mark(button->text()));
}
