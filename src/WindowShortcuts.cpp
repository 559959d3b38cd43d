#include "WindowShortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPushButton>

namespace {

// The platform's keys for standard, and the usual ones where it has none
// (the keys of a desktop that is not known to Qt's own table).
QList<QKeySequence> Keys(QKeySequence::StandardKey standard, const QList<QKeySequence>& usual)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    for (const QKeySequence& key : usual)
        if (!keys.contains(key))
            keys.append(key);
    return keys;
}

} // namespace

WindowShortcuts AddWindowShortcuts(QMainWindow& window, QPushButton& refresh)
{
    WindowShortcuts shortcuts{new QAction(&window), new QAction(&window)};
    shortcuts.refresh->setShortcuts(
        Keys(QKeySequence::Refresh, {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}));
    shortcuts.quit->setShortcuts(Keys(QKeySequence::Quit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}));
    for (QAction* action : {shortcuts.refresh, shortcuts.quit}) {
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
    }
    QObject::connect(shortcuts.refresh, &QAction::triggered, &refresh, [&refresh] {
        if (refresh.isEnabled())
            refresh.click();
    });
    QObject::connect(shortcuts.quit, &QAction::triggered, &window, &QWidget::close);
    return shortcuts;
}
