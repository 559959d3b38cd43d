// The main window: the device table with its countdown, the three buttons,
// the relabelling from the language file, and closing.
#pragma once

#include "AddressSearch.h"
#include "DeviceRowModel.h"
#include "ParseOperation.h"
#include "ReadinessAlert.h"

#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Waits for a parse still running; the library keeps running.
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
    // Ctrl+C: the selected device's IP address to the clipboard.
    void copySelectedAddress();
    // Ctrl+L, "Search address...": asks for an address, host name or range.
    void onSearchAddress();
    // Searches spec now and keeps it in the settings, to be searched again at
    // each Refresh. False with a one-line reason when spec is not usable.
    bool searchAddress(const QString& spec, QString& error);
    // The addresses given so far, as typed.
    QStringList searchAddresses() const;
    AddressSearch& addressSearch() { return m_addressSearch; }

    // The rows in registry order.
    const QList<DeviceRow>& device() const { return m_rows.rows(); }
    DeviceRowModel& rowModel() { return m_rows; }
    QSortFilterProxyModel& sortedRows() { return m_proxy; }
    ParseOperation* parseOperation() const { return m_parseOperation.get(); }
    QTimer& mytimer() { return m_mytimer; }
    int counter() const { return m_counter; }
    int count() const { return m_count; }
    const ReadinessAlert& readinessAlert() const { return m_readinessAlert; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void startLanguageLoad();
    void setButtonsEnabled(bool enabled);
    // The one selected row's IP, when exactly one row is selected.
    bool selectedAddress(QString& address) const;
    void openSelected(const QString& scheme);
    QString searchTimeCaption(bool& found) const;
    QString caption(const char* key, const QString& fallback) const;
    // The part of a search that goes straight to addresses: those given, and
    // the remembered devices that are not on a local link.
    void searchBeyondLink();
    void rememberFound();

    std::unique_ptr<Ui::MainWindow> m_ui;
    DeviceRowModel m_rows;
    QSortFilterProxyModel m_proxy;
    QThreadPool m_parseQueue;
    std::unique_ptr<ParseOperation> m_parseOperation;
    QTimer m_mytimer;
    int m_counter = 0;
    int m_count = 0;
    int m_searchInterval = 30;
    ReadinessAlert m_readinessAlert;
    AddressSearch m_addressSearch;
    std::string m_memoryPath;
    std::vector<std::string> m_remembered;
    bool m_bRememberPending = false;
};
