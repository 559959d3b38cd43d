// The main window's controller: start-up, the countdown tick, the three buttons,
// the relabelling and closing.
#pragma once

#include "ArrayController.h"
#include "OperationQueue.h"
#include "ParseOperation.h"
#include "ReadinessAlert.h"

#include <QList>
#include <QObject>

#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class QTimer;
struct Notification;

class Controller : public QObject {
    Q_OBJECT

  public:
    explicit Controller(QObject* parent = nullptr);
    ~Controller() override;

    // Outlets, connected by the window loader before awakeFromNib.
    ArrayController* array_controller = nullptr;
    QTableView* tableview = nullptr;
    QPushButton* loginbutton = nullptr;
    QPushButton* refreshbutton = nullptr;
    QPushButton* storagebutton = nullptr;
    QLabel* countdownField = nullptr;
    QLabel* deviceListField = nullptr;

    void awakeFromNib();

    // Handlers.
    void getDeviceList();
    void onLogin();
    void onGotoStorage();
    void onRefreash();
    void onTableviewDoubleClicked();
    void tableViewSortDescriptorsDidChange();
    [[noreturn]] void windowWillClose();
    void ReflashLanguage(const Notification& notification);
    // Ctrl+C: the selected device's IP address to the clipboard.
    void copySelectedAddress();

    const QList<RowRecord>& device() const { return m_device; }
    ParseOperation* parseOperation() const { return m_parseOperation.get(); }
    QTimer* mytimer() const { return m_mytimer; }
    int counter() const { return m_counter; }
    int count() const { return m_count; }
    const ReadinessAlert& readinessAlert() const { return m_readinessAlert; }

  private:
    void startLanguageLoad();
    void setButtonsEnabled(bool enabled);
    // The one selected row's IP, when exactly one row is selected.
    bool selectedAddress(QString& address) const;
    void openSelected(const QString& scheme);
    QString searchTimeCaption(bool& found) const;

    QList<RowRecord> m_device;
    std::unique_ptr<OperationQueue> m_parseQueue;
    std::shared_ptr<ParseOperation> m_parseOperation;
    QTimer* m_mytimer = nullptr;
    int m_counter = 0;
    int m_count = 0;
    int m_languageObserver = 0;
    ReadinessAlert m_readinessAlert;
};
