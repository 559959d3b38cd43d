/*
 * Drives one search window from start-up to exit. Start-up queues the parse of a caption file,
 * starts the device search and sets off a one-second timer whose ticks poll the registry and
 * refill the table. Two numbers steer the ticks: m_counter counts those since the search began,
 * m_count is the number of devices last put in the table. A refresh resets both, which restarts
 * the countdown on the same timer. The button handlers and the copy handler get their device
 * through selectedAddress, so they do nothing unless exactly one row is selected.
 */
#include "Controller.h"

#include "Bundle.h"
#include "DiagnosticLog.h"
#include "NotificationCenter.h"
#include "PreferredLanguage.h"
#include "Relabel.h"

#include "DeviceSearchInterface.h"
#include "SearchPreflight.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {
// Seconds the search runs; the tick after the last one enables the buttons.
constexpr int kSearchTicks = 11;
} // namespace

Controller::Controller(QObject* parent) : QObject(parent) {}

// Zero in m_languageObserver means startLanguageLoad never registered. The observer's lambda holds
// this, so it has to be gone before the controller is.
Controller::~Controller()
{
    if (m_languageObserver != 0)
        NotificationCenter::defaultCenter().removeObserver(m_languageObserver);
    // The parse must be over before the operation it runs goes away.
    if (m_parseQueue)
        m_parseQueue->waitUntilAllOperationsAreFinished();
}

// Needs the outlets connected: setButtonsEnabled skips null buttons, but the ticks started here
// use the label, the table and the array controller without a check.
void Controller::awakeFromNib()
{
    m_device.clear();
    startLanguageLoad();

    // The library says nothing when a port or a route is missing: look before
    // it takes the ports, and tell the user if the search then finds nothing.
    const std::vector<std::string> readiness = nasscout::CheckSearchReadiness();
    for (const std::string& line : readiness)
        DiagnosticLine(line);
    m_readinessAlert.setLines(readiness);

    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.DeviceSearchDllInit(nullptr, false, nullptr, true);
    registry.SendSearchDeviceCommand(nullptr);

    m_counter = 0;
    setButtonsEnabled(false);

    // A child of the controller, so it is deleted with it. It keeps ticking after the countdown,
    // which is why a refresh needs to reset only the counter.
    m_mytimer = new QTimer(this);
    m_mytimer->setInterval(1000);
    m_mytimer->setSingleShot(false);
    connect(m_mytimer, &QTimer::timeout, this, &Controller::getDeviceList);
    m_mytimer->start();

    m_count = 0;
}

// The observer is registered before the parse is queued, so a notification posted as early as the
// parse itself already finds it.
void Controller::startLanguageLoad()
{
    const std::vector<std::string> languages = PreferredLanguages();
    // front() relies on PreferredLanguages returning at least one entry.
    const std::string current = languages.front();
    DiagnosticLine("current=" + current);

    const QString resource = QString::fromStdString(LanguageResourceName(current));
    m_languageObserver = NotificationCenter::defaultCenter().addObserver(
        kReflashLanguage, [this](const Notification& notification) { ReflashLanguage(notification); });
    m_parseQueue = std::make_unique<OperationQueue>();

    const QString path = PathForResource(resource, QStringLiteral("xml"));
    QFile file(path);
    // A resource that is not found, does not open or is empty leaves m_parseOperation null. The
    // countdown then shows bare seconds and ReflashLanguage changes nothing.
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (!bytes.isEmpty()) {
            // The controller keeps its own reference because the countdown and the relabelling
            // read the caption table out of the operation later.
            m_parseOperation = std::make_shared<ParseOperation>(bytes);
            m_parseQueue->addOperation(m_parseOperation);
        }
    }
    DiagnosticLine("fileToOpen = " + path.toStdString());
}

void Controller::setButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {loginbutton, refreshbutton, storagebutton})
        if (button != nullptr)
            button->setEnabled(enabled);
}

// Asks isFinished first, so the table is not read while the parse may still be filling it. The
// found flag is separate from the text because a caption that is present may itself be empty.
QString Controller::searchTimeCaption(bool& found) const
{
    found = false;
    if (!m_parseOperation || !m_parseOperation->isFinished())
        return {};
    const CaptionTable* table = m_parseOperation->currentParseBatchDic();
    if (table == nullptr)
        return {};
    auto it = table->find("Search Time");
    if (it == table->end() || !it->second || !it->second->String)
        return {};
    found = true;
    return QString::fromStdString(*it->second->String);
}

// With kSearchTicks at 11, the first tick makes m_counter 1 and shows 10, the eleventh shows 0,
// and the twelfth clears the field and enables the buttons. Later ticks take that same branch, so
// the registry is not polled again until onRefreash resets the counter.
void Controller::getDeviceList()
{
    if (m_counter >= kSearchTicks) {
        setButtonsEnabled(true);
        countdownField->setText(QString());
        m_readinessAlert.countdownEnded(m_device.isEmpty());
        return;
    }
    ++m_counter;

    bool found = false;
    const QString caption = searchTimeCaption(found);
    const QString seconds = QString::number(kSearchTicks - m_counter);
    countdownField->setText(found ? caption + QLatin1Char(' ') + seconds : seconds);

    std::vector<deviceinfo> vListDevice;
    CDeviceSearchInterface::GetInstance().GetDeviceList(vListDevice);
    DiagnosticLine("vListDevice.size() = " + std::to_string(vListDevice.size()));
    // Only a changed number of devices rebuilds the table: going from 3 to 4 clears and refills
    // it, while an equal number leaves the rows and the user's selection alone.
    if (int(vListDevice.size()) == m_count)
        return;

    // m_device and the array controller are emptied and filled together so that both hold the same
    // rows in the same order.
    array_controller->removeObjects();
    m_device.clear();
    for (const deviceinfo& record : vListDevice) {
        RowRecord row = MakeRowRecord(record);
        m_device.append(row);
        array_controller->addObject(row);
    }
    tableview->viewport()->update();
    m_count = int(vListDevice.size());
}

// Both the view's selection and the array controller's must agree that there is something to act
// on. When it returns false, address is left untouched.
bool Controller::selectedAddress(QString& address) const
{
    QItemSelectionModel* selection = tableview->selectionModel();
    const QModelIndexList rows = selection != nullptr ? selection->selectedRows() : QModelIndexList();
    const int selectedRow = rows.isEmpty() ? -1 : rows.last().row();
    const int numberOfRows = tableview->model() != nullptr ? tableview->model()->rowCount() : 0;
    if (selectedRow < 0 || selectedRow >= numberOfRows)
        return false;
    const QList<RowRecord> selected = array_controller->selectedObjects();
    if (selected.size() != 1)
        return false;
    address = selected.front().value(QStringLiteral("IP"));
    return true;
}

void Controller::openSelected(const QString& scheme)
{
    QString address;
    if (!selectedAddress(address))
        return;
    // StrictMode makes a malformed address an invalid URL; the tolerant mode would try to correct
    // it. An address such as host/x yields the host "host", which differs from the address, so
    // nothing is opened.
    const QUrl url(scheme + QStringLiteral("://") + address, QUrl::StrictMode);
    // The address comes from the network: it must make the URL's host and
    // nothing else (no path, user, port or query slipped in).
    if (!url.isValid() || url.host().isEmpty() || url.host().compare(address, Qt::CaseInsensitive) != 0 ||
        !url.userInfo().isEmpty() || url.port() != -1 || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return;
    QDesktopServices::openUrl(url);
}

void Controller::onLogin() { openSelected(QStringLiteral("http")); }

void Controller::onGotoStorage() { openSelected(QStringLiteral("smb")); }

// The registry is cleared before the new search command, so earlier devices are not listed as
// fresh answers. With m_count back at 0, the first non-empty list counts as a change and fills the
// table.
void Controller::onRefreash()
{
    array_controller->removeObjects();
    m_device.clear();
    tableview->viewport()->update();

    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.ClearDeviceList();
    registry.SendSearchDeviceCommand(nullptr);

    m_count = 0;
    m_counter = 0;
    setButtonsEnabled(false);
    m_readinessAlert.rearm();
}

void Controller::onTableviewDoubleClicked() {}

void Controller::tableViewSortDescriptorsDidChange()
{
    tableview->viewport()->update();
    DiagnosticLine("count=11111");
}

void Controller::windowWillClose()
{
    // At once, with status 1; the search library is not stopped first.
    std::fflush(nullptr);
    std::exit(1);
}

void Controller::ReflashLanguage(const Notification& /*notification*/)
{
    // The table comes from our own operation, not from whoever posted.
    const CaptionTable* table = m_parseOperation ? m_parseOperation->currentParseBatchDic() : nullptr;
    // Without a parsed table the window keeps the texts it has.
    if (table == nullptr)
        return;
    RelabelWindow({tableview, loginbutton, refreshbutton, storagebutton, deviceListField}, *table);
}

// The clipboard keeps its content unless exactly one row is selected.
void Controller::copySelectedAddress()
{
    QString address;
    if (selectedAddress(address))
        QGuiApplication::clipboard()->setText(address);
}
