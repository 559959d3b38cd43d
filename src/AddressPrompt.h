// "Search address..." (its button and Ctrl+L): asks for an address, host name
// or range and hands it to the search; says why when it is not usable, then
// asks again with the text as typed.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

class AddressPrompt : public QObject {
    Q_OBJECT

  public:
    // The window's caption for a key, at the time of asking.
    using Caption = std::function<QString(const char* key)>;
    // Searches the text; false with a one-line reason when it is not usable.
    using Search = std::function<bool(const QString& text, QString& error)>;

    // window: the dialogs' parent and the shortcut's scope.
    AddressPrompt(QWidget* window, QPushButton* button, Caption caption, Search search);

    void ask();

  private:
    QWidget* m_window;
    Caption m_caption;
    Search m_search;
};
