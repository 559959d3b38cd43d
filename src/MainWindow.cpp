#include "MainWindow.h"

#include "DiagnosticLog.h"
#include "PreferredLanguage.h"
#include "Relabel.h"
#include "ResourcePath.h"
#include "ui_MainWindow.h"

#include "DeviceSearchInterface.h"
#include "RememberedDevices.h"
#include "SearchPreflight.h"
#include "UnicastPlan.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QShortcut>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
// Seconds the search runs; the tick after the last one enables the buttons.
constexpr int kSearchTicks = 11;
const char kAddressesKey[] = "searchAddresses";

QSettings WindowSettings() { return QSettings(QStringLiteral("nasscout"), QStringLiteral("nasscout")); }
} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    m_proxy.setSourceModel(&m_rows);
    m_proxy.setSortRole(DeviceRowModel::SortRole);
    QTableView* table = m_ui->tableview;
    table->setModel(&m_proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Registry order until the user picks a column.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);

    connect(m_ui->loginbutton, &QPushButton::clicked, this, &MainWindow::onLogin);
    connect(m_ui->storagebutton, &QPushButton::clicked, this, &MainWindow::onGotoStorage);
    connect(m_ui->refreshbutton, &QPushButton::clicked, this, &MainWindow::onRefreash);
    connect(table, &QTableView::doubleClicked, this, &MainWindow::onTableviewDoubleClicked);
    connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &MainWindow::tableViewSortDescriptorsDidChange);
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &MainWindow::copySelectedAddress);
    connect(m_ui->addressbutton, &QPushButton::clicked, this, &MainWindow::onSearchAddress);
    auto* address = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    address->setContext(Qt::WindowShortcut);
    connect(address, &QShortcut::activated, this, &MainWindow::onSearchAddress);

    m_mytimer.setInterval(1000);
    m_mytimer.setSingleShot(false);
    connect(&m_mytimer, &QTimer::timeout, this, &MainWindow::getDeviceList);
    // One parse per run, on a thread of its own.
    m_parseQueue.setMaxThreadCount(1);
}

MainWindow::~MainWindow()
{
    // The parse must be over before the operation it runs goes away.
    m_parseQueue.waitForDone();
    m_ui->tableview->setModel(nullptr);
}

void MainWindow::awakeFromNib()
{
    m_rows.removeAll();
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
    if (!m_memoryPath.empty()) {
        std::string warning;
        for (const nasscout::RememberedDevice& device : nasscout::DeviceMemory(m_memoryPath).Load(warning))
            m_remembered.push_back(device.address);
        if (!warning.empty())
            DiagnosticLine(warning);
    }
    searchBeyondLink();
    m_bRememberPending = true;

    m_counter = 0;
    setButtonsEnabled(false);
    m_mytimer.start();
    m_count = 0;
}

void MainWindow::startLanguageLoad()
{
    const std::vector<std::string> languages = PreferredLanguages();
    const std::string current = languages.front();
    DiagnosticLine("current=" + current);

    const QString resource = QString::fromStdString(LanguageResourceName(current));
    const QString path = PathForResource(resource, QStringLiteral("xml"));
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (!bytes.isEmpty()) {
            m_parseOperation = std::make_unique<ParseOperation>(bytes);
            connect(m_parseOperation.get(), &ParseOperation::reflashLanguage, this,
                    &MainWindow::ReflashLanguage);
            m_parseQueue.start(m_parseOperation.get());
        }
    }
    DiagnosticLine("fileToOpen = " + path.toStdString());
}

void MainWindow::setButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {m_ui->loginbutton, m_ui->refreshbutton, m_ui->storagebutton})
        button->setEnabled(enabled);
}

QString MainWindow::searchTimeCaption(bool& found) const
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

void MainWindow::getDeviceList()
{
    if (m_counter >= kSearchTicks) {
        if (m_bRememberPending) {
            m_bRememberPending = false;
            rememberFound();
        }
        setButtonsEnabled(true);
        m_ui->countdownField->setText(QString());
        m_readinessAlert.countdownEnded(m_rows.rowCount() == 0);
        return;
    }
    ++m_counter;

    bool found = false;
    const QString caption = searchTimeCaption(found);
    const QString seconds = QString::number(kSearchTicks - m_counter);
    m_ui->countdownField->setText(found ? caption + QLatin1Char(' ') + seconds : seconds);

    std::vector<deviceinfo> vListDevice;
    CDeviceSearchInterface::GetInstance().GetDeviceList(vListDevice);
    DiagnosticLine("vListDevice.size() = " + std::to_string(vListDevice.size()));
    if (int(vListDevice.size()) == m_count)
        return;

    m_rows.removeAll();
    for (const deviceinfo& record : vListDevice)
        m_rows.upsert(MakeDeviceRow(record));
    m_count = int(vListDevice.size());
}

bool MainWindow::selectedAddress(QString& address) const
{
    QItemSelectionModel* selection = m_ui->tableview->selectionModel();
    const QModelIndexList rows = selection != nullptr ? selection->selectedRows() : QModelIndexList();
    if (rows.size() != 1)
        return false;
    const QModelIndex source = m_proxy.mapToSource(rows.front());
    if (!source.isValid())
        return false;
    address = m_rows.row(source.row()).IP;
    return true;
}

void MainWindow::openSelected(const QString& scheme)
{
    QString address;
    if (!selectedAddress(address))
        return;
    const QUrl url(scheme + QStringLiteral("://") + address, QUrl::StrictMode);
    // The address comes from the network: it must make the URL's host and
    // nothing else (no path, user, port or query slipped in).
    if (!url.isValid() || url.host().isEmpty() || url.host().compare(address, Qt::CaseInsensitive) != 0 ||
        !url.userInfo().isEmpty() || url.port() != -1 || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return;
    QDesktopServices::openUrl(url);
}

void MainWindow::onLogin() { openSelected(QStringLiteral("http")); }

void MainWindow::onGotoStorage() { openSelected(QStringLiteral("smb")); }

void MainWindow::onRefreash()
{
    m_rows.removeAll();

    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.ClearDeviceList();
    registry.SendSearchDeviceCommand(nullptr);
    searchBeyondLink();
    m_bRememberPending = true;

    m_count = 0;
    m_counter = 0;
    setButtonsEnabled(false);
    m_readinessAlert.rearm();
}

void MainWindow::onTableviewDoubleClicked() {}

void MainWindow::tableViewSortDescriptorsDidChange()
{
    m_ui->tableview->viewport()->update();
    DiagnosticLine("count=11111");
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    windowWillClose();
}

void MainWindow::windowWillClose()
{
    // At once, with status 1; the search library is not stopped first.
    std::fflush(nullptr);
    std::exit(1);
}

void MainWindow::ReflashLanguage(ParseOperation* /*operation*/)
{
    // The table comes from our own operation, not from whoever sent the signal.
    const CaptionTable* table = m_parseOperation ? m_parseOperation->currentParseBatchDic() : nullptr;
    if (table == nullptr)
        return;
    RelabelWindow({m_ui->tableview, m_ui->loginbutton, m_ui->refreshbutton, m_ui->storagebutton,
                   m_ui->deviceListField, m_ui->addressbutton},
                  *table);
}

void MainWindow::copySelectedAddress()
{
    QString address;
    if (selectedAddress(address))
        QGuiApplication::clipboard()->setText(address);
}

QString MainWindow::caption(const char* key, const QString& fallback) const
{
    if (!m_parseOperation || !m_parseOperation->isFinished())
        return fallback;
    const CaptionTable* table = m_parseOperation->currentParseBatchDic();
    if (table == nullptr)
        return fallback;
    auto it = table->find(key);
    if (it == table->end() || !it->second || !it->second->String)
        return fallback;
    return QString::fromStdString(*it->second->String);
}

void MainWindow::onSearchAddress()
{
    const QString title = caption("Search address...", QStringLiteral("Search address..."));
    const QString prompt =
        caption("Search address prompt", QStringLiteral("Address, host name or range (from /16 to /32):"));
    bool accepted = false;
    const QString spec =
        QInputDialog::getText(this, title, prompt, QLineEdit::Normal, QString(), &accepted).trimmed();
    if (!accepted || spec.isEmpty())
        return;
    QString error;
    if (!searchAddress(spec, error))
        QMessageBox::warning(this, title, error);
}

bool MainWindow::searchAddress(const QString& spec, QString& error)
{
    // Names are looked up here, once.
    const nasscout::TargetParse parsed = nasscout::ParseTarget(spec.toStdString());
    if (!parsed.error.empty()) {
        error = QString::fromStdString(parsed.error);
        return false;
    }
    QSettings settings = WindowSettings();
    QStringList kept = settings.value(kAddressesKey).toStringList();
    if (!kept.contains(spec)) {
        kept.append(spec);
        settings.setValue(kAddressesKey, kept);
    }
    m_addressSearch.search(parsed.ranges);
    m_bRememberPending = true;
    return true;
}

QStringList MainWindow::searchAddresses() const
{
    return WindowSettings().value(kAddressesKey).toStringList();
}

void MainWindow::searchBeyondLink()
{
    std::vector<nasscout::AddressRange> targets;
    for (const QString& spec : searchAddresses()) {
        // A name that no longer resolves is skipped this time, not forgotten.
        const nasscout::TargetParse parsed = nasscout::ParseTarget(spec.toStdString());
        if (!parsed.error.empty()) {
            DiagnosticLine(parsed.error);
            continue;
        }
        targets.insert(targets.end(), parsed.ranges.begin(), parsed.ranges.end());
    }
    const std::vector<nasscout::AddressRange> plan = nasscout::UnicastPlan(targets, m_remembered);
    if (!plan.empty())
        m_addressSearch.search(plan);
}

void MainWindow::rememberFound()
{
    if (m_memoryPath.empty())
        return;
    std::vector<deviceinfo> records;
    CDeviceSearchInterface::GetInstance().GetDeviceList(records);
    if (records.empty())
        return;
    std::string warning;
    if (!nasscout::DeviceMemory(m_memoryPath)
             .Remember(nasscout::RememberedFromRecords(records, static_cast<int64_t>(std::time(nullptr))),
                       warning))
        DiagnosticLine(warning);
    else if (!warning.empty())
        DiagnosticLine(warning);
}
