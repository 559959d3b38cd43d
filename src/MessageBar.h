// The bar under the table: one message, and for a URL that could not be
// opened a button that copies it.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QFrame;
class QLabel;
class QPushButton;

class MessageBar : public QObject {
    Q_OBJECT

  public:
    // The widgets are the layout's; the bar only shows and hides them.
    MessageBar(QFrame* bar, QLabel* field, QPushButton* copyUrlButton, QObject* parent = nullptr);

    // url: offered to copy; empty for a message without one.
    void showMessage(const QString& text, const QUrl& url = {});
    void hideMessage();
    // A URL is offered now.
    bool offersUrl() const { return !m_url.isEmpty(); }
    bool isVisible() const;

  private:
    QFrame* m_bar;
    QLabel* m_field;
    QPushButton* m_copyUrlButton;
    QUrl m_url;
};
