// The main window: the device table that follows the registry, the countdown
// of each search, the three buttons, the details of the selected device, the
// message bar, and the relabelling from the language file.
#pragma once

#include "DeviceRowModel.h"
#include "ParseOperation.h"
#include "ReadinessCheck.h"
#include "WindowLanguage.h"
#include "WindowSettings.h"

#include "DeviceChange.h"

#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class AddressPrompt;
class ChangeQueue;
class ColumnFit;
class DeviceActions;
class DetailsLine;
class StandardSources;
class MessageBar;
class QLabel;
class ViewMenu;
class StatusLine;
class WindowMenus;
class WindowSearch;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // settingsFile: where the window keeps its size and column widths; empty
    // for the user's own settings.
    explicit MainWindow(const QString& settingsFile = {}, QWidget* parent = nullptr);
    // Stops listening to the registry and waits for a parse still running;
    // the library keeps running.
    ~MainWindow() override;

    // Start-up, once the window exists: the language load, the library, the
    // first search and the countdown timer.
    void awakeFromNib();
    // Seconds between the background searches after a countdown; 0 never.
    void setSearchInterval(int seconds) { m_searchInterval = seconds; }
    // Where the devices found are remembered between runs (read at start-up,
    // written when a countdown ends); empty: nowhere. Call before awakeFromNib.
    void setDeviceMemory(const std::string& path) { m_memoryPath = path; }

    // Handlers.
    void getDeviceList();
    void onLogin();
    void onGotoStorage();
    void onRefreash();
    void onTableviewDoubleClicked();
    void tableViewSortDescriptorsDidChange();
    [[noreturn]] void windowWillClose();
    void ReflashLanguage(ParseOperation* operation);

    // One change the registry reported, on the main thread: a burst of one.
    void applyChange(const DeviceChange& change);
    // The changes that arrived between two turns of the event loop, in their
    // order, as one model operation per kind.
    void applyChanges(const std::vector<DeviceChange>& changes);
    // The background search: grey what stayed silent, then search again.
    void searchInBackground();
    // View > Show all network storage: the other makers' devices and the NAS
    // found over DNS-SD too (its source runs only then), or the accepted
    // makers' alone. Kept in the settings.
    void setShowAll(bool on);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // Reads and drives what the tests look at.
    friend class MainWindowTestPeer;

    static constexpr int kSearchTicks = 11;

    // The rows in registry order.
    const QList<DeviceRow>& device() const { return m_rows.rows(); }
    QTimer& mytimer() { return m_mytimer; }
    int counter() const { return m_counter; }
    // The countdown is over and has not been restarted by Refresh.
    bool finished() const { return m_finishedShown; }
    // The readiness lines in the window's language.
    QStringList readinessLines() const;
    // Ctrl+C and the context menu: the selected device's IP address to the clipboard.
    void copySelectedAddress();
    // Searches text now and keeps it in the settings, to be searched again
    // with every search. False with a one-line reason when text is not usable.
    bool searchAddress(const QString& text, QString& error);
    // The addresses given so far, as typed.
    QStringList searchAddresses() const;
    // The searches the window runs.
    const WindowSearch& search() const;
    // Writes the window's size and the column widths to the settings.
    void saveSettings();
    // One burst into the rows; the rows it gave new texts are measured for the columns.
    void applyRows(const std::vector<RowChange>& burst);
    // One search round, to the addresses given too.
    void startSearch();
    void setButtonsEnabled(bool enabled);
    void updateSelectionState();
    void updatePlaceholder();
    void updateDetails();
    void restoreSettings();
    void applyCaptions();
    // The one selected row, when exactly one row is selected; else null.
    const DeviceRow* selectedRow() const;
    bool selectedAddress(QString& address) const;
    void openSelected(const QString& scheme);
    QString caption(const char* key) const;
    const CaptionTable* captionTable() const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    WindowSettings m_settings;
    std::unique_ptr<ColumnFit> m_columns;
    std::unique_ptr<DeviceActions> m_actions;
    std::unique_ptr<MessageBar> m_message;
    std::unique_ptr<DetailsLine> m_details;
    std::unique_ptr<AddressPrompt> m_addressPrompt;
    std::unique_ptr<ViewMenu> m_view;
    bool m_showAll = false;
    std::string m_memoryPath;
    DeviceRowModel m_rows;
    QSortFilterProxyModel m_proxy;
    WindowLanguage m_language;
    QTimer m_mytimer;
    QTimer m_backgroundTimer;
    int m_counter = 0;
    int m_searchInterval = 30;
    bool m_finishedShown = false;
    ReadinessCheck m_readiness;
    QLabel* m_placeholder = nullptr;
    std::unique_ptr<StatusLine> m_status;
    std::unique_ptr<WindowMenus> m_menus;
    // After the rows it greys.
    std::unique_ptr<WindowSearch> m_search;
    // Run while all network storage is shown.
    std::unique_ptr<StandardSources> m_sources;
    // Last: gone first, so no change reaches the members above once they go.
    std::unique_ptr<ChangeQueue> m_changes;
};
