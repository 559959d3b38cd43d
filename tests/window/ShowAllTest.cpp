// View > Show all network storage: the other makers' devices and the rows of
// the standard protocols join the table while it is checked and leave it
// when it is not, the choice outlives the window, and Log In opens the web
// page a DNS-SD row announced.
#include "WindowHarness.h"

#include "DeviceSource.h"
#include "DeviceWebPage.h"

#include "UrlOpener.h"
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

namespace nasscout::test {
namespace {

const char kNas[] = "10.231.0.20";

class ShowAllTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        EnsureApplication();
        InstallSearchProbe();
        // The DNS-SD source the check starts must find no daemon of the machine's.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent-nasscout-test-bus", 1);
        CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
        registry.ClearDeviceList();
        // As the DNS-SD source puts a NAS it found.
        registry.PutStandardDevice(kSourceDnsSd,
                                   MakeRecord(kNas, "nas4000", "NAS-4000", "", 1, "nas4000.local"),
                                   DeviceWebPage{false, "5000", "/admin/"});
        Start();
    }

    void TearDown() override
    {
        app.reset();
        CDeviceSearchInterface& registry = CDeviceSearchInterface::GetInstance();
        registry.ClearDeviceList();
        char ip[32] = {};
        std::snprintf(ip, sizeof ip, "%s", kNas);
        registry.RemoveStandardDevice(kSourceDnsSd, ip);
        registry.KeepOtherMakers(false);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        QCoreApplication::processEvents();
    }

    void Start()
    {
        app.reset();
        app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
        p = &app->peer;
        p->mytimer().stop();
        // What Log In would open, caught before the opener runs.
        urls.From(p->opener());
        ASSERT_TRUE(WaitUntil([this] { return p->parseOperation()->isFinished(); }));
    }

    QStringList Hosts() const
    {
        QStringList hosts;
        for (const DeviceRow& row : p->device())
            hosts.append(row.HomeHost);
        hosts.sort();
        return hosts;
    }
    const DeviceRow* RowAt(const char* ip) const
    {
        for (const DeviceRow& row : p->device())
            if (row.IP == QLatin1String(ip))
                return &row;
        return nullptr;
    }
    bool RegistryHasDnsSd() const
    {
        std::vector<RegistryRow> rows;
        CDeviceSearchInterface::GetInstance().GetRows(rows);
        for (const RegistryRow& row : rows)
            if (row.sources & kSourceDnsSd)
                return true;
        return false;
    }

    QTemporaryDir settings;
    TestResources resources;
    CaughtUrls urls;
    std::unique_ptr<StartedWindow> app;
    MainWindowTestPeer* p = nullptr;
};

TEST_F(ShowAllTest, CheckShowsEveryNasAndUncheckHidesThem)
{
    EXPECT_FALSE(p->showAllAction()->isChecked());
    EXPECT_TRUE(p->showAllAction()->isCheckable());
    EXPECT_EQ("View", WithoutMnemonic(p->viewMenu()->title()));
    EXPECT_EQ("Show all network storage", p->showAllAction()->text());
    EXPECT_TRUE(app->window.menuBar()->actions().contains(p->viewMenu()->menuAction()));

    Feed({MakeRecord("10.231.0.5", "zorva", "NS-1")});
    ASSERT_TRUE(WaitUntil([&] { return Hosts() == QStringList{"zorva"}; }))
        << Hosts().join(',').toStdString();

    p->showAllAction()->trigger();
    ASSERT_TRUE(p->showAllAction()->isChecked());
    ASSERT_TRUE(WaitUntil([&] {
        return Hosts() == (QStringList{"nas4000", "zorva"});
    })) << Hosts().join(',').toStdString();
    // Other makers are listed from now on.
    Feed({MakeRecord("10.231.0.6", "acme", "AS-1", "ACMESTOR")});
    ASSERT_TRUE(WaitUntil([&] {
        return Hosts() == (QStringList{"acme", "nas4000", "zorva"});
    })) << Hosts().join(',').toStdString();
    // Each row says how it was found.
    ASSERT_NE(nullptr, RowAt(kNas));
    EXPECT_EQ("dns-sd", RowAt(kNas)->foundBy.toStdString());
    EXPECT_EQ("vendor", RowAt("10.231.0.6")->foundBy.toStdString());

    p->showAllAction()->trigger();
    ASSERT_FALSE(p->showAllAction()->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return Hosts() == QStringList{"zorva"}; }))
        << Hosts().join(',').toStdString();
    EXPECT_TRUE(RowAt("10.231.0.5")->foundBy.isEmpty());
    // The source's rows do not stay behind in the registry either.
    EXPECT_FALSE(RegistryHasDnsSd());
}

// Refresh empties the vendor lists; the DNS-SD rows, listed while the daemon
// lists them, are back at once.
TEST_F(ShowAllTest, RefreshKeepsTheDnsSdRows)
{
    p->showAllAction()->trigger();
    Feed({MakeRecord("10.231.0.5", "zorva", "NS-1")});
    ASSERT_TRUE(WaitUntil([&] {
        return Hosts() == (QStringList{"nas4000", "zorva"});
    })) << Hosts().join(',').toStdString();
    app->window.onRefreash();
    ASSERT_TRUE(WaitUntil([&] { return Hosts() == QStringList{"nas4000"}; }))
        << Hosts().join(',').toStdString();
}

TEST_F(ShowAllTest, ChoiceIsRememberedAndLogInOpensTheAnnouncedPage)
{
    p->showAllAction()->trigger();
    Start();
    EXPECT_TRUE(p->showAllAction()->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return RowAt(kNas) != nullptr; })) << Hosts().join(',').toStdString();

    for (int i = 0; i < 12; ++i)
        app->window.getDeviceList();
    p->ui().tableview->clearSelection();
    for (int row = 0; row < p->ui().tableview->model()->rowCount(); ++row)
        if (p->ui().tableview->model()->index(row, 1).data().toString() == QLatin1String(kNas))
            p->ui().tableview->selectRow(row);
    app->window.onLogin();
    ASSERT_EQ(1, urls.urls.size());
    EXPECT_EQ("http://10.231.0.20:5000/admin/", urls.urls[0].toString().toStdString());

    p->showAllAction()->trigger();
    Start();
    EXPECT_FALSE(p->showAllAction()->isChecked());
    EXPECT_EQ(nullptr, RowAt(kNas));
}

} // namespace
} // namespace nasscout::test
