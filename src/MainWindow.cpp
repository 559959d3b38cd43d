#include "MainWindow.h"

#include "DiagnosticLog.h"
#include "PreferredLanguage.h"
#include "Relabel.h"
#include "ResourcePath.h"
#include "ui_MainWindow.h"

#include "DeviceSearchInterface.h"
#include "SearchPreflight.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QShortcut>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {
// Seconds the search runs; the tick after the last one enables the buttons.
constexpr int kSearchTicks = 11;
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
            connect(m_parseOperation.get(), &ParseOperation::reflashLanguage, this, &MainWindow::ReflashLanguage);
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
                   m_ui->deviceListField},
                  *table);
}

void MainWindow::copySelectedAddress()
{
    QString address;
    if (selectedAddress(address))
        QGuiApplication::clipboard()->setText(address);
}
