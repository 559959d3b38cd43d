// What the window keeps between runs: its size, the column widths the user
// chose, the addresses given to "Search address...", the language chosen in
// the Settings menu, and whether all network storage is shown.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QHeaderView;
class QSettings;
class QWidget;

class WindowSettings {
  public:
    // file: an INI file of its own; empty for the user's own settings.
    explicit WindowSettings(const QString& file);
    ~WindowSettings();

    // Puts back the window's size and the columns; true when the columns
    // were the user's and are back.
    bool restore(QWidget& window, QHeaderView& header) const;
    // Columns only when the user sized them: fitted ones are fitted again next time.
    void save(const QWidget& window, const QHeaderView& header, bool userSizedColumns);

    // The addresses given so far, as typed.
    QStringList searchAddresses() const;
    // Adds text to them unless it is there already.
    void keepSearchAddress(const QString& text);

    // View > Show all network storage; off until the user turns it on.
    bool showAllStorage() const;
    void setShowAllStorage(bool on);
    // The language code chosen in the window; empty for the environment's.
    QString language() const;
    void setLanguage(const QString& code);

  private:
    std::unique_ptr<QSettings> m_settings;
};
