/*
 * Builds the Settings and Help menus without captions and lets applyCaptions fill them in, first
 * from the constructor and again when called later. A language chosen in the menu is stored and
 * announced through m_tell, but the running window keeps its own. useRememberedLanguage passes the
 * stored code on to the language preference. The codes in kLanguages serve as the actions' data,
 * as the stored values and as the test for a known code.
 */
#include "WindowMenus.h"

#include "Mnemonics.h"
#include "PreferredLanguage.h"
#include "WindowSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace {

struct LanguageChoice {
    const char* code;
    const char* name; // in its own language; null: the caption "Language System"
};

// The entry with the empty code must stay: applyCaptions looks its action up by that code and uses
// it directly. Its null name also makes the constructor put a separator after it.
const LanguageChoice kLanguages[] = {
    {"", nullptr}, {"en", "English"}, {"zh-Hans", "简体中文"}, {"zh-Hant", "繁體中文"}, {"ja", "日本語"},
};

// False for the empty code too, so callers treat nothing stored and a code the menu doesn't offer
// alike.
bool Known(const QString& code)
{
    for (const LanguageChoice& choice : kLanguages)
        if (!code.isEmpty() && code == QLatin1String(choice.code))
            return true;
    return false;
}

} // namespace

// Both functions are kept and called later, so whatever they refer to has to live as long as the
// menus, as do window and settings.
WindowMenus::WindowMenus(QMainWindow& window, WindowSettings& settings, Caption caption,
                         std::function<void(const QString&)> tell)
    : m_window(window), m_store(settings), m_caption(std::move(caption)), m_tell(std::move(tell))
{
    QMenuBar* bar = window.menuBar();
    m_settings = bar->addMenu(QString());
    m_settings->setObjectName(QStringLiteral("settingsMenu"));
    m_language = m_settings->addMenu(QString());
    m_languages = new QActionGroup(this);
    m_languages->setExclusive(true);
    // An unknown stored code counts as empty here, which checks the system item and not none.
    const QString remembered = Known(settings.language()) ? settings.language() : QString();
    for (const LanguageChoice& choice : kLanguages) {
        QAction* action = m_language->addAction(QString::fromUtf8(choice.name != nullptr ? choice.name : ""));
        action->setCheckable(true);
        action->setData(QString::fromLatin1(choice.code));
        action->setChecked(remembered == QLatin1String(choice.code));
        m_languages->addAction(action);
        if (choice.name == nullptr)
            m_language->addSeparator();
    }
    // triggered comes from the user's choice and not from setChecked, so checking the remembered
    // item above stores nothing.
    connect(m_languages, &QActionGroup::triggered, this, &WindowMenus::chooseLanguage);

    m_help = bar->addMenu(QString());
    m_help->setObjectName(QStringLiteral("helpMenu"));
    m_about = m_help->addAction(QString());
    m_about->setMenuRole(QAction::AboutRole);
    connect(m_about, &QAction::triggered, this, &WindowMenus::showAbout);
    // Calls the caption function already, so it has to work before this constructor returns.
    applyCaptions(true);
}

void WindowMenus::useRememberedLanguage() const
{
    const QString code = m_store.language();
    SetRememberedLanguage(Known(code) ? code.toStdString() : std::string());
}

QAction* WindowMenus::languageAction(const QString& code) const
{
    for (QAction* action : m_languages->actions())
        if (action->data().toString() == code)
            return action;
    return nullptr;
}

void WindowMenus::applyCaptions(bool latinScript)
{
    m_settings->setTitle(m_caption("Menu Settings"));
    m_language->setTitle(m_caption("Menu Language"));
    languageAction(QString())->setText(m_caption("Language System"));
    m_help->setTitle(m_caption("Menu Help"));
    m_about->setText(m_caption("Menu About"));
    // Each menu's items are a set of their own; the titles share theirs with
    // the window's buttons (MainWindow).
    ApplyMnemonics(m_settings->actions(), {}, latinScript);
    ApplyMnemonics(m_language->actions(), {}, latinScript);
    ApplyMnemonics(m_help->actions(), {}, latinScript);
}

void WindowMenus::chooseLanguage(QAction* action)
{
    const QString code = action->data().toString();
    // Choosing the stored language again says nothing. With an unknown code stored, the system
    // item is the one checked; choosing it still gets past this test and clears the code.
    if (code == m_store.language())
        return;
    m_store.setLanguage(code);
    // The captions, fonts and column widths come from one parse at the start.
    m_tell(m_caption("Language Next Start"));
}

void WindowMenus::showAbout()
{
    QMessageBox::about(&m_window, m_caption("About Title"),
                       m_caption("About Text").arg(QStringLiteral(NASSCOUT_VERSION)));
}
