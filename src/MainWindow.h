// The main window: the device table that follows the registry, the countdown
// of each search, the three buttons, the details of the selected device, the
// message bar, and the relabelling from the language file.
#pragma once

#include "DeviceRowModel.h"
#include "ParseOperation.h"
#include "TargetLookup.h"

#include "DeviceChange.h"
#include "SearchPreflight.h"

#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSettings;

namespace nasscout {
class SearchSession;
}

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

    // The widgets of the layout, for the application delegate and for tests.
    const Ui::MainWindow& ui() const { return *m_ui; }

    // Handlers.
    void getDeviceList();
    void onLogin();
    void onGotoStorage();
    void onRefreash();
    void onTableviewDoubleClicked();
    void tableViewSortDescriptorsDidChange();
    [[noreturn]] void windowWillClose();
    void ReflashLanguage(ParseOperation* operation);
    // Ctrl+C and the context menu: the selected device's IP address to the clipboard.
    void copySelectedAddress();
    // Ctrl+L, "Search address...": asks for an address, host name or range.
    void onSearchAddress();
    // Searches text now and keeps it in the settings, to be searched again
    // with every search. False with a one-line reason when text is not usable.
    bool searchAddress(const QString& text, QString& error);
    // The addresses given so far, as typed.
    QStringList searchAddresses() const;
    // The searches the window runs; null before awakeFromNib.
    nasscout::SearchSession* searchSession() const { return m_session.get(); }

    // One change the registry reported, on the main thread.
    void applyChange(const DeviceChange& change);
    // The background search: grey what stayed silent, then search again.
    void searchInBackground();
    // Writes the window's size and the column widths to the settings.
    void saveSettings();

    // The rows in registry order.
    const QList<DeviceRow>& device() const { return m_rows.rows(); }
    DeviceRowModel& rowModel() { return m_rows; }
    QSortFilterProxyModel& sortedRows() { return m_proxy; }
    ParseOperation* parseOperation() const { return m_parseOperation.get(); }
    QTimer& mytimer() { return m_mytimer; }
    QTimer& backgroundTimer() { return m_backgroundTimer; }
    int counter() const { return m_counter; }
    int count() const { return m_rows.rowCount(); }
    // The countdown is over and has not been restarted by Refresh.
    bool finished() const { return m_finishedShown; }
    QLabel* placeholder() const { return m_placeholder; }
    QMenu* contextMenu() const { return m_contextMenu; }
    // The readiness lines in the window's language.
    QStringList readinessLines() const;
    // The URL the message bar offers to copy; empty when it shows none.
    const QUrl& failedUrl() const { return m_failedUrl; }

    // Actions of the window, for its menus and for whoever adds to them.
    QAction* loginAction() const { return m_loginAction; }
    QAction* storageAction() const { return m_storageAction; }
    QAction* copyAddressAction() const { return m_copyAddressAction; }

    static constexpr int kSearchTicks = 11;

  signals:
    // From the registry's threads: changes wait in the queue below.
    void changesPending(QPrivateSignal);

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Main thread: applies the changes that wait, in their order.
    void takeChanges();
    void startLanguageLoad();
    // One search round: the search sent three times about 250 ms apart, and
    // to the addresses given, once their names are looked up off this thread.
    void startSearch();
    // Sends what the session has due, and waits for its next send.
    void pollSession();
    void scheduleSession();
    void setButtonsEnabled(bool enabled);
    void updateSelectionState();
    void updatePlaceholder();
    void updateDetails();
    void fitColumns();
    void showMessage(const QString& text, const QUrl& failedUrl = {});
    void hideMessage();
    void restoreSettings();
    void applyCaptions();
    // Restores rows that answered in the current search.
    void ungreyAnswered();
    // The one selected row, when exactly one row is selected; else null.
    const DeviceRow* selectedRow() const;
    bool selectedAddress(QString& address) const;
    void openSelected(const QString& scheme);
    QString searchTimeCaption(bool& found) const;
    QString caption(const char* key) const;
    const CaptionTable* captionTable() const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<QSettings> m_settings;
    std::string m_memoryPath;
    std::unique_ptr<nasscout::SearchSession> m_session; // made in awakeFromNib
    TargetLookup m_targetLookup;                        // the addresses given, for each round
    DeviceRowModel m_rows;
    QSortFilterProxyModel m_proxy;
    QThreadPool m_parseQueue;
    std::unique_ptr<ParseOperation> m_parseOperation;
    QTimer m_mytimer;
    QTimer m_sessionTimer;
    QTimer m_backgroundTimer;
    QTimer m_fitTimer;
    int m_counter = 0;
    int m_searchInterval = 30;
    int m_listener = 0;
    // Filled by the listener on the registry's threads, emptied on ours.
    std::mutex m_changesMutex;
    std::vector<DeviceChange> m_pendingChanges;
    bool m_finishedShown = false;
    bool m_userSizedColumns = false;
    bool m_fitting = false;
    std::string m_language;
    std::vector<nasscout::ReadinessProblem> m_readiness;
    QUrl m_failedUrl;
    QLabel* m_placeholder = nullptr;
    QMenu* m_contextMenu = nullptr;
    QAction* m_loginAction = nullptr;
    QAction* m_storageAction = nullptr;
    QAction* m_copyAddressAction = nullptr;
};
