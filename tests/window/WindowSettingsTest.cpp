// What the window keeps between runs, read back by the next run's settings.
#include "WindowHarness.h"

#include "WindowSettings.h"

#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

class WindowSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { table.setModel(&model); }
    QString File() const { return directory.filePath(QStringLiteral("nasscout.conf")); }
    QHeaderView& Header() { return *table.horizontalHeader(); }

    QApplication& application = EnsureApplication(); // before the widgets
    QTemporaryDir directory;
    QStandardItemModel model{0, 3};
    QTableView table;
};

TEST_F(WindowSettingsTest, AddressesAreKeptOnceEachInTheOrderGiven)
{
    {
        WindowSettings settings(File());
        settings.keepSearchAddress(QStringLiteral("10.231.0.9"));
        settings.keepSearchAddress(QStringLiteral("nas.local"));
        settings.keepSearchAddress(QStringLiteral("10.231.0.9"));
    }
    EXPECT_EQ(WindowSettings(File()).searchAddresses(),
              QStringList({QStringLiteral("10.231.0.9"), QStringLiteral("nas.local")}));
}

// Fitted widths depend on what was listed: the next run fits them again.
TEST_F(WindowSettingsTest, FittedColumnWidthsAreNotKept)
{
    Header().resizeSection(0, 211);
    WindowSettings(File()).save(table, Header(), false);

    QTableView next;
    next.setModel(&model);
    EXPECT_FALSE(WindowSettings(File()).restore(next, *next.horizontalHeader()));
    EXPECT_NE(next.columnWidth(0), 211);
}

// The user's widths come back; the sort order does not (registry order at each start).
TEST_F(WindowSettingsTest, TheUsersColumnWidthsComeBackWithoutTheSortOrder)
{
    table.setSortingEnabled(true);
    Header().resizeSection(0, 211);
    Header().setSortIndicator(1, Qt::DescendingOrder);
    WindowSettings(File()).save(table, Header(), true);

    QTableView next;
    next.setModel(&model);
    next.setSortingEnabled(true);
    ASSERT_TRUE(WindowSettings(File()).restore(next, *next.horizontalHeader()));
    EXPECT_EQ(next.columnWidth(0), 211);
    EXPECT_EQ(next.horizontalHeader()->sortIndicatorSection(), -1);
}

} // namespace
} // namespace nasscout::test
