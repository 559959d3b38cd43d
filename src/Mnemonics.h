// Alt+letter mnemonics taken from the captions themselves, as desktop programs
// in Latin-script languages have them. Chinese and Japanese captions stay as
// their files give them: an added "(&L)" would show a letter the caption does
// not have, typed through a keyboard layout the user may not be in.
#pragma once

#include <QList>
#include <QString>

class QAbstractButton;
class QAction;

// The caption without its markers ("&&" stays a plain "&").
QString WithoutMnemonic(const QString& text);

// The caption with a marker before its first Latin letter not in taken, the
// first letters of words before the others; that letter joins taken (lower
// case). Without a free letter the caption is only freed of its markers.
QString WithMnemonic(const QString& caption, QString& taken);

// One set of mnemonics over the actions (menu titles first) and the buttons;
// latinScript false removes the markers instead.
void ApplyMnemonics(const QList<QAction*>& actions, const QList<QAbstractButton*>& buttons, bool latinScript);
