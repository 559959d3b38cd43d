// The bar under the table: one message, for a URL that could not be opened a
// button that copies it, and a button that closes the bar.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

class MessageBar : public QObject {
    Q_OBJECT

  public:
    // The widgets are the layout's; the bar only shows and hides them. The
    // close button is the bar's own, added at the end of its layout.
    MessageBar(QFrame* bar, QLabel* field, QPushButton* copyUrlButton, QObject* parent = nullptr);

    // url: offered to copy; empty for a message without one.
    void showMessage(const QString& text, const QUrl& url = {});
    void hideMessage();
    // A URL is offered now.
    bool offersUrl() const { return !m_url.isEmpty(); }
    bool isVisible() const;
    // The close button's accessible name and tooltip, in the window's language.
    void setCloseText(const QString& text);
    QToolButton* closeButton() const { return m_closeButton; }

  signals:
    // After every showMessage (true) and hideMessage (false).
    void shownChanged(bool shown);

  private:
    QFrame* m_bar;
    QLabel* m_field;
    QPushButton* m_copyUrlButton;
    QToolButton* m_closeButton;
    QUrl m_url;
};
