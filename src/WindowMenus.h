// The window's Settings menu (the language to start in) and Help menu (the
// About box with the version and the licence).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class WindowSettings;

class WindowMenus : public QObject {
    Q_OBJECT

  public:
    using Caption = std::function<QString(const char*)>;
    // tell: shows a line in the status line.
    WindowMenus(QMainWindow& window, WindowSettings& settings, Caption caption,
                std::function<void(const QString&)> tell);

    // The remembered language goes before the environment's (never before
    // --language); the window reads it at its start.
    void useRememberedLanguage() const;
    // Menu and item texts in the window's language, mnemonics included when
    // latinScript.
    void applyCaptions(bool latinScript);
    void showAbout();

    QMenu* settingsMenu() const { return m_settings; }
    QMenu* helpMenu() const { return m_help; }
    QAction* aboutAction() const { return m_about; }
    // The language item of code ("" for the environment's); null for none.
    QAction* languageAction(const QString& code) const;

  private:
    void chooseLanguage(QAction* action);

    QMainWindow& m_window;
    WindowSettings& m_store;
    Caption m_caption;
    std::function<void(const QString&)> m_tell;
    QMenu* m_settings;
    QMenu* m_language;
    QMenu* m_help;
    QActionGroup* m_languages;
    QAction* m_about;
};
