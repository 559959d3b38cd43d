// Changes that arrive between two turns of the event loop reach the table as
// one model operation per kind, with the same rows as one by one.
#include "WindowHarness.h"

#include "ChangeQueue.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nasscout::test {
namespace {

std::string Address(int n) { return "10.231.0." + std::to_string(n); }

DeviceChange Change(DeviceChangeKind kind, int n, const std::string& host, bool accepted = true)
{
    const std::string ip = Address(n);
    return {kind,
            MakeRecord(ip.c_str(), host.c_str(), "NS-1", "ZORVA", kind == DeviceChangeKind::Removed ? 4 : 1),
            accepted};
}
DeviceChange Add(int n, const std::string& host) { return Change(DeviceChangeKind::Added, n, host); }
DeviceChange Update(int n, const std::string& host) { return Change(DeviceChangeKind::Changed, n, host); }
DeviceChange Remove(int n) { return Change(DeviceChangeKind::Removed, n, ""); }

// A window of its own, without the library: the changes are all it sees.
struct BareWindow {
    QTemporaryDir settings;
    MainWindow window{settings.filePath(QStringLiteral("nasscout.conf"))};
    MainWindowTestPeer peer{window};
    QTableView& table() const { return *peer.ui().tableview; }
    QAbstractItemModel& shown() const { return *table().model(); }
    // The rows as the table shows them, top to bottom: "host@address".
    QStringList shownRows() const
    {
        QStringList rows;
        for (int row = 0; row < shown().rowCount(); ++row)
            rows.append(shown().index(row, 0).data().toString() + "@" +
                        shown().index(row, 1).data().toString());
        return rows;
    }
    QString selectedAddress() const
    {
        const QModelIndexList rows = table().selectionModel()->selectedRows(1);
        return rows.size() == 1 ? rows.front().data().toString() : QString();
    }
    void select(int row)
    {
        table().selectionModel()->select(shown().index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

// The rows in registry order, with what a view cannot see: grey or not.
QStringList RegistryRows(const MainWindowTestPeer& peer)
{
    QStringList rows;
    for (const DeviceRow& row : peer.device())
        rows.append(QString::fromLatin1(row.key) + " " + row.HomeHost +
                    (row.silentSince.isValid() ? " grey" : ""));
    return rows;
}

struct BurstCase {
    const char* name;
    std::vector<DeviceChange> burst;
};

class BurstAsOneByOneTest : public ::testing::TestWithParam<BurstCase> {
  protected:
    void SetUp() override { EnsureApplication(); }
    // Rows 1 to 6, the fourth and fifth grey.
    static void Listed(BareWindow& w)
    {
        for (int n = 1; n <= 6; ++n)
            w.window.applyChange(Add(n, "host" + std::to_string(n)));
        for (int n : {4, 5})
            w.peer.rowModel().setSilentSince(QByteArray::fromStdString(Address(n)),
                                             QDateTime::currentDateTime().addSecs(-90));
    }
};

TEST_P(BurstAsOneByOneTest, LeavesTheRowsThatOneByOneLeaves)
{
    BareWindow oneByOne;
    BareWindow burst;
    Listed(oneByOne);
    Listed(burst);
    for (const DeviceChange& change : GetParam().burst)
        oneByOne.window.applyChange(change);
    burst.window.applyChanges(GetParam().burst);
    EXPECT_EQ(RegistryRows(burst.peer), RegistryRows(oneByOne.peer));
    EXPECT_EQ(burst.shownRows(), oneByOne.shownRows());
    // The key index still finds every row where it is.
    for (int row = 0; row < burst.peer.device().size(); ++row)
        EXPECT_EQ(burst.peer.rowModel().indexOf(burst.peer.device()[row].key), row);
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, BurstAsOneByOneTest,
    ::testing::Values(
        BurstCase{"NewOnly", {Add(20, "n20"), Add(21, "n21"), Add(22, "n22")}},
        BurstCase{"UpdatesOnly", {Update(2, "b"), Update(5, "e"), Update(1, "a")}},
        BurstCase{"UpdateOfAGreyRowBringsItBack", {Update(4, "back")}},
        BurstCase{"ScatteredRemovals", {Remove(2), Remove(5), Remove(6), Remove(1)}},
        BurstCase{"AContiguousRunRemoved", {Remove(3), Remove(4), Remove(5)}},
        BurstCase{"RemoveThenAddOfOneKeyGoesToTheEnd", {Remove(2), Add(2, "again")}},
        BurstCase{"AddThenRemoveOfANewKeyIsNothing", {Add(30, "brief"), Remove(30)}},
        BurstCase{"AddThenUpdateOfANewKey", {Add(30, "first"), Update(30, "second")}},
        BurstCase{"UpdateThenRemove", {Update(3, "late"), Remove(3)}},
        BurstCase{"RemoveAddRemove", {Remove(3), Add(3, "x"), Remove(3)}},
        BurstCase{"NewKeysKeepTheOrderOfTheirLastAdd",
                  {Add(40, "a"), Add(41, "b"), Remove(40), Add(40, "a2"), Add(42, "c")}},
        BurstCase{"UnknownKeyRemovedAndOtherMakersIgnored",
                  {Remove(99), Change(DeviceChangeKind::Added, 50, "other", false), Update(6, "f")}},
        BurstCase{"Mixed",
                  {Add(20, "new"), Update(1, "one"), Remove(2), Remove(5), Add(5, "five"),
                   Update(20, "newer"), Update(6, "six"), Remove(4), Add(21, "more"), Update(5, "five2")}}),
    [](const ::testing::TestParamInfo<BurstCase>& param) { return std::string(param.param.name); });

class BurstTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        EnsureApplication();
        made = std::make_unique<BareWindow>();
        made->window.show();
        for (int n = 1; n <= 30; ++n)
            made->window.applyChange(Add(n, "host" + std::to_string(100 - n)));
        QCoreApplication::processEvents();
    }
    BareWindow& w() const { return *made; }
    std::unique_ptr<BareWindow> made;
};

TEST_F(BurstTest, NewDevicesAreOneInsertForTheModelAndTheProxy)
{
    QSignalSpy inserted(&w().peer.rowModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy shownInserted(&w().shown(), &QAbstractItemModel::rowsInserted);
    QSignalSpy layouts(&w().shown(), &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&w().shown(), &QAbstractItemModel::modelReset);
    std::vector<DeviceChange> burst;
    for (int n = 101; n <= 140; ++n)
        burst.push_back(Add(n, "new" + std::to_string(n)));
    w().window.applyChanges(burst);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.front().at(1).toInt(), 30);
    EXPECT_EQ(inserted.front().at(2).toInt(), 69);
    EXPECT_EQ(shownInserted.size(), 1);
    EXPECT_EQ(layouts.size(), 0);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(w().shown().rowCount(), 70);
}

TEST_F(BurstTest, UpdatesAreOneDataChanged)
{
    QSignalSpy changed(&w().peer.rowModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy shownChanged(&w().shown(), &QAbstractItemModel::dataChanged);
    w().window.applyChanges({Update(3, "c"), Update(17, "q"), Update(9, "i")});
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.front().at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed.front().at(1).value<QModelIndex>().row(), 16);
    EXPECT_EQ(shownChanged.size(), 1);
}

// Sorted by host name with one device selected: a burst of every kind keeps
// the order and the selection, and the proxy re-sorts once.
TEST_F(BurstTest, SortAndSelectionStayThroughAMixedBurst)
{
    w().table().sortByColumn(0, Qt::AscendingOrder);
    w().select(4);
    const QString selected = w().selectedAddress();
    ASSERT_FALSE(selected.isEmpty());
    QSignalSpy layouts(&w().shown(), &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&w().shown(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&w().peer.rowModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&w().peer.rowModel(), &QAbstractItemModel::rowsInserted);
    w().window.applyChanges({Update(2, "aaa"), Update(20, "zzz"), Update(11, "mmm"), Add(60, "bbb"),
                             Add(61, "yyy"), Remove(7), Remove(8), Remove(25)});
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_LE(layouts.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(w().selectedAddress(), selected);
    const QStringList rows = w().shownRows();
    ASSERT_EQ(rows.size(), 29);
    for (int row = 1; row < rows.size(); ++row)
        EXPECT_LE(rows[row - 1].toCaseFolded(), rows[row].toCaseFolded()) << row;
    EXPECT_TRUE(rows.front().startsWith("aaa@"));
    EXPECT_TRUE(rows.back().startsWith("zzz@"));
}

// Records through the registry, as receive threads hand them over, to a
// started window whose ticks are stopped.
class BurstFromRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        EnsureApplication();
        InstallSearchProbe();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        window = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
        window->peer.mytimer().stop();
    }
    void TearDown() override
    {
        window.reset();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        QCoreApplication::processEvents();
    }

    QTemporaryDir settings;
    TestResources resources;
    std::unique_ptr<StartedWindow> window;
};

// What arrives before the event loop turns is one burst.
TEST_F(BurstFromRegistryTest, RecordsBeforeOneTurnOfTheEventLoopAreOneInsert)
{
    StartedWindow& app = *window;
    QSignalSpy inserted(&app.peer.rowModel(), &QAbstractItemModel::rowsInserted);
    std::vector<deviceinfo> records;
    for (int n = 1; n <= 50; ++n) {
        const std::string ip = Address(n);
        records.push_back(MakeRecord(ip.c_str(), ("nas" + std::to_string(n)).c_str(), "NS-1"));
    }
    Feed(records);
    ASSERT_TRUE(WaitUntil([&] { return app.peer.count() == 50; })) << app.peer.count();
    EXPECT_EQ(inserted.size(), 1);
}

// A record every 10 ms made a burst of its own every turn, and each burst
// re-sorted the sorted table and laid the view out again: under a steady
// stream the bursts are now kBurstGapMs apart at least, and nothing is lost.
TEST_F(BurstFromRegistryTest, ARecordEveryTurnWasABurstEveryTurn)
{
    StartedWindow& app = *window;
    app.peer.ui().tableview->sortByColumn(0, Qt::AscendingOrder);
    QSignalSpy inserted(&app.peer.rowModel(), &QAbstractItemModel::rowsInserted);
    constexpr int kRecords = 60;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int n = 1; n <= kRecords; ++n) {
        const std::string ip = Address(n);
        Feed({MakeRecord(ip.c_str(), ("nas" + std::to_string(n)).c_str(), "NS-1")});
        QTest::qWait(10);
    }
    ASSERT_TRUE(WaitUntil([&] { return app.peer.count() == kRecords; })) << app.peer.count();
    // Bounded by the time it took, however slow the machine: one burst at
    // the start, then at most one per gap.
    EXPECT_LE(inserted.size(), elapsed.elapsed() / ChangeQueue::kBurstGapMs + 2);
    EXPECT_LT(inserted.size(), kRecords);
}

// The columns follow what a burst brings: a long host name widens its
// column, a burst of short ones leaves the widths as they are, and once the
// long one has gone the column narrows again.
TEST_F(BurstTest, ColumnsAreFittedToWhatABurstChanged)
{
    w().window.resize(900, 500);
    QCoreApplication::processEvents();
    QHeaderView& header = *w().table().horizontalHeader();
    const int narrow = header.sectionSize(0);
    w().window.applyChanges({Update(5, "a-considerably-longer-host-name"), Add(70, "x")});
    ASSERT_TRUE(WaitUntil([&] { return header.sectionSize(0) > narrow; })) << header.sectionSize(0);
    const int wide = header.sectionSize(0);
    const int address = header.sectionSize(1);

    w().window.applyChanges({Update(6, "b"), Update(7, "c"), Add(71, "y"), Remove(70)});
    QCoreApplication::processEvents();
    EXPECT_EQ(header.sectionSize(0), wide);
    EXPECT_EQ(header.sectionSize(1), address);

    w().window.applyChanges({Remove(5)});
    EXPECT_TRUE(WaitUntil([&] { return header.sectionSize(0) < wide; })) << header.sectionSize(0);
    EXPECT_EQ(header.sectionSize(1), address);
}

// A column the user dragged keeps its width whatever a burst brings.
TEST_F(BurstTest, AColumnTheUserSizedIsLeftAlone)
{
    QHeaderView& header = *w().table().horizontalHeader();
    header.resizeSection(0, 61);
    w().window.applyChanges(
        {Update(5, "a-considerably-longer-host-name"), Add(70, "another-long-host-name-here")});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(header.sectionSize(0), 61);
}

} // namespace
} // namespace nasscout::test
