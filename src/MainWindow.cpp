#include "MainWindow.h"

#include "AccessibleNames.h"
#include "AddressPrompt.h"
#include "Captions.h"
#include "ColumnFit.h"
#include "DetailsLine.h"
#include "DeviceActions.h"
#include "DiagnosticLog.h"
#include "MessageBar.h"
#include "ReadinessText.h"
#include "Relabel.h"
#include "TablePlaceholder.h"
#include "WindowLanguage.h"
#include "ui_MainWindow.h"

#include "AddressSweep.h"
#include "DeviceSearchInterface.h"
#include "SearchSession.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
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

} // namespace

MainWindow::MainWindow(const QString& settingsFile, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()), m_settings(settingsFile)
{
    m_ui->setupUi(this);
    m_message = std::make_unique<MessageBar>(m_ui->messageBar, m_ui->messageField, m_ui->copyUrlButton);
    m_details = std::make_unique<DetailsLine>(m_ui->detailsField);
    m_addressPrompt = std::make_unique<AddressPrompt>(
        this, m_ui->addressbutton, [this](const char* key) { return caption(key); },
        [this](const QString& text, QString& error) { return searchAddress(text, error); });

    // Before the proxy, which forgets the rows as soon as it hears of them.
    connect(&m_rows, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (m_columns->userSized() || m_proxy.sourceModel() != &m_rows)
                    return;
                const bool all = last - first + 1 >= m_rows.rowCount();
                QModelIndexList leaving;
                for (int row = first; !all && row <= last; ++row)
                    leaving.append(m_proxy.mapFromSource(m_rows.index(row, 0)));
                m_columns->rowsLeaving(leaving, all);
            });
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

    m_placeholder = new TablePlaceholder(table);

    m_actions = std::make_unique<DeviceActions>(this, table);
    connect(m_actions->login(), &QAction::triggered, this, &MainWindow::onLogin);
    connect(m_actions->storage(), &QAction::triggered, this, &MainWindow::onGotoStorage);
    connect(m_actions->copyAddress(), &QAction::triggered, this, &MainWindow::copySelectedAddress);

    connect(m_ui->loginbutton, &QPushButton::clicked, this, &MainWindow::onLogin);
    connect(m_ui->storagebutton, &QPushButton::clicked, this, &MainWindow::onGotoStorage);
    connect(m_ui->refreshbutton, &QPushButton::clicked, this, &MainWindow::onRefreash);
    connect(table, &QTableView::doubleClicked, this, &MainWindow::onTableviewDoubleClicked);
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), table);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, &MainWindow::onLogin);
    }
    connect(header, &QHeaderView::sortIndicatorChanged, this, &MainWindow::tableViewSortDescriptorsDidChange);
    m_columns = std::make_unique<ColumnFit>(table);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        updateSelectionState();
        updateDetails();
    });
    // After the proxy, which was connected first, has passed them to the view.
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this, &MainWindow::updatePlaceholder);
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this, [this] {
        updatePlaceholder();
        updateSelectionState();
        updateDetails();
    });
    connect(&m_rows, &QAbstractItemModel::dataChanged, this, &MainWindow::updateDetails);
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
    connect(&m_language, &WindowLanguage::loaded, this, &MainWindow::ReflashLanguage);
    connect(
        &m_targetLookup, &TargetLookup::resolved, this,
        [this](const std::vector<nasscout::AddressRange>& ranges, const std::vector<std::string>& skipped) {
            // A name that no longer resolves is skipped this time, not forgotten.
            for (const std::string& line : skipped)
                DiagnosticLine(line);
            m_session->SetTargets(ranges, Clock::now());
            scheduleSession();
        });

    applyCaptions();
    restoreSettings();
    m_columns->fit();
}

MainWindow::~MainWindow()
{
    // After this no listener of ours runs; changes already queued die with us.
    if (m_listener != 0)
        CDeviceSearchInterface::GetInstance().RemoveChangeListener(m_listener);
    m_ui->tableview->setModel(nullptr);
}

void MainWindow::awakeFromNib()
{
    m_rows.removeAll();
    m_language.load();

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
    std::vector<RowChange> burst;
    burst.reserve(present.size());
    for (const deviceinfo& record : present)
        burst.push_back({DeviceRowKey(record), MakeDeviceRow(record)});
    applyRows(burst);
    startSearch();

    m_counter = 0;
    setButtonsEnabled(false);
    m_mytimer.start();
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
    m_actions->setOpenEnabled(false);
}

void MainWindow::updateSelectionState()
{
    const bool one = selectedRow() != nullptr;
    const bool open = one && finished();
    m_ui->loginbutton->setEnabled(open);
    m_ui->storagebutton->setEnabled(open);
    m_actions->setOpenEnabled(open);
}

void MainWindow::updatePlaceholder()
{
    const bool empty = m_rows.rowCount() == 0;
    m_placeholder->setVisible(empty && finished());
    if (!empty && !m_message->offersUrl())
        m_message->hideMessage();
}

void MainWindow::updateDetails() { m_details->show(selectedRow(), captionTable()); }

QStringList MainWindow::readinessLines() const
{
    QStringList lines;
    for (const nasscout::ReadinessProblem& problem : m_readiness)
        lines.append(ReadinessLine(problem, captionTable()));
    return lines;
}

const CaptionTable* MainWindow::captionTable() const { return m_language.captions(); }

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
                m_message->showMessage(readinessLines().join(QLatin1Char('\n')));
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
    const QString caption = m_language.searchTimeCaption(found);
    const QString seconds = QString::number(kSearchTicks - m_counter);
    m_ui->countdownField->setText(found ? caption + QLatin1Char(' ') + seconds : seconds);

    DiagnosticLine("vListDevice.size() = " +
                   std::to_string(CDeviceSearchInterface::GetInstance().DeviceCount()));
}

void MainWindow::takeChanges()
{
    std::vector<DeviceChange> changes;
    {
        std::lock_guard<std::mutex> lock(m_changesMutex);
        changes.swap(m_pendingChanges);
    }
    applyChanges(changes);
}

void MainWindow::applyChange(const DeviceChange& change) { applyChanges({change}); }

void MainWindow::applyChanges(const std::vector<DeviceChange>& changes)
{
    std::vector<RowChange> burst;
    burst.reserve(changes.size());
    for (const DeviceChange& change : changes) {
        if (!change.accepted)
            continue;
        // A goodbye needs only the key; a record arrived: the device answers again.
        if (change.kind == DeviceChangeKind::Removed)
            burst.push_back({DeviceRowKey(change.record), std::nullopt});
        else
            burst.push_back({DeviceRowKey(change.record), MakeDeviceRow(change.record)});
    }
    if (!burst.empty())
        applyRows(burst);
}

void MainWindow::applyRows(const std::vector<RowChange>& burst)
{
    const QList<int> touched = m_rows.apply(burst);
    // Measured as the table shows them (a benchmark may detach the proxy).
    if (m_columns->userSized() || m_proxy.sourceModel() != &m_rows)
        return;
    QModelIndexList shown;
    shown.reserve(touched.size());
    for (int row : touched)
        shown.append(m_proxy.mapFromSource(m_rows.index(row, 0)));
    m_columns->measure(shown);
}

void MainWindow::searchInBackground()
{
    // The two rounds before the one that starts now are complete.
    const auto steadyNow = std::chrono::steady_clock::now();
    const QDateTime now = QDateTime::currentDateTime();
    for (const SilentDevice& silent : m_session->Silent()) {
        if (!silent.accepted)
            continue;
        const QByteArray key = DeviceRowKey(silent.record);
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
            silentNow.insert(DeviceRowKey(silent.record));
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
        if (m_message->offersUrl())
            m_message->hideMessage();
        return;
    }
    // No handler (no xdg-open, or none for the scheme): say so, and offer the URL.
    m_message->showMessage(caption("Open Failed").arg(url.toString()), url);
}

void MainWindow::onLogin() { openSelected(QStringLiteral("http")); }

void MainWindow::onGotoStorage() { openSelected(QStringLiteral("smb")); }

void MainWindow::onRefreash()
{
    m_rows.removeAll();
    m_message->hideMessage();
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
    if (m_settings.restore(*this, *m_ui->tableview->horizontalHeader()))
        m_columns->setUserSized();
}

void MainWindow::saveSettings()
{
    m_settings.save(*this, *m_ui->tableview->horizontalHeader(), m_columns->userSized());
}

void MainWindow::ReflashLanguage(ParseOperation* /*operation*/)
{
    // The table comes from our own operation, not from whoever sent the signal.
    const CaptionTable* table = captionTable();
    if (table == nullptr)
        return;
    RelabelWindow({m_ui->tableview, m_ui->loginbutton, m_ui->refreshbutton, m_ui->storagebutton,
                   m_ui->deviceListField, m_ui->addressbutton},
                  *table, m_language.writingSystem());
    applyCaptions();
    m_columns->fit();
}

void MainWindow::applyCaptions()
{
    const CaptionTable* table = captionTable();
    const QFontDatabase::WritingSystem system = m_language.writingSystem();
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
    font(m_actions->menu(), "Copy address");
    m_rows.setSilentTooltipFormat(caption("Not Responding"));
    m_actions->login()->setText(caption("Log In"));
    m_actions->storage()->setText(caption("My storage"));
    m_actions->copyAddress()->setText(caption("Copy address"));
    ApplyAccessibleNames(*m_ui, table);
    if (!m_message->offersUrl() && m_message->isVisible())
        m_message->showMessage(readinessLines().join(QLatin1Char('\n')));
    updateDetails();
}

void MainWindow::copySelectedAddress()
{
    QString address;
    if (selectedAddress(address))
        QGuiApplication::clipboard()->setText(address);
}

bool MainWindow::searchAddress(const QString& text, QString& error)
{
    // Names are looked up here, once.
    const nasscout::TargetParse parsed = ParseWhileHandlingEvents(text.toStdString());
    if (!parsed.error.empty()) {
        error = QString::fromStdString(parsed.error);
        return false;
    }
    m_settings.keepSearchAddress(text);
    if (m_session) {
        m_session->SearchNow(parsed.ranges, Clock::now());
        scheduleSession();
    }
    return true;
}

QStringList MainWindow::searchAddresses() const { return m_settings.searchAddresses(); }
