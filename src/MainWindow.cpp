/*
 * Connects the device table and the buttons to the searches that fill them. Registry changes
 * arrive through a queue, are turned into row changes, enter the row model and reach the table
 * through a sorting proxy. A one-second timer drives the countdown; at its end the open buttons
 * become usable and a second timer may repeat the search in the background. The finished flag,
 * shared by these steps, decides whether a device can be opened and whether an empty table says
 * so. Construction only builds and connects; awakeFromNib must follow to start listening and
 * searching.
 */
#include "MainWindow.h"

#include "AccessibleNames.h"
#include "AddressErrorText.h"
#include "AddressPrompt.h"
#include "Captions.h"
#include "ChangeQueue.h"
#include "ColumnFit.h"
#include "DetailsLine.h"
#include "DeviceActions.h"
#include "DiagnosticLog.h"
#include "FocusRing.h"
#include "MessageBar.h"
#include "Mnemonics.h"
#include "Relabel.h"
#include "StandardSources.h"
#include "StatusLine.h"
#include "TablePlaceholder.h"
#include "ViewMenu.h"
#include "WebPageUrl.h"
#include "WindowIcon.h"
#include "WindowLanguage.h"
#include "WindowLayout.h"
#include "WindowMenus.h"
#include "WindowSearch.h"
#include "WindowShortcuts.h"
#include "ui_MainWindow.h"

#include "DeviceSearchInterface.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <cstdio>
#include <cstdlib>
#include <cstring>

MainWindow::MainWindow(const QString& settingsFile, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()), m_settings(settingsFile),
      m_search(std::make_unique<WindowSearch>(m_rows)),
      m_sources(std::make_unique<StandardSources>(CDeviceSearchInterface::GetInstance())),
      m_changes(std::make_unique<ChangeQueue>())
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
                // m_columns is still null when this is connected, so no row may leave m_rows until
                // the constructor has created it further down.
                if (m_columns->userSized() || m_proxy.sourceModel() != &m_rows)
                    return;
                // last is inclusive: removing rows 0 to 4 of 5 gives 5 >= 5, so all is true and
                // the loop does not map the rows one by one.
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
    // By address, as the terminal front end lists them, until the user picks a column.
    header->setSortIndicator(DeviceRowModel::IPColumn, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's current indicator, which is why the
    // indicator is set first.
    table->setSortingEnabled(true);

    m_placeholder = new TablePlaceholder(table);

    m_actions = std::make_unique<DeviceActions>(this, table);
    connect(m_actions->login(), &QAction::triggered, this, &MainWindow::onLogin);
    connect(m_actions->storage(), &QAction::triggered, this, &MainWindow::onGotoStorage);
    connect(m_actions->copyAddress(), &QAction::triggered, this, &MainWindow::copySelectedAddress);
    // A message without a URL, such as the readiness lines, stays when a page opens; only one that
    // offers a URL is cleared.
    connect(&m_actions->opener(), &UrlOpener::opened, this, [this] {
        if (m_message->offersUrl())
            m_message->hideMessage();
    });
    connect(&m_actions->opener(), &UrlOpener::failed, this, [this](const QUrl& url, UrlOpener::Failure why) {
        const char* key = why == UrlOpener::NoHandler ? "Open Failed" : "Open Error";
        m_message->showMessage(caption(key).arg(url.toString()), url);
    });

    m_showAll = m_settings.showAllStorage();
    m_view = std::make_unique<ViewMenu>(this, m_showAll);
    connect(m_view.get(), &ViewMenu::showAllChanged, this, &MainWindow::setShowAll);

    connect(m_ui->loginbutton, &QPushButton::clicked, this, &MainWindow::onLogin);
    connect(m_ui->storagebutton, &QPushButton::clicked, this, &MainWindow::onGotoStorage);
    connect(m_ui->refreshbutton, &QPushButton::clicked, this, &MainWindow::onRefreash);
    connect(table, &QTableView::doubleClicked, this, &MainWindow::onTableviewDoubleClicked);
    // Return and the keypad's Enter are different keys to Qt. The widget context limits both to
    // the table having the focus itself, so they do not act while a button has it.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), table);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, &MainWindow::onLogin);
    }
    connect(header, &QHeaderView::sortIndicatorChanged, this, &MainWindow::tableViewSortDescriptorsDidChange);
    m_columns = std::make_unique<ColumnFit>(table);
    // setModel gives the view a new selection model, so this connection must come after it and
    // would have to be made again if the model were replaced.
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
    // With precision 0 only the visible rows count when the header sizes to contents, not a larger
    // sample of the table.
    table->verticalHeader()->setResizeContentsPrecision(0);

    m_mytimer.setInterval(1000);
    m_mytimer.setSingleShot(false);
    connect(&m_mytimer, &QTimer::timeout, this, &MainWindow::getDeviceList);
    connect(&m_backgroundTimer, &QTimer::timeout, this, &MainWindow::searchInBackground);
    connect(m_changes.get(), &ChangeQueue::arrived, this, &MainWindow::applyChanges);
    connect(&m_language, &WindowLanguage::loaded, this, &MainWindow::ReflashLanguage);

    m_status = std::make_unique<StatusLine>(*statusBar(), m_proxy);
    m_menus = std::make_unique<WindowMenus>(
        *this, m_settings, [this](const char* key) { return caption(key); },
        [this](const QString& line) { m_status->tell(line); });
    AddWindowShortcuts(*this, *m_ui->refreshbutton);
    ApplyFocusRing(*this, {m_ui->addressbutton, m_ui->loginbutton, m_ui->storagebutton, m_ui->refreshbutton,
                           m_ui->copyUrlButton, table});
    setWindowIcon(ApplicationIcon());

    applyCaptions();
    restoreSettings();
    m_columns->fit();
}

MainWindow::~MainWindow()
{
    // After this no listener of ours runs; changes already queued die with us.
    m_changes.reset();
    m_sources.reset();
    // The table is a child widget, deleted by the base class after the members are gone. It has to
    // let go of m_proxy here, while that model still exists.
    m_ui->tableview->setModel(nullptr);
}

void MainWindow::awakeFromNib()
{
    m_rows.removeAll();
    m_menus->useRememberedLanguage();
    m_language.load();

    // Before the library takes the ports; the user hears of it if the search then finds nothing.
    m_readiness.check();

    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.KeepOtherMakers(m_showAll);
    // Listening begins before the registry is read below. A device that appears in between may
    // arrive both ways, but in the other order it could be missed.
    m_changes->listen(registry);
    m_search->open(registry, m_memoryPath);
    // Whatever the registry held before we listened.
    applyRows(ChangeQueue::present(registry, m_showAll));
    m_sources->run(m_showAll);
    startSearch();

    m_counter = 0;
    m_status->setCountingDown(true);
    setButtonsEnabled(false);
    m_mytimer.start();
}

void MainWindow::startSearch()
{
    // The addresses are read from the settings for each round, so one added since the last round
    // is included without further steps.
    m_search->startRound(searchAddresses());
    m_sources->newRound();
    m_status->roundStarted();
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

// Opening needs exactly one selected row and a finished countdown. Copying the address does not
// wait for the countdown: copySelectedAddress asks only for the row.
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
    // Once a device is listed, the readiness lines no longer apply and are hidden. A failure that
    // offers its URL stays, so that the user can still copy it.
    if (!empty && !m_message->offersUrl())
        m_message->hideMessage();
}

void MainWindow::updateDetails() { m_details->show(selectedRow(), captionTable()); }

QStringList MainWindow::readinessLines() const { return m_readiness.lines(captionTable()); }

const CaptionTable* MainWindow::captionTable() const { return m_language.captions(); }

QString MainWindow::caption(const char* key) const { return CaptionText(captionTable(), key); }

void MainWindow::getDeviceList()
{
    if (m_counter >= kSearchTicks) {
        if (!m_finishedShown) {
            // The timer goes on ticking after the countdown, and this flag makes the closing steps
            // run once. It is set first because setButtonsEnabled and updatePlaceholder read it
            // through finished(); set later, it would leave the open buttons disabled and the
            // empty-table text hidden.
            m_finishedShown = true;
            m_status->setCountingDown(false);
            m_search->rememberFound();
            m_ui->countdownField->setText(QString());
            // Row 0 is the top row as sorted, so Log In has a target at once. A selection the user
            // has already made is left alone.
            if (m_rows.rowCount() > 0 && m_ui->tableview->selectionModel()->selectedRows().isEmpty())
                m_ui->tableview->selectRow(0);
            setButtonsEnabled(true);
            updatePlaceholder();
            if (m_rows.rowCount() == 0 && !m_readiness.empty())
                m_message->showMessage(readinessLines().join(QLatin1Char('\n')));
            // The interval is in seconds and the timer takes milliseconds: the default 30 becomes
            // 30000. With 0 the timer is not started.
            if (m_searchInterval > 0) {
                m_backgroundTimer.setInterval(m_searchInterval * 1000);
                m_backgroundTimer.start();
            }
        }
        m_search->ungreyAnswered();
        return;
    }
    ++m_counter;

    bool found = false;
    const QString caption = m_language.searchTimeCaption(found);
    // With kSearchTicks at 11 the first tick shows 10 and the eleventh shows 0; the twelfth takes
    // the finishing branch above.
    const QString seconds = QString::number(kSearchTicks - m_counter);
    m_ui->countdownField->setText(found ? caption + QLatin1Char(' ') + seconds : seconds);

    DiagnosticLine("vListDevice.size() = " +
                   std::to_string(CDeviceSearchInterface::GetInstance().DeviceCount()));
}

void MainWindow::applyChange(const DeviceChange& change) { applyChanges({change}); }

void MainWindow::applyChanges(const std::vector<DeviceChange>& changes)
{
    const std::vector<RowChange> burst = ChangeQueue::rowChanges(changes, m_showAll);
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
    // touched holds row numbers of m_rows, while the columns are measured through the view, whose
    // order differs once sorted. Each row is therefore mapped to its proxy index.
    for (int row : touched)
        shown.append(m_proxy.mapFromSource(m_rows.index(row, 0)));
    m_columns->measure(shown);
}

void MainWindow::searchInBackground()
{
    m_search->greySilent();
    startSearch();
}

void MainWindow::setShowAll(bool on)
{
    // If the menu answers a changed tick with showAllChanged, that nested call does the whole
    // switch, and this one then finds on equal to m_showAll and returns. The comparison below
    // keeps the work from being done twice.
    m_view->showAll()->setChecked(on);
    if (on == m_showAll)
        return;
    m_showAll = on;
    m_settings.setShowAllStorage(on);
    if (!m_search->opened())
        return; // awakeFromNib starts what it needs
    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.KeepOtherMakers(on);
    m_sources->run(on);
    // The rows as the registry holds them now; changes still queued follow.
    m_rows.removeAll();
    applyRows(ChangeQueue::present(registry, on));
    updatePlaceholder();
    updateSelectionState();
    updateDetails();
    // The other makers' devices were not kept so far: ask them again.
    if (on)
        startSearch();
}

// The pointer leads into m_rows, so use it before the rows change and do not keep it. Two or more
// selected rows give null, just as none does.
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
    QUrl url;
    if (scheme == QLatin1String("http")) {
        // Log In: the web page the device announced, when it passes the checks.
        char ip[32] = {};
        // The buffer starts zeroed and at most 31 characters are copied, so ip stays terminated.
        // The temporary byte array lives until the end of this statement, long enough for the
        // copy.
        std::strncpy(ip, address.toLatin1().constData(), sizeof ip - 1);
        url = WebPageUrl(address, CDeviceSearchInterface::GetInstance().WebPageAt(ip));
    } else {
        url = DeviceActions::url(scheme, address);
    }
    if (!url.isValid())
        return;
    // A failure is told in the message bar, with the URL to copy.
    m_actions->opener().open(url);
}

void MainWindow::onLogin() { openSelected(QStringLiteral("http")); }

void MainWindow::onGotoStorage() { openSelected(QStringLiteral("smb")); }

void MainWindow::onRefreash()
{
    m_rows.removeAll();
    m_message->hideMessage();
    // Stopped so that no background round greys rows or searches during the new countdown; the end
    // of that countdown starts it again.
    m_backgroundTimer.stop();

    CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
    registry.ClearDeviceList();
    // The DNS-SD rows stay while the daemon lists them: they come back at once.
    if (m_showAll)
        applyRows(ChangeQueue::present(registry, true));
    startSearch();

    m_counter = 0;
    m_finishedShown = false;
    m_status->setCountingDown(true);
    setButtonsEnabled(false);
    // The rows went while finished() was still true, which may have brought up the empty-table
    // text. With the flag now cleared, this hides it until the countdown ends.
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
    // The settings must be saved first, because windowWillClose does not return.
    saveSettings();
    windowWillClose();
}

void MainWindow::windowWillClose()
{
    // At once, with status 1; the search library is not stopped first, only
    // the window's search thread, within its bound.
    m_search->stop();
    std::fflush(nullptr);
    // exit does not unwind the stack: a window held in a local variable is not destroyed, so work
    // needed at closing cannot be left to the destructor.
    std::exit(1);
}

void MainWindow::restoreSettings()
{
    if (m_settings.restore(*this, *m_ui->tableview->horizontalHeader()))
        m_columns->setUserSized();
    // Set after the restore, so the window starts sorted by address whatever the restored header
    // held.
    m_ui->tableview->horizontalHeader()->setSortIndicator(DeviceRowModel::IPColumn, Qt::AscendingOrder);
    // A size saved on a larger screen, or scaled past this one, keeps the buttons in reach.
    ClampToAvailableScreen(*this);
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

// Runs in the constructor, before the language load has started, and again after a load. What is
// called here must therefore cope with a null table.
void MainWindow::applyCaptions()
{
    const CaptionTable* table = captionTable();
    const QFontDatabase::WritingSystem system = m_language.writingSystem();
    // The controls the relabelling does not reach take the fonts of their entries.
    auto font = [&](QWidget* widget, const char* key) {
        // A widget keeps its present font when the table has no entry for the key or no font can
        // be chosen for it.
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
    m_message->setCloseText(caption("Close Message"));
    font(m_ui->copyUrlButton, "Copy URL");
    font(m_actions->menu(), "Copy address");
    m_rows.setSilentTooltipFormat(caption("Not Responding"));
    m_actions->login()->setText(caption("Log In"));
    m_actions->storage()->setText(caption("My storage"));
    m_actions->copyAddress()->setText(caption("Copy address"));
    m_view->setCaptions(caption("View"), caption("Show all network storage"));
    font(m_view->menu(), "Show all network storage");
    ApplyAccessibleNames(*m_ui, table);
    setWindowTitle(caption("Window Title"));
    font(m_status->label(), "Status Devices");
    m_status->setCaptions(caption("Status Devices"), caption("Status Searching"), LanguageLocale(system));
    const bool latin = system == QFontDatabase::Any;
    m_menus->applyCaptions(latin);
    // The menu titles and the buttons share Alt: one set of letters.
    ApplyMnemonics(menuBar()->actions(),
                   {m_ui->loginbutton, m_ui->storagebutton, m_ui->refreshbutton, m_ui->addressbutton,
                    m_ui->copyUrlButton},
                   latin);
    // The widest countdown from the start, so the button row never widens the window.
    bool found = false;
    const QString searchTime = m_language.searchTimeCaption(found);
    // 10 is the largest number the countdown shows, kSearchTicks - 1, so a change to that constant
    // needs a change here. The text now in the field is passed as well, as it may be the wider
    // one.
    ReserveWidestText(
        *m_ui->countdownField,
        {found ? searchTime + QStringLiteral(" 10") : QStringLiteral("10"), m_ui->countdownField->text()},
        *this);
    // A visible message without a URL is taken to be the readiness lines and is written again in
    // the new language. Any other text shown without a URL would be replaced here too.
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
    // Text that does not parse leaves the settings and the running search untouched. Accepted text
    // is stored as typed, not as parsed ranges, so later rounds start from the text again.
    if (!parsed.error.empty()) {
        error = AddressErrorText(parsed, text, captionTable());
        return false;
    }
    m_settings.keepSearchAddress(text);
    m_search->searchNow(parsed.ranges);
    return true;
}

const WindowSearch& MainWindow::search() const { return *m_search; }

QStringList MainWindow::searchAddresses() const { return m_settings.searchAddresses(); }
