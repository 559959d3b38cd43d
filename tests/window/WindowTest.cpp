/*
 * Drives the real main window through start, countdown, background search, sorting, opening,
 * settings and language files, and checks what a user would see. Device records go in through the
 * registry with Feed, the window picks them up on its own, and the tests wait for the result
 * instead of assuming it is there. Time is simulated: the one-second timer is stopped and each
 * tick is a direct call to getDeviceList. Outgoing searches end up in a probe and opened URLs in a
 * list. The device registry is one shared instance, so whoever feeds it must leave it empty for
 * the next test.
 */
#include "WindowHarness.h"

#include "SearchSession.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

// Starts a window with the English language file before each test. c is the window itself, for
// calling its slots, and p is the peer that reaches its inner parts. Both point into app and are
// invalid as soon as app is reset.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        EnsureApplication();
        probe = &InstallSearchProbe();
        // Leftovers would spoil the tests that count requests exactly, such as 3 after the start
        // and 6 after a refresh.
        probe->requests.clear();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        ::testing::internal::CaptureStderr();
        // Standard error is already being captured here, because the lines checked in startupLog
        // are written while the window starts.
        app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
        // A widget in a window that was not shown reports isVisible() as false, so the checks on
        // the message bar and the placeholder depend on this call.
        app->window.show();
        c = &app->window;
        p = &app->peer;
        // Ticks are driven by the tests; the running timer would add its own.
        EXPECT_TRUE(p->mytimer().isActive());
        EXPECT_EQ(p->mytimer().interval(), 1000);
        EXPECT_FALSE(p->mytimer().isSingleShot());
        p->mytimer().stop();
        // The end of parsing alone is not enough, the captions must have been applied too. "Host
        // Name" with a capital N comes from the language file, while the layout's own caption is
        // "Host name", so the header tells the two apart.
        ASSERT_TRUE(
            WaitUntil([this] { return p->parseOperation()->isFinished() && Header(0) == "Host Name"; }));
        // GoogleTest allows one capture of standard error at a time, so this one has to end before
        // a test body starts its own.
        startupLog = ::testing::internal::GetCapturedStderr();
        urls.From(p->opener());
    }

    void TearDown() override
    {
        // The window goes before the list is cleared, so there is no window left to react to the
        // clearing. Events still queued are then delivered here and not in the next test.
        app.reset();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        QCoreApplication::processEvents();
    }

    QString Header(int section) const
    {
        return p->ui().tableview->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    int Rows() const { return p->ui().tableview->model()->rowCount(); }
    // Rows are counted as the view shows them. After a sort, row 0 is the top row on screen, while
    // p->device()[0] is still the first entry in registry order.
    QVariant Data(int row, int column, int role = Qt::DisplayRole) const
    {
        QAbstractItemModel* model = p->ui().tableview->model();
        return model->data(model->index(row, column), role);
    }
    QString Cell(int row, int column) const { return Data(row, column).toString(); }
    // True when all three buttons are in the given state. ButtonsEnabled(false) is therefore not
    // the opposite of ButtonsEnabled(true): with Refresh enabled and the other two disabled, both
    // return false.
    bool ButtonsEnabled(bool enabled) const
    {
        return p->ui().loginbutton->isEnabled() == enabled && p->ui().refreshbutton->isEnabled() == enabled &&
               p->ui().storagebutton->isEnabled() == enabled;
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            c->getDeviceList();
    }
    // From counter 0 this makes 12 ticks, and after Ticks(2) it makes the 10 that are left. The
    // counter stays at 11 once the countdown is over, so a second call would make one more tick.
    void FinishCountdown() { Ticks(12 - p->counter()); }
    // Feeds the records and waits until the table shows that many rows.
    void FeedAndWait(const std::vector<deviceinfo>& records, int rows)
    {
        // A failed assertion returns from this helper only, and the calling test goes on. An
        // update that leaves the number of rows unchanged gives nothing to wait for here, so such
        // tests wait on a signal or a text instead.
        Feed(records);
        ASSERT_TRUE(WaitUntil([&] { return Rows() == rows; })) << Rows();
    }
    void SelectRows(std::initializer_list<int> rows)
    {
        // Select adds to the current selection, so the old one is cleared first. The Rows flag
        // widens the cell in column 0 to the whole row, which selectedRows() needs in order to
        // report it.
        p->ui().tableview->clearSelection();
        for (int row : rows)
            p->ui().tableview->selectionModel()->select(p->ui().tableview->model()->index(row, 0),
                                                        QItemSelectionModel::Select |
                                                            QItemSelectionModel::Rows);
    }
    // Sends a real mouse click, which a disabled button ignores. Tests that call c->onLogin()
    // directly skip that barrier and reach the slot's own checks.
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Each test has its own directory, so no settings carry over between tests. It lives as long
    // as the fixture, which lets a test start a second window on the same file.
    QTemporaryDir settings;
    TestResources resources;
    SearchProbe* probe = nullptr;
    std::unique_ptr<StartedWindow> app;
    MainWindow* c = nullptr;
    MainWindowTestPeer* p = nullptr;
    std::string startupLog;
    CaughtUrls urls;
};

// The length 8 is needed because the literal contains zero bytes: without it the array would end
// at the first one and hold 2 bytes. With the 140 zeros added, a request is 148 bytes long.
const QByteArray kDefaultRequest = QByteArray("\x0B\x01\x00\x00\xFF\xFF\xFF\xFF", 8) + QByteArray(140, '\0');

TEST_F(WindowTest, StartsWithButtonsDisabledAndTheFirstSearchSentThreeTimes)
{
    ASSERT_TRUE(WaitUntil([this] { return probe->requests.size() >= 1; }));
    EXPECT_EQ(probe->requests.front(), kDefaultRequest);
    // The repeats come from a timer, about 250 ms apart, and then no more.
    ASSERT_TRUE(WaitUntil([this] { return probe->requests.size() >= 3; }));
    // At about 250 ms between repeats, 600 ms has room for two more, so a fourth request would
    // have arrived by the time the size is compared.
    QTest::qWait(600);
    EXPECT_EQ(probe->requests.size(), 3u);
    for (const QByteArray& request : probe->requests.all())
        EXPECT_EQ(request, kDefaultRequest);
    EXPECT_TRUE(ButtonsEnabled(false));
    EXPECT_EQ(p->counter(), 0);
    EXPECT_EQ(p->count(), 0);
    EXPECT_EQ(Rows(), 0);
    // Nothing in any language until the first tick.
    EXPECT_EQ(p->ui().countdownField->text(), "");
    // The library was started: its broadcast and multicast workers joined the table.
    EXPECT_GE(CSearchDeviceClient::m_vSearchDeviceThread.size(), 3u);

    EXPECT_EQ(app->window.palette().color(QPalette::Window), QColor::fromRgbF(0.33f, 0.41f, 0.54f, 1.0f));
    // 0.33 of 255 is 84.15, which reads back as 84 in an 8-bit channel.
    EXPECT_EQ(app->window.palette().color(QPalette::Window).red(), 84);

    // Captions from XML_en.
    EXPECT_EQ(Header(1), "IP Address");
    EXPECT_EQ(Header(2), "Device Type");
    EXPECT_EQ(Caption(p->ui().loginbutton), "Log In");
    EXPECT_EQ(Caption(p->ui().storagebutton), "My Storage");

    for (const char* line : {"application awakeFromNib........\n", "current=en\n", "fileToOpen = "})
        EXPECT_NE(startupLog.find(line), std::string::npos) << line << " in\n" << startupLog;
    EXPECT_NE(startupLog.find("XML_en.xml\n"), std::string::npos) << startupLog;
    // find returns the first position of each text, so this checks that the language is logged
    // before the file chosen for it.
    EXPECT_LT(startupLog.find("current=en"), startupLog.find("fileToOpen = "));
}

TEST_F(WindowTest, TwelveTicksCountDownThenEnableTheButtons)
{
    ::testing::internal::CaptureStderr();
    // Tick 1 shows 10 and tick 11 shows 0, with the buttons still disabled at 0. It takes the
    // twelfth tick to clear the text and enable Refresh.
    for (int tick = 1; tick <= 11; ++tick) {
        c->getDeviceList();
        EXPECT_EQ(p->ui().countdownField->text(), "Searching, seconds left: " + QString::number(11 - tick))
            << tick;
        EXPECT_TRUE(ButtonsEnabled(false)) << tick;
    }
    c->getDeviceList();
    EXPECT_TRUE(p->ui().refreshbutton->isEnabled());
    EXPECT_EQ(p->ui().countdownField->text(), "");
    // A thirteenth tick must not move the counter past 11. It must not add to the log either:
    // thirteen ticks leave eleven size lines.
    c->getDeviceList();
    EXPECT_EQ(p->counter(), 11);
    std::string log = ::testing::internal::GetCapturedStderr();
    int lines = 0;
    for (std::size_t at = log.find("vListDevice.size() = 0\n"); at != std::string::npos;
         at = log.find("vListDevice.size() = 0\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 11);

    // Nothing found: nothing to open, and the table says what to do.
    EXPECT_FALSE(p->ui().loginbutton->isEnabled());
    EXPECT_FALSE(p->ui().storagebutton->isEnabled());
    Click(p->ui().loginbutton);
    EXPECT_TRUE(urls.urls.isEmpty());
    EXPECT_TRUE(p->placeholder()->isVisible());
    EXPECT_EQ(p->placeholder()->text(),
              "No storage devices found. Check that this computer is on the device's "
              "network, then click Refresh.");
    // This namespace has loopback only: the bar under the table names the missing routes.
    ASSERT_TRUE(p->ui().messageBar->isVisible());
    EXPECT_TRUE(p->ui().messageField->text().startsWith("No network route for 255.255.255.255: broadcast"))
        << p->ui().messageField->text().toStdString();
    EXPECT_FALSE(p->ui().copyUrlButton->isVisible());
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr);
}

TEST_F(WindowTest, RecordsAppearAsTheRegistryReportsThemSortedByAddress)
{
    Ticks(2);
    FeedAndWait({MakeRecord("10.231.0.7", "alpha", "NS-1"),
                 MakeRecord("10.231.0.3", "beta", "NS-2", "nebro5"),
                 MakeRecord("10.231.0.9", "gamma", "NS-3", "OTHER")},
                2);
    EXPECT_EQ(p->count(), 2);
    EXPECT_EQ(Cell(0, 0), "beta");
    EXPECT_EQ(Cell(1, 0), "alpha");
    EXPECT_EQ(Cell(1, 1), "10.231.0.7");
    EXPECT_EQ(Cell(1, 2), "NS-1");
    // The registry's order stays underneath.
    ASSERT_EQ(p->device().size(), 2);
    EXPECT_EQ(p->device()[0].IP, "10.231.0.7");
    EXPECT_EQ(p->device()[1].IP, "10.231.0.3");
    EXPECT_EQ(p->device()[1].DeviceType, "NS-2");
    // The countdown goes on as before.
    ::testing::internal::CaptureStderr();
    c->getDeviceList();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("vListDevice.size() = 2\n"), std::string::npos);
}

// Each change is one insert, one update or one removal: the view keeps its
// sort order and its selection, and the model is never reset.
TEST_F(WindowTest, ChangesAreAppliedInPlaceKeepingSortAndSelection)
{
    FeedAndWait({MakeRecord("10.231.0.7", "mango", "NS-1", "ZORVA", 1, "id-m"),
                 MakeRecord("10.231.0.5", "apple", "NS-2", "ZORVA", 1, "id-a"),
                 MakeRecord("10.231.0.13", "zebra", "NS-3", "ZORVA", 1, "id-z")},
                3);
    // By name the rows are apple, mango, zebra, so row 1 is mango. Sorting by name matters for the
    // rest of the test, as the rename and the new device both have to find their place in that
    // order.
    p->ui().tableview->sortByColumn(0, Qt::AscendingOrder);
    SelectRows({1}); // mango
    QAbstractItemModel* model = p->ui().tableview->model();
    // Resets are watched on the model the view reads and the other signals on p->rowModel(), where
    // each change has to arrive as a single row signal.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&p->rowModel(), &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(&p->rowModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&p->rowModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&p->rowModel(), &QAbstractItemModel::dataChanged);

    // A new name for one device, a new device, and a goodbye.
    Feed({MakeRecord("10.231.0.5", "banana", "NS-2", "ZORVA", 1, "id-a")});
    // A rename keeps three rows, so FeedAndWait could not tell when it has arrived. The id "id-a"
    // is the same as before, which makes this an update of apple and not a fourth device.
    ASSERT_TRUE(WaitUntil([&] { return changed.size() == 1; }));
    FeedAndWait({MakeRecord("10.231.0.2", "kiwi", "NS-4", "ZORVA", 1, "id-k")}, 4);
    FeedAndWait({MakeRecord("10.231.0.13", "", "", "ZORVA", 4, "id-z")}, 3);

    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(layouts.size(), 0);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(Cell(0, 0), "banana");
    EXPECT_EQ(Cell(1, 0), "kiwi");
    EXPECT_EQ(Cell(2, 0), "mango");
    // mango has moved from row 1 to row 2, behind banana and kiwi. The selection has to follow the
    // device and not stay at the row number.
    const QModelIndexList selected = p->ui().tableview->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), "mango");
    // The registry's order stays underneath.
    ASSERT_EQ(p->device().size(), 3);
    // In registry order the renamed device keeps its place after mango, and kiwi, added last,
    // moves up to index 2 when zebra leaves.
    EXPECT_EQ(p->device()[0].HomeHost, "mango");
    EXPECT_EQ(p->device()[2].HomeHost, "kiwi");
}

TEST_F(WindowTest, DevicesAfterTheCountdownAreShownAndGoodbyesRemoveThem)
{
    FinishCountdown();
    ASSERT_TRUE(p->placeholder()->isVisible());
    // The countdown is over and no further tick is made, so the row has to appear from the
    // registry's report alone.
    FeedAndWait({MakeRecord("10.231.0.7", "late", "NS-1")}, 1);
    EXPECT_FALSE(p->placeholder()->isVisible());
    EXPECT_FALSE(p->ui().messageBar->isVisible());
    FeedAndWait({MakeRecord("10.231.0.7", "", "", "ZORVA", 4)}, 0);
    EXPECT_TRUE(p->placeholder()->isVisible());
}

TEST_F(WindowTest, TheFirstRowIsSelectedAndOpeningNeedsOneSelectedRow)
{
    FeedAndWait({MakeRecord("10.231.0.7", "alpha", "NS-1"), MakeRecord("10.231.0.8", "beta", "NS-2")}, 2);
    // Nothing is selected while the countdown runs. Its end selects the first row, and that is
    // what enables Log In and My Storage.
    EXPECT_TRUE(p->ui().tableview->selectionModel()->selectedRows().isEmpty());
    FinishCountdown();
    const QModelIndexList selected = p->ui().tableview->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 0);
    EXPECT_TRUE(ButtonsEnabled(true));
    p->ui().tableview->clearSelection();
    EXPECT_FALSE(p->ui().loginbutton->isEnabled());
    EXPECT_FALSE(p->ui().storagebutton->isEnabled());
    EXPECT_TRUE(p->ui().refreshbutton->isEnabled());
    SelectRows({0, 1});
    EXPECT_FALSE(p->ui().loginbutton->isEnabled());
    SelectRows({1});
    EXPECT_TRUE(p->ui().loginbutton->isEnabled());
    EXPECT_TRUE(p->ui().storagebutton->isEnabled());
}

TEST_F(WindowTest, RefreshEmptiesTableAndListAndStartsAgainAtTen)
{
    // Disabled during the countdown: a click does nothing.
    ASSERT_TRUE(WaitUntil([this] { return probe->requests.size() == 3; }));
    Click(p->ui().refreshbutton);
    EXPECT_EQ(probe->requests.size(), 3u);

    FeedAndWait({MakeRecord("10.231.0.7", "alpha", "NS-1"), MakeRecord("10.231.0.8", "beta", "NS-2")}, 2);
    FinishCountdown();
    Click(p->ui().refreshbutton);
    // Checked without a wait: the click itself has to empty the table, the window's list and the
    // registry before it returns.
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(p->device().isEmpty());
    std::vector<deviceinfo> list;
    CDeviceSearchInterface::GetInstance().GetDeviceList(list);
    EXPECT_TRUE(list.empty());
    // Three requests from the first search and three from the refresh make six.
    ASSERT_TRUE(WaitUntil([this] { return probe->requests.size() == 6; }));
    EXPECT_EQ(probe->requests.back(), kDefaultRequest);
    EXPECT_TRUE(ButtonsEnabled(false));
    EXPECT_EQ(p->counter(), 0);
    EXPECT_EQ(p->count(), 0);
    EXPECT_FALSE(p->placeholder()->isVisible());
    EXPECT_FALSE(p->mytimer().isActive()); // stopped by the test, never restarted by Refresh
    EXPECT_FALSE(p->backgroundTimer().isActive());

    c->getDeviceList();
    EXPECT_EQ(p->ui().countdownField->text(), "Searching, seconds left: 10");
    FeedAndWait({MakeRecord("10.231.0.8", "beta", "NS-2")}, 1);
}

// After the countdown the window searches again in the background; a device
// silent for two whole searches is greyed, and its next answer restores it.
TEST_F(WindowTest, SilentDevicesAreGreyedAndComeBackWhenTheyAnswer)
{
    // The interval is given in seconds and the timer runs in milliseconds, so 30 becomes 30000.
    c->setSearchInterval(30);
    FeedAndWait({MakeRecord("10.231.0.7", "alpha", "NS-1"), MakeRecord("10.231.0.8", "beta", "NS-2")}, 2);
    FinishCountdown();
    ASSERT_TRUE(p->backgroundTimer().isActive());
    EXPECT_EQ(p->backgroundTimer().interval(), 30000);
    ASSERT_TRUE(WaitUntil([this] { return probe->requests.size() == 3; }));

    // Each answer after its round has begun on the search thread.
    c->searchInBackground();
    // An answer counts for the round during which it arrives. Feeding before the round has begun
    // would credit beta to the previous one, and beta could be greyed as well.
    ASSERT_TRUE(WaitUntil([this] { return p->search().settled(); }));
    Feed({MakeRecord("10.231.0.8", "beta", "NS-2")});
    c->searchInBackground();
    ASSERT_TRUE(WaitUntil([this] { return p->search().settled(); }));
    Feed({MakeRecord("10.231.0.8", "beta", "NS-2")});
    ASSERT_TRUE(WaitUntil([this] { return probe->requests.size() == 9; })); // three each
    // Two background rounds make 9 requests with the first 3. alpha has missed both, yet it is not
    // grey until the next search starts and looks back at them. An invalid ForegroundRole means
    // the normal text colour.
    EXPECT_FALSE(Data(0, 0, Qt::ForegroundRole).isValid());
    c->searchInBackground(); // alpha missed the last two
    ASSERT_TRUE(Data(0, 0, Qt::ForegroundRole).isValid());
    EXPECT_FALSE(Data(1, 0, Qt::ForegroundRole).isValid());
    // The time depends on the clock, so only its form is compared. The note is in the address
    // column's tooltip here.
    const QString tooltip = Data(0, 1, Qt::ToolTipRole).toString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^not responding since \\d\\d:\\d\\d$")).match(tooltip).hasMatch())
        << tooltip.toStdString();
    EXPECT_EQ(Rows(), 2);

    // An answer that changes nothing shown still brings it back, at the next tick.
    ASSERT_TRUE(WaitUntil([this] { return p->search().settled(); }));
    Feed({MakeRecord("10.231.0.7", "alpha", "NS-1")});
    // The record equals the one already listed, so no row change is reported that could be waited
    // for. The tick is what makes the window look at the answer times again.
    c->getDeviceList();
    EXPECT_FALSE(Data(0, 0, Qt::ForegroundRole).isValid());
    EXPECT_EQ(Data(0, 0, Qt::ToolTipRole).toString(), "alpha");
}

// Starts with three devices and the countdown finished. In registry order the rows are mango at
// .20, apple at .5 and zebra at .13, and the cases rely on these positions.
class OpenDeviceTest : public WindowTest {
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        FeedAndWait({MakeRecord("10.231.0.20", "mango", "NS-1"), MakeRecord("10.231.0.5", "apple", "NS-2"),
                     MakeRecord("10.231.0.13", "zebra", "NS-3")},
                    3);
        FinishCountdown();
        ASSERT_TRUE(ButtonsEnabled(true));
        // The cases below pick rows in registry order: no column sorted, as
        // after a user's reset; the default sort by address has its own case.
        p->ui().tableview->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
};

TEST_F(OpenDeviceTest, LogInAndMyStorageOpenTheSelectedDevice)
{
    SelectRows({1});
    Click(p->ui().loginbutton);
    Click(p->ui().storagebutton);
    ASSERT_EQ(urls.urls.size(), 2);
    // Row 1 is apple. Log In opens its address with http and My Storage with smb.
    EXPECT_EQ(urls.urls[0].toString(), "http://10.231.0.5");
    EXPECT_EQ(urls.urls[1].toString(), "smb://10.231.0.5");
}

TEST_F(OpenDeviceTest, NothingOpensWithoutExactlyOneSelectedRow)
{
    p->ui().tableview->clearSelection();
    // The slots are called directly because the buttons are disabled in this state. They must
    // refuse by themselves with no row selected and with two.
    c->onLogin();
    c->onGotoStorage();
    SelectRows({0, 2});
    c->onLogin();
    c->onGotoStorage();
    EXPECT_TRUE(urls.urls.isEmpty());
}

TEST_F(OpenDeviceTest, AfterSortingTheSelectedRowsDeviceOpens)
{
    ::testing::internal::CaptureStderr();
    QHeaderView* header = p->ui().tableview->horizontalHeader();
    // A click on the host name column's header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("count=11111\n"), std::string::npos) << log;
    // The direction the click gives is read back from the header and not assumed, so the expected
    // top row is apple when ascending and zebra when descending.
    const bool ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
    EXPECT_EQ(Cell(0, 0), ascending ? "apple" : "zebra");
    EXPECT_EQ(p->device()[0].HomeHost, "mango"); // the list keeps registry order

    SelectRows({0});
    Click(p->ui().loginbutton);
    ASSERT_EQ(urls.urls.size(), 1);
    EXPECT_EQ(urls.urls[0].toString(), ascending ? "http://10.231.0.5" : "http://10.231.0.13");
}

TEST_F(OpenDeviceTest, AddressesSortByNumber)
{
    p->ui().tableview->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(Cell(0, 1), "10.231.0.5");
    EXPECT_EQ(Cell(1, 1), "10.231.0.13");
    EXPECT_EQ(Cell(2, 1), "10.231.0.20");
}

TEST_F(OpenDeviceTest, CtrlCAndTheContextMenuCopyTheSelectedAddress)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    SelectRows({2});
    p->ui().tableview->setFocus();
    QTest::keyClick(p->ui().tableview, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.231.0.13");
    // With two rows selected there is no single address to copy, so the clipboard must keep the
    // one from before.
    SelectRows({0, 1});
    QTest::keyClick(p->ui().tableview, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.231.0.13");

    QStringList texts;
    for (QAction* action : p->contextMenu()->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    EXPECT_EQ(texts, QStringList({"Log In", "My Storage", "Copy Address"}));
    SelectRows({1});
    p->copyAddressAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.231.0.5");
    p->storageAction()->trigger();
    ASSERT_EQ(urls.urls.size(), 1);
    EXPECT_EQ(urls.urls[0].toString(), "smb://10.231.0.5");
}

// Ctrl+C was window-wide: text selected in the details line was lost to the
// row's address.
TEST_F(OpenDeviceTest, CtrlCInTheDetailsLineCopiesItsSelectedText)
{
    SelectRows({2});
    QLabel* details = p->ui().detailsField;
    ASSERT_FALSE(details->text().isEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    details->setFocus();
    // Selects the first four characters. The table still has a row selected, so a copy of that
    // row's address would show up as a different clipboard text.
    details->setSelection(0, 4);
    ASSERT_EQ(details->selectedText(), details->text().left(4));
    QTest::keyClick(details, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), details->text().left(4));
}

TEST_F(OpenDeviceTest, DoubleClickAndEnterOpenLogIn)
{
    QHeaderView* header = p->ui().tableview->horizontalHeader();
    QWidget* viewport = p->ui().tableview->viewport();
    // A few pixels inside the cell in column 1 of row 2, which is zebra. The offsets keep the
    // point off the cell's border.
    QPoint cell(header->sectionViewportPosition(1) + 5, p->ui().tableview->rowViewportPosition(2) + 3);
    // A press first, as a person's double click has one.
    QTest::mousePress(viewport, Qt::LeftButton, {}, cell);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell);
    QCoreApplication::processEvents();
    // One URL in all: the single click before the double click must not open anything, and the
    // double click must not open twice.
    ASSERT_EQ(urls.urls.size(), 1);
    EXPECT_EQ(urls.urls[0].toString(), "http://10.231.0.13");
    SelectRows({0});
    p->ui().tableview->setFocus();
    QTest::keyClick(p->ui().tableview, Qt::Key_Return);
    ASSERT_EQ(urls.urls.size(), 2);
    EXPECT_EQ(urls.urls[1].toString(), "http://10.231.0.20");
}

TEST_F(OpenDeviceTest, TheDetailsSayWhatTheRegistryKnows)
{
    // The same address as apple, now with an id, a version and an extra text. It updates row 1 and
    // the row count stays at three, so the wait below is on the details text.
    deviceinfo record = MakeRecord("10.231.0.5", "apple", "NS-2", "ZORVA", 1, "zorva-0005");
    std::snprintf(record.serverVersion, sizeof record.serverVersion, "2.1.0");
    std::snprintf(record.extra, sizeof record.extra, "rack 4");
    Feed({record});
    SelectRows({1});
    ASSERT_TRUE(WaitUntil([this] { return p->ui().detailsField->text().contains("2.1.0"); }));
    EXPECT_EQ(p->ui().detailsField->text(),
              QString::fromUtf8(
                  "Maker: ZORVA  \u00B7  Product: NS-2  \u00B7  Firmware: 2.1.0  \u00B7  Extra: rack 4"
                  "  \u00B7  ID: zorva-0005"));
    p->ui().tableview->clearSelection();
    EXPECT_TRUE(p->ui().detailsField->text().isEmpty());
}

struct OpenerCase {
    const char* name;
    const char* script; // null: no opener at the configured path
    const char* message;
};

// GoogleTest finds this function by its name and the argument's namespace. Without it a failing
// case would be printed as raw bytes instead of its name.
void PrintTo(const OpenerCase& c, std::ostream* out) { *out << c.name; }

// Joins the three listed devices of OpenDeviceTest with a parameter, so each OpenerCase runs with
// a fresh window and list.
class FailedOpenTest : public OpenDeviceTest, public ::testing::WithParamInterface<OpenerCase> {};

// Whatever way the opener fails, the window says so and offers to copy the URL.
TEST_P(FailedOpenTest, AFailedOpenIsToldInTheWindowWithTheUrlToCopy)
{
    QTemporaryDir directory;
    // A null script gives a path inside the new, empty directory, so starting the program itself
    // fails. The other cases start a script that then ends badly.
    p->opener().setProgram(GetParam().script != nullptr
                               ? FakeOpener(directory.path(), QString::fromUtf8(GetParam().script))
                               : directory.filePath(QStringLiteral("missing-opener")));
    // Created before the open, so the bar's first signal is not missed. One failure must show the
    // bar once.
    QSignalSpy shown(&p->messageBar(), &MessageBar::shownChanged);
    SelectRows({1});
    c->onLogin();
    ASSERT_TRUE(WaitUntil([this] { return p->ui().messageBar->isVisible(); }));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(shown.front().front().toBool());
    EXPECT_EQ(p->ui().messageField->text(), QString::fromUtf8(GetParam().message));
    EXPECT_TRUE(p->ui().copyUrlButton->isVisible());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Click(p->ui().copyUrlButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://10.231.0.5");
    // A later open that works takes the message away.
    p->opener().setProgram(QStringLiteral("true"));
    // The program true exits with status 0, which counts as a successful open. The URL list
    // records attempts, so the failed http one is still in it, ahead of this smb one.
    c->onGotoStorage();
    EXPECT_TRUE(WaitUntil([this] { return !p->ui().messageBar->isVisible(); }));
    EXPECT_EQ(urls.urls, (QList<QUrl>{QUrl(QStringLiteral("http://10.231.0.5")),
                                      QUrl(QStringLiteral("smb://10.231.0.5"))}));
}

// The two messages split the cases: status 3 and a missing program mean nothing is set up, while
// status 4 and death by a signal mean the program failed. In the last script $$ is the shell's own
// process id, so it ends without any exit status. The names become part of the test names and may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Openers, FailedOpenTest,
    ::testing::Values(
        // xdg-open's status when no program is set up for the scheme.
        OpenerCase{"NoHandler", "exit 3", "No program is set up to open http://10.231.0.5."},
        OpenerCase{"NoOpener", nullptr, "No program is set up to open http://10.231.0.5."},
        OpenerCase{"ActionFailed", "exit 4", "The program that opens http://10.231.0.5 reported a failure."},
        OpenerCase{"Killed", "kill -KILL $$",
                   "The program that opens http://10.231.0.5 reported a failure."}),
    [](const ::testing::TestParamInfo<OpenerCase>& p) { return p.param.name; });

// The window goes on while the opener runs (it may wait for the browser it
// started); the failure is told when the opener exits.
TEST_F(OpenDeviceTest, TheWindowDoesNotWaitForTheOpener)
{
    QTemporaryDir directory;
    const QString go = directory.filePath(QStringLiteral("go"));
    // The script waits until the file "go" exists and then exits with 3. It gives up after 600
    // rounds of 0.05 s, about 30 s, so it does not run on for ever if the test stops early.
    p->opener().setProgram(FakeOpener(
        directory.path(),
        QStringLiteral("n=0; while [ ! -e '%1' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; exit 3")
            .arg(go)));
    SelectRows({1});
    c->onLogin();
    EXPECT_FALSE(p->ui().messageBar->isVisible());
    // While the opener is still running, the window must react to a new selection and show zebra's
    // details.
    SelectRows({2});
    EXPECT_TRUE(p->ui().detailsField->text().contains("NS-3")) << p->ui().detailsField->text().toStdString();
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitUntil([this] { return p->ui().messageBar->isVisible(); }, 20000));
    // The message names apple's address, the one that was opened, although zebra has been selected
    // since.
    EXPECT_EQ(p->ui().messageField->text(), "No program is set up to open http://10.231.0.5.");
}

TEST_F(WindowTest, AddressThatMakesNoPlainUrlOpensNothing)
{
    // Each address has one thing that a bare host must not have: a path, a user name, a space,
    // nothing at all, a port or a query.
    FeedAndWait({MakeRecord("10.231.0.5/admin", "a", "x"), MakeRecord("user@10.231.0.6", "b", "x"),
                 MakeRecord("10.231.0.7 x", "c", "x"), MakeRecord("", "d", "x"),
                 MakeRecord("10.231.0.8:81", "e", "x"), MakeRecord("10.231.0.9?q", "f", "x")},
                6);
    FinishCountdown();
    for (int row = 0; row < Rows(); ++row) {
        SelectRows({row});
        c->onLogin();
        c->onGotoStorage();
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(urls.urls.isEmpty()) << urls.urls.front().toString().toStdString();
    EXPECT_FALSE(p->ui().messageBar->isVisible());
}

TEST_F(WindowTest, DeviceTextsArePlainAndDecoded)
{
    // C3 A9 is a complete UTF-8 character and is decoded. A lone E9 is not, and appears as the
    // four characters \xE9, which is why the expected literal has a doubled backslash.
    FeedAndWait({MakeRecord("10.231.0.7", "<b>nas</b>", "caf\xC3\xA9"),
                 MakeRecord("10.231.0.8", "caf\xE9", "\xE6\x97\xA5")},
                2);
    EXPECT_EQ(Cell(0, 0), "<b>nas</b>");
    EXPECT_EQ(Cell(0, 2), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(Cell(1, 0),
              QStringLiteral("caf\\xE9")); // a byte that is not UTF-8, as every front end shows it
    EXPECT_EQ(Cell(1, 2), QString::fromUtf8("\xE6\x97\xA5"));
}

// The address column always fits the longest address; a long host name is
// elided in the middle, with the whole name as its tooltip.
TEST_F(WindowTest, ColumnsFitAddressesAndLongNamesElideInTheMiddle)
{
    const QString longName = QStringLiteral("storage-server-in-the-basement1");
    FeedAndWait({MakeRecord("192.168.100.200", longName.toLatin1().constData(), "NS-1")}, 1);
    QTableView* table = p->ui().tableview;
    QCoreApplication::processEvents();
    // The widest plain address is the measure, and not the one listed. The comparison is "at
    // least" because a column also has margins around its text.
    EXPECT_GE(table->columnWidth(1),
              table->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")));
    EXPECT_EQ(table->textElideMode(), Qt::ElideMiddle);
    EXPECT_FALSE(table->wordWrap());
    EXPECT_EQ(Data(0, 0, Qt::ToolTipRole).toString(), longName);
    EXPECT_EQ(Data(0, 1, Qt::ToolTipRole).toString(), "192.168.100.200");
}

// A kept range that takes minutes a pass: each search and each of its repeats
// queued the whole range again, and the queue grew without end.
TEST_F(WindowTest, WideRangePassesDoNotPileUpAcrossSearches)
{
    QString error;
    ASSERT_TRUE(p->searchAddress(QStringLiteral("10.231.0.0/16"), error)) << error.toStdString();
    for (int search = 0; search < 5; ++search) {
        // The slot is called directly, since Refresh is disabled during the countdown that each
        // call starts again. Five searches with two repeats each ask for the /16, 65536 addresses,
        // up to 15 times.
        c->onRefreash();
        QTest::qWait(600); // the repeats' turn
    }
    // The lower bound shows that the range really is queued, and the upper one that later searches
    // add nothing to the queue.
    EXPECT_GE(p->search().passesWaiting(), 2u);
    EXPECT_LE(p->search().passesWaiting(), 3u);
}

TEST_F(WindowTest, SizeAndColumnWidthsAreKeptInTheSettings)
{
    app->window.resize(777, 444);
    p->ui().tableview->horizontalHeader()->resizeSection(0, 211);
    p->saveSettings();
    // The old window has to go first. Assigning directly would build the new one while the old one
    // still existed.
    app.reset();
    app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    app->peer.mytimer().stop();
    EXPECT_EQ(app->window.size(), QSize(777, 444));
    EXPECT_EQ(app->ui().tableview->columnWidth(0), 211);
    // The old pointers led into the window just destroyed, so they are moved to the new one for
    // whatever still uses the fixture.
    c = &app->window;
    p = &app->peer;
}

// Does not build on WindowTest, whose SetUp waits for a caption that only the language file
// supplies.
class NoLanguageFileTest : public ::testing::Test {};

TEST_F(NoLanguageFileTest, KeepsTheLayoutsCaptionsAndShowsTheSecondsAlone)
{
    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources("en", QStringLiteral("/nonexistent-nasscout-resources"));
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    MainWindow* c = &app->window;
    MainWindowTestPeer* p = &app->peer;
    p->mytimer().stop();
    EXPECT_EQ(p->parseOperation(), nullptr);
    c->getDeviceList();
    // Without a language file there is no sentence to put in front of the number, so the first
    // tick shows the bare 10.
    EXPECT_EQ(p->ui().countdownField->text(), "10");
    EXPECT_EQ(Caption(p->ui().loginbutton), "Log In");
    EXPECT_EQ(p->ui().tableview->model()->headerData(0, Qt::Horizontal).toString(), "Host name");
    // The window's own texts stand in for the file's.
    EXPECT_EQ(p->placeholder()->text(),
              "No storage devices found. Check that this computer is on the device's "
              "network, then click Refresh.");
    EXPECT_FALSE(p->ui().loginbutton->accessibleDescription().isEmpty());
}

// A language file of the test's choosing, as the program's XML_en.
std::unique_ptr<StartedWindow> LoadWithLanguageFile(QTemporaryDir& directory, const char* fixture)
{
    EnsureApplication();
    EXPECT_TRUE(QDir(directory.path()).mkpath(QStringLiteral("nasscout")));
    EXPECT_TRUE(QFile::copy(QStringLiteral(NASSCOUT_LANGUAGE_FIXTURES "/") + fixture,
                            directory.filePath(QStringLiteral("nasscout/XML_en.xml"))));
    auto app = std::make_unique<StartedWindow>(directory.filePath(QStringLiteral("nasscout.conf")));
    app->peer.mytimer().stop();
    return app;
}

TEST(WindowLanguage, BrokenOffFileRelabelsNothingButFeedsTheCountdown)
{
    QTemporaryDir directory;
    TestResources resources("en", directory.path());
    auto app = LoadWithLanguageFile(directory, "broken.xml");
    MainWindow* c = &app->window;
    MainWindowTestPeer* p = &app->peer;
    ASSERT_TRUE(WaitUntil([p] { return p->parseOperation()->isFinished(); }));
    // Delivers whatever the parser has queued, so a relabelling that came late would be seen by
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(Caption(p->ui().loginbutton), "Log In"); // the file's "Open page" never applied
    EXPECT_EQ(p->ui().tableview->model()->headerData(0, Qt::Horizontal).toString(), "Host name");
    c->getDeviceList();
    // "Seconds: " was read before the file broke off. The countdown uses what was read, while the
    // captions wait for a complete file.
    EXPECT_EQ(p->ui().countdownField->text(), "Seconds: 10");
}

TEST(WindowLanguage, ShortFileShowsTheAlertThroughTheController)
{
    QTemporaryDir directory;
    TestResources resources("en", directory.path());
    auto app = LoadWithLanguageFile(directory, "four.xml");
    MainWindowTestPeer* p = &app->peer;
    ASSERT_TRUE(WaitUntil([p] { return Caption(p->ui().loginbutton) == "Open page"; }));
    // Counts the boxes instead of stopping at the first, so an alert shown twice fails as well.
    int alerts = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->text() == "aaa")
            ++alerts;
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(p->ui().deviceListField->text(), "Found devices");
}

TEST(WindowLanguage, JapaneseCaptionsComeFromXmlJa)
{
    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources("ja");
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    MainWindow* c = &app->window;
    MainWindowTestPeer* p = &app->peer;
    p->mytimer().stop();
    // The captions may follow a little after the parser finishes, so both are waited for.
    ASSERT_TRUE(WaitUntil(
        [p] { return p->parseOperation()->isFinished() && Caption(p->ui().loginbutton) != "Log In"; }));
    EXPECT_EQ(Caption(p->ui().loginbutton), QString::fromUtf8("ログイン"));
    c->getDeviceList();
    EXPECT_EQ(p->ui().countdownField->text(), QString::fromUtf8("検索中、残り秒数： 10"));
    EXPECT_EQ(p->copyAddressAction()->text(), QString::fromUtf8("アドレスをコピー"));
    // No alert: the file is complete.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr);
}

// The opener's failure and the bar's close button speak the window's language.
TEST(WindowLanguage, AFailedOpenIsToldInJapanese)
{
    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources("ja");
    // There is no fixture here to empty the shared registry, so the test does it before starting
    // and again at its end.
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    MainWindow* c = &app->window;
    MainWindowTestPeer* p = &app->peer;
    p->mytimer().stop();
    app->window.show();
    ASSERT_TRUE(WaitUntil([p] { return p->ui().loginbutton->text() == QString::fromUtf8("ログイン"); }));
    Feed({MakeRecord("10.231.0.7", "alpha", "NS-1")});
    ASSERT_TRUE(WaitUntil([p] { return p->count() == 1; }));
    // Ticks until the window says it is done. The end of the countdown selects the only row, which
    // is why onGotoStorage below needs no selection of its own.
    while (!p->finished())
        c->getDeviceList();
    p->opener().setProgram(FakeOpener(settings.path(), QStringLiteral("exit 3")));
    c->onGotoStorage();
    ASSERT_TRUE(WaitUntil([p] { return p->ui().messageBar->isVisible(); }));
    EXPECT_EQ(p->ui().messageField->text(),
              QString::fromUtf8("smb://10.231.0.7 を開くプログラムが設定されていません。"));
    EXPECT_EQ(p->messageBar().closeButton()->accessibleName(), QString::fromUtf8("メッセージを閉じる"));
    QTest::mouseClick(p->messageBar().closeButton(), Qt::LeftButton);
    EXPECT_FALSE(p->ui().messageBar->isVisible());
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
}

} // namespace
} // namespace nasscout::test
