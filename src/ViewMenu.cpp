#include "ViewMenu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

ViewMenu::ViewMenu(QMainWindow* window, bool showAll)
    : m_menu(window->menuBar()->addMenu(QStringLiteral("View"))), m_showAll(new QAction(window))
{
    m_showAll->setCheckable(true);
    m_showAll->setChecked(showAll);
    m_menu->addAction(m_showAll);
    // triggered, not toggled: setting the check from the settings tells no one.
    connect(m_showAll, &QAction::triggered, this, &ViewMenu::showAllChanged);
}

void ViewMenu::setCaptions(const QString& title, const QString& showAll)
{
    m_menu->setTitle(title);
    m_showAll->setText(showAll);
}
