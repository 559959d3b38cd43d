#include "MainWindow.h"

#include "Captions.h"
#include "DiagnosticLog.h"
#include "PreferredLanguage.h"
#include "ReadinessText.h"
#include "Relabel.h"
#include "ResourcePath.h"
#include "ui_MainWindow.h"

#include "AddressSweep.h"
#include "DeviceSearchInterface.h"
#include "SearchSession.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <QShortcut>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

using Clock = nasscout::SearchSession::Clock;

// Sends per turn of the event loop at most, so the window stays responsive
// when a stall left many due at once.
constexpr std::size_t kSendsPerTurn = 64;

QFontDatabase::WritingSystem WritingSystemFor(const std::string& language)
{
    if (language == "zh-Hans")
        return QFontDatabase::SimplifiedChinese;
    if (language == "zh-Hant")
        return QFontDatabase::TraditionalChinese;
    if (language == "ja")
        return QFontDatabase::Japanese;
    return QFontDatabase::Any;
}

} // namespace

MainWindow::MainWindow(const QString& settingsFile, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    m_settings = settingsFile.isEmpty()
                     ? std::make_unique<QSettings>(QStringLiteral("nasscout"), QStringLiteral("nasscout"))
                     : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    connect(m_ui->addressbutton, &QPushButton::clicked, this, &MainWindow::onSearchAddress);
    auto* address = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    address->setContext(Qt::WindowShortcut);
    connect(address, &QShortcut::activated, this, &MainWindow::onSearchAddress);

    m_proxy.setSourceModel(&m_rows);
    m_proxy.setSortRole(DeviceRowModel::SortRole);
    QTableView* table = m_ui->tableview;
    table->setModel(&m_proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setTextElideMode(Qt::ElideRight);
    // Registry order until the user picks a column.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);

    // The line a table without devices shows, over its empty area.
    m_placeholder = new QLabel(table->viewport());
    m_placeholder->setObjectName(QStringLiteral("placeholderField"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setMargin(12);
    m_placeholder->hide();
    table->viewport()->installEventFilter(this);

    m_loginAction = new QAction(this);
    m_storageAction = new QAction(this);
    m_copyAddressAction = new QAction(this);
    m_copyAddressAction->setShortcut(QKeySequence::Copy);
    m_copyAddressAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_copyAddressAction);
    connect(m_loginAction, &QAction::triggered, this, &MainWindow::onLogin);
    connect(m_storageAction, &QAction::triggered, this, &MainWindow::onGotoStorage);
    connect(m_copyAddressAction, &QAction::triggered, this, &MainWindow::copySelectedAddress);
    m_contextMenu = new QMenu(this);
    m_contextMenu->addAction(m_loginAction);
    m_contextMenu->addAction(m_storageAction);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_copyAddressAction);
    connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_ui->tableview->indexAt(at);
        if (!index.isValid())
            return;
        if (!m_ui->tableview->selectionModel()->isRowSelected(index.row(), {}))
            m_ui->tableview->selectRow(index.row());
        m_contextMenu->popup(m_ui->tableview->viewport()->mapToGlobal(at));
    });

    connect(m_ui->loginbutton, &QPushButton::clicked, this, &MainWindow::onLogin);
    connect(m_ui->storagebutton, &QPushButton::clicked, this, &MainWindow::onGotoStorage);
    connect(m_ui->refreshbutton, &QPushButton::clicked, this, &MainWindow::onRefreash);
    connect(m_ui->copyUrlButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_failedUrl.toString()); });
    connect(table, &QTableView::doubleClicked, this, &MainWindow::onTableviewDoubleClicked);
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), table);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, &MainWindow::onLogin);
    }
    connect(header, &QHeaderView::sortIndicatorChanged, this, &MainWindow::tableViewSortDescriptorsDidChange);
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        // The last section follows the window; the others only move when the user drags them.
        if (!m_fitting && section != DeviceRowModel::ColumnCount - 1)
            m_userSizedColumns = true;
    });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        updateSelectionState();
        updateDetails();
    });
    // After the proxy, which was connected first, has passed them to the view.
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, [this] {
        m_fitTimer.start();
        updatePlaceholder();
    });
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this, [this] {
        updatePlaceholder();
        updateSelectionState();
        updateDetails();
    });
    connect(&m_rows, &QAbstractItemModel::dataChanged, this, [this] {
        m_fitTimer.start();
        updateDetails();
    });
    // Columns are fitted once for a burst of changes, from the rows in view.
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(0);
    connect(&m_fitTimer, &QTimer::timeout, this, &MainWindow::fitColumns);
    table->verticalHeader()->setResizeContentsPrecision(0);

    m_mytimer.setInterval(1000);
    m_mytimer.setSingleShot(false);
    connect(&m_mytimer, &QTimer::timeout, this, &MainWindow::getDeviceList);
    m_sessionTimer.setSingleShot(true);
    m_sessionTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sessionTimer, &QTimer::timeout, this, &MainWindow::pollSession);
    connect(&m_backgroundTimer, &QTimer::timeout, this, &MainWindow::searchInBackground);
    // Changes arrive on receive threads; the table changes on this one.
    connect(this, &MainWindow::changesPending, this, &MainWindow::takeChanges, Qt::QueuedConnection);
    connect(
        &m_targetLookup, &TargetLookup::resolved, this,
        [this](const std::vector<nasscout::AddressRange>& ranges, const std::vector<std::string>& skipped) {
            // A name that no longer resolves is skipped this time, not forgotten.
            for (const std::string& line : skipped)
                DiagnosticLine(line);
            m_session->SetTargets(ranges, Clock::now());
            scheduleSession();
        });
    // One parse per run, on a thread of its own.
    m_parseQueue.setMaxThreadCount(1);

    applyCaptions();
    restoreSettings();
    fitColumns();
}

MainWindow::~MainWindow()
{
    // After this no listener of ours runs; changes already queued die with us.
    if (m_listener != 0)
        CDeviceSearchInterface::GetInstance().RemoveChangeListener(m_listener);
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
    for (nasscout::ReadinessProblem& problem : nasscout::CheckSearchReadinessProblems()) {
        // A port this process holds is the library's own, started by an earlier window.
        if (problem.kind == nasscout::ReadinessProblem::PortInUse && problem.holderKnown &&
            problem.holder.pid == int(getpid()))
            continue;
        DiagnosticLine(problem.line);
        m_readiness.push_back(std::move(problem));
    }

    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    // Runs on receive threads (and ours, for Clear): it only queues.
    m_listener = registry.AddChangeListener([this](const DeviceChange& change) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_changesMutex);
            wake = m_pendingChanges.empty();
            m_pendingChanges.push_back(change);
        }
        // One wake-up for a burst; the queue carries the changes themselves.
        if (wake)
            emit changesPending(QPrivateSignal());
    });
    // Once per process: a later window (tests make several) uses the library
    // as the first one started it; a second start would add workers again.
    static std::once_flag libraryStarted;
    std::call_once(libraryStarted,
                   [&registry] { registry.DeviceSearchDllInit(nullptr, false, nullptr, true); });
    nasscout::SearchHooks hooks = nasscout::LibrarySearchHooks(registry);
    hooks.warn = [](const std::string& line) { DiagnosticLine(line); };
    nasscout::SearchSession::Options options;
    options.rate = nasscout::kDefaultSweepRate;
    options.memoryPath = m_memoryPath;
    // A search started while another's repeats are pending adds its own.
    options.repeats = nasscout::SearchSession::Repeats::Add;
    m_session = std::make_unique<nasscout::SearchSession>(registry, std::move(hooks), std::move(options));
    // Whatever the registry held before we listened.
    std::vector<deviceinfo> present;
    registry.GetDeviceList(present);
    for (const deviceinfo& record : present)
        m_rows.upsert(MakeDeviceRow(record));
    startSearch();

    m_counter = 0;
    setButtonsEnabled(false);
    m_mytimer.start();
}

void MainWindow::startLanguageLoad()
{
    const std::vector<std::string> languages = PreferredLanguages();
    m_language = languages.front();
    DiagnosticLine("current=" + m_language);

    const QString resource = QString::fromStdString(LanguageResourceName(m_language));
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

void MainWindow::startSearch()
{
    const QStringList given = searchAddresses();
    const Clock::time_point now = Clock::now();
    if (given.isEmpty()) {
        m_session->StartRound(now);
    } else {
        // Names are looked up once a round, not again for its repeats.
        m_session->StartRound(now, nasscout::SearchSession::Targets::Follow);
        m_targetLookup.start(given);
    }
    scheduleSession();
}

void MainWindow::pollSession()
{
    m_session->Poll(Clock::now(), kSendsPerTurn);
    scheduleSession();
}

void MainWindow::scheduleSession()
{
    const Clock::time_point due = m_session->NextDue();
    if (due == Clock::time_point::max()) {
        m_sessionTimer.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    m_sessionTimer.start(std::max<int>(0, static_cast<int>(wait.count())));
}

void MainWindow::setButtonsEnabled(bool enabled)
{
    m_ui->refreshbutton->setEnabled(enabled);
    if (enabled) {
        updateSelectionState();
        return;
    }
    m_ui->loginbutton->setEnabled(false);
    m_ui->storagebutton->setEnabled(false);
    m_loginAction->setEnabled(false);
    m_storageAction->setEnabled(false);
}

void MainWindow::updateSelectionState()
{
    const bool one = selectedRow() != nullptr;
    const bool open = one && finished();
    m_ui->loginbutton->setEnabled(open);
    m_ui->storagebutton->setEnabled(open);
    m_loginAction->setEnabled(open);
    m_storageAction->setEnabled(open);
    // Copy address stays enabled: disabled, Ctrl+C would go to the table,
    // which copies a cell of its own choosing.
}

void MainWindow::updatePlaceholder()
{
    const bool empty = m_rows.rowCount() == 0;
    m_placeholder->setVisible(empty && finished());
    if (!empty && m_failedUrl.isEmpty())
        hideMessage();
}

void MainWindow::updateDetails()
{
    const DeviceRow* row = selectedRow();
    if (row == nullptr) {
        m_ui->detailsField->clear();
        return;
    }
    QStringList parts;
    auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts.append(caption(key) + QStringLiteral(": ") + value);
    };
    add("Details Maker", row->factory);
    add("Details Product", row->DeviceType);
    add("Details Firmware", row->serverVersion);
    add("Details Extra", row->extra);
    add("Details ID", row->id);
    m_ui->detailsField->setText(parts.join(QStringLiteral("  \u00B7  ")));
}

void MainWindow::fitColumns()
{
    if (m_userSizedColumns)
        return;
    QTableView* table = m_ui->tableview;
    const QAbstractItemView* view = table; // sizeHintForColumn is public here
    QHeaderView* header = table->horizontalHeader();
    m_fitting = true;
    // The widest address, whatever is listed now; a margin for the cell's padding.
    const int padding = 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 12;
    const int ip =
        std::max({table->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + padding,
                  view->sizeHintForColumn(DeviceRowModel::IPColumn),
                  header->sectionSizeHint(DeviceRowModel::IPColumn)});
    const int type = std::max(view->sizeHintForColumn(DeviceRowModel::DeviceTypeColumn),
                              header->sectionSizeHint(DeviceRowModel::DeviceTypeColumn));
    // The host name takes what the other two leave; a longer one is elided in the middle.
    const int available = std::max(table->viewport()->width(), 300) - ip - type;
    const int host = std::max(header->sectionSizeHint(DeviceRowModel::HomeHostColumn),
                              std::min(view->sizeHintForColumn(DeviceRowModel::HomeHostColumn), available));
    header->resizeSection(DeviceRowModel::HomeHostColumn, host);
    header->resizeSection(DeviceRowModel::IPColumn, ip);
    m_fitting = false;
}

void MainWindow::showMessage(const QString& text, const QUrl& failedUrl)
{
    m_failedUrl = failedUrl;
    m_ui->messageField->setText(text);
    m_ui->copyUrlButton->setVisible(!failedUrl.isEmpty());
    m_ui->messageBar->show();
}

void MainWindow::hideMessage()
{
    m_failedUrl.clear();
    m_ui->messageField->clear();
    m_ui->messageBar->hide();
}

QStringList MainWindow::readinessLines() const
{
    QStringList lines;
    for (const nasscout::ReadinessProblem& problem : m_readiness)
        lines.append(ReadinessLine(problem, captionTable()));
    return lines;
}

QString MainWindow::searchTimeCaption(bool& found) const
{
    found = false;
    if (!m_parseOperation || !m_parseOperation->isFinished())
        return {};
    const FontNode* entry = CaptionEntry(m_parseOperation->currentParseBatchDic(), "Search Time");
    if (entry == nullptr || !entry->String)
        return {};
    found = true;
    return QString::fromStdString(*entry->String);
}

const CaptionTable* MainWindow::captionTable() const
{
    return m_parseOperation ? m_parseOperation->currentParseBatchDic() : nullptr;
}

QString MainWindow::caption(const char* key) const { return CaptionText(captionTable(), key); }

void MainWindow::getDeviceList()
{
    if (m_counter >= kSearchTicks) {
        if (!m_finishedShown) {
            m_finishedShown = true;
            m_session->RememberFound();
            m_ui->countdownField->setText(QString());
            if (m_rows.rowCount() > 0 && m_ui->tableview->selectionModel()->selectedRows().isEmpty())
                m_ui->tableview->selectRow(0);
            setButtonsEnabled(true);
            updatePlaceholder();
            if (m_rows.rowCount() == 0 && !m_readiness.empty())
                showMessage(readinessLines().join(QLatin1Char('\n')));
            if (m_searchInterval > 0) {
                m_backgroundTimer.setInterval(m_searchInterval * 1000);
                m_backgroundTimer.start();
            }
        }
        ungreyAnswered();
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
}

void MainWindow::takeChanges()
{
    std::vector<DeviceChange> changes;
    {
        std::lock_guard<std::mutex> lock(m_changesMutex);
        changes.swap(m_pendingChanges);
    }
    for (const DeviceChange& change : changes)
        applyChange(change);
}

void MainWindow::applyChange(const DeviceChange& change)
{
    if (!change.accepted)
        return;
    DeviceRow row = MakeDeviceRow(change.record);
    if (change.kind == DeviceChangeKind::Removed) {
        m_rows.remove(row.key);
    } else {
        m_rows.upsert(row);
        // A record arrived: the device answers again.
        m_rows.setSilentSince(row.key, {});
    }
}

void MainWindow::searchInBackground()
{
    // The two rounds before the one that starts now are complete.
    const auto steadyNow = std::chrono::steady_clock::now();
    const QDateTime now = QDateTime::currentDateTime();
    for (const SilentDevice& silent : m_session->Silent()) {
        if (!silent.accepted)
            continue;
        const QByteArray key = MakeDeviceRow(silent.record).key;
        const int at = m_rows.indexOf(key);
        if (at < 0 || m_rows.row(at).silentSince.isValid())
            continue;
        const auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow - silent.lastSeen);
        m_rows.setSilentSince(key, now.addMSecs(-ago.count()));
    }
    startSearch();
}

void MainWindow::ungreyAnswered()
{
    bool anyGrey = false;
    for (const DeviceRow& row : m_rows.rows())
        anyGrey = anyGrey || row.silentSince.isValid();
    if (!anyGrey)
        return;
    QSet<QByteArray> silentNow;
    for (const SilentDevice& silent : m_session->SilentThisRound())
        if (silent.accepted)
            silentNow.insert(MakeDeviceRow(silent.record).key);
    QList<QByteArray> answered;
    for (const DeviceRow& row : m_rows.rows())
        if (row.silentSince.isValid() && !silentNow.contains(row.key))
            answered.append(row.key);
    for (const QByteArray& key : answered)
        m_rows.setSilentSince(key, {});
}

const DeviceRow* MainWindow::selectedRow() const
{
    QItemSelectionModel* selection = m_ui->tableview->selectionModel();
    const QModelIndexList rows = selection != nullptr ? selection->selectedRows() : QModelIndexList();
    if (rows.size() != 1)
        return nullptr;
    const QModelIndex source = m_proxy.mapToSource(rows.front());
    return source.isValid() ? &m_rows.row(source.row()) : nullptr;
}

bool MainWindow::selectedAddress(QString& address) const
{
    const DeviceRow* row = selectedRow();
    if (row == nullptr)
        return false;
    address = row->IP;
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
    if (QDesktopServices::openUrl(url)) {
        if (!m_failedUrl.isEmpty())
            hideMessage();
        return;
    }
    // No handler (no xdg-open, or none for the scheme): say so, and offer the URL.
    showMessage(caption("Open Failed").arg(url.toString()), url);
}

void MainWindow::onLogin() { openSelected(QStringLiteral("http")); }

void MainWindow::onGotoStorage() { openSelected(QStringLiteral("smb")); }

void MainWindow::onRefreash()
{
    m_rows.removeAll();
    hideMessage();
    m_backgroundTimer.stop();

    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    startSearch();

    m_counter = 0;
    m_finishedShown = false;
    setButtonsEnabled(false);
    updatePlaceholder();
}

void MainWindow::onTableviewDoubleClicked() { onLogin(); }

void MainWindow::tableViewSortDescriptorsDidChange()
{
    m_ui->tableview->viewport()->update();
    DiagnosticLine("count=11111");
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->tableview->viewport() && event->type() == QEvent::Resize)
        m_placeholder->setGeometry(m_ui->tableview->viewport()->rect());
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    saveSettings();
    windowWillClose();
}

void MainWindow::windowWillClose()
{
    // At once, with status 1; the search library is not stopped first.
    std::fflush(nullptr);
    std::exit(1);
}

void MainWindow::restoreSettings()
{
    const QByteArray geometry = m_settings->value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray columns = m_settings->value(QStringLiteral("window/columns")).toByteArray();
    if (!columns.isEmpty() && m_ui->tableview->horizontalHeader()->restoreState(columns)) {
        m_userSizedColumns = true;
        // Registry order again at each start.
        m_ui->tableview->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

void MainWindow::saveSettings()
{
    m_settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
    // Only widths the user chose; fitted ones are fitted again next time.
    if (m_userSizedColumns)
        m_settings->setValue(QStringLiteral("window/columns"),
                             m_ui->tableview->horizontalHeader()->saveState());
    m_settings->sync();
}

void MainWindow::ReflashLanguage(ParseOperation* /*operation*/)
{
    // The table comes from our own operation, not from whoever sent the signal.
    const CaptionTable* table = captionTable();
    if (table == nullptr)
        return;
    RelabelWindow({m_ui->tableview, m_ui->loginbutton, m_ui->refreshbutton, m_ui->storagebutton,
                   m_ui->deviceListField, m_ui->addressbutton},
                  *table, WritingSystemFor(m_language));
    applyCaptions();
    fitColumns();
}

void MainWindow::applyCaptions()
{
    const CaptionTable* table = captionTable();
    const QFontDatabase::WritingSystem system = WritingSystemFor(m_language);
    // The controls the relabelling does not reach take the fonts of their entries.
    auto font = [&](QWidget* widget, const char* key) {
        if (const FontNode* entry = CaptionEntry(table, key))
            if (std::optional<QFont> chosen = FontForEntry(*entry, system))
                widget->setFont(*chosen);
    };
    m_placeholder->setText(caption("Placeholder"));
    font(m_placeholder, "Placeholder");
    font(m_ui->detailsField, "Details");
    font(m_ui->messageField, "Message");
    // The seconds are read against the caption; both want its glyphs.
    font(m_ui->countdownField, "Search Time");
    m_ui->copyUrlButton->setText(caption("Copy URL"));
    font(m_ui->copyUrlButton, "Copy URL");
    font(m_contextMenu, "Copy address");
    m_rows.setSilentTooltipFormat(caption("Not Responding"));
    m_loginAction->setText(caption("Log In"));
    m_storageAction->setText(caption("My storage"));
    m_copyAddressAction->setText(caption("Copy address"));

    struct Accessible {
        QWidget* widget;
        const char* name;
        const char* description;
    };
    const Accessible accessible[] = {
        {m_ui->tableview, "Device List", "Device List Description"},
        {m_ui->loginbutton, "Log In", "Log In Description"},
        {m_ui->storagebutton, "My storage", "My storage Description"},
        {m_ui->refreshbutton, "Refresh", "Refresh Description"},
        {m_ui->countdownField, "Search Time", "Search Time Description"},
        {m_ui->detailsField, "Details", "Details Description"},
        {m_ui->messageField, "Message", "Message Description"},
        {m_ui->copyUrlButton, "Copy URL", "Copy URL Description"},
        {m_ui->deviceListField, "Device List", "Device List Description"},
    };
    for (const Accessible& entry : accessible) {
        entry.widget->setAccessibleName(caption(entry.name));
        entry.widget->setAccessibleDescription(caption(entry.description));
    }
    // The buttons' tooltips say what the description says.
    for (const Accessible& entry : accessible)
        if (qobject_cast<QPushButton*>(entry.widget) != nullptr)
            entry.widget->setToolTip(caption(entry.description));
    if (m_failedUrl.isEmpty() && m_ui->messageBar->isVisible())
        showMessage(readinessLines().join(QLatin1Char('\n')));
    updateDetails();
}

void MainWindow::copySelectedAddress()
{
    QString address;
    if (selectedAddress(address))
        QGuiApplication::clipboard()->setText(address);
}

void MainWindow::onSearchAddress()
{
    const QString title = caption("Search address...");
    bool accepted = false;
    const QString text = QInputDialog::getText(this, title, caption("Search address prompt"),
                                               QLineEdit::Normal, QString(), &accepted)
                             .trimmed();
    if (!accepted || text.isEmpty())
        return;
    QString error;
    if (!searchAddress(text, error))
        QMessageBox::warning(this, title, error);
}

bool MainWindow::searchAddress(const QString& text, QString& error)
{
    // Names are looked up here, once.
    const nasscout::TargetParse parsed = ParseWhileHandlingEvents(text.toStdString());
    if (!parsed.error.empty()) {
        error = QString::fromStdString(parsed.error);
        return false;
    }
    QStringList kept = searchAddresses();
    if (!kept.contains(text)) {
        kept.append(text);
        m_settings->setValue(QStringLiteral("searchAddresses"), kept);
        m_settings->sync();
    }
    if (m_session) {
        m_session->SearchNow(parsed.ranges, Clock::now());
        scheduleSession();
    }
    return true;
}

QStringList MainWindow::searchAddresses() const
{
    return m_settings->value(QStringLiteral("searchAddresses")).toStringList();
}
