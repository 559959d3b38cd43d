// View > Show all network storage in the simulated LAN: a NAS (device host 1)
// that announces itself both ways, through its real avahi-daemon with a
// Samba-like NAS's static services and through Debian's wsdd; the finder runs
// its own avahi-daemon, the desktop next door (the last host) browses. The
// window is one row for the NAS while the check is on, none while it is off.
// Offscreen; the countdown's ticks are driven by the test.
#include "../window/WindowHarness.h"
#include "DeviceSource.h"
#include "DnsSdLan.h"
#include "LanEnv.h"
#include "WsdLan.h"

#include <QAbstractItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nasscout::test {
namespace {

// Generous: avahi's first announcements and wsdd's Hello, the metadata fetch,
// a shared machine.
const int kListedMs = 40000;
// How long a row that should not come is given to come.
const int kAbsentMs = 8000;
const char kUuid[] = "2f0e0d0c-0b0a-4908-8706-050403020100";
const char kWorkgroup[] = "SAMBAGRP";

const std::vector<std::pair<std::string, std::string>> kNasServices = {
    {"smb", dnssdlan::ServiceXml("_smb._tcp", 445)},
    {"http", dnssdlan::ServiceXml("_http._tcp", 8080, {"path=/nas/"})},
    {"device-info", dnssdlan::ServiceXml("_device-info._tcp", 0, {"model=NAS-4000"})},
};

class StandardNasInWindow : public dnssdlan::DnsSdLanTest {
  protected:
    void SetUp() override
    {
        DnsSdLanTest::SetUp();
        const lan::LanEnv& lan = lan::LanEnv::Get();
        nasAddress = lan.Device(0).address;
        nasName = "nas-" + lan.RunId();
        nas = std::make_unique<dnssdlan::DaemonHost>(lan.Device(0).ns, nasName);
        for (const auto& service : kNasServices)
            nas->PutServiceFile(service.first, service.second);
        nas->ReloadServices();
        wsdd = wsdlan::StartWsdd(lan.Device(0).ns, nasName, kWorkgroup, kUuid);
        // On the LAN before the window looks.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return browser->At("_http._tcp", nasAddress).size() == 1 &&
                       browser->At("_device-info._tcp", nasAddress).size() == 1 &&
                       browser->At("_smb._tcp", nasAddress).size() == 1;
            },
            kListedMs))
            << browser->Output();

        EnsureApplication();
        StartWindow();
    }

    // A window as main() starts one, with the choices the last one left.
    void StartWindow()
    {
        QObject::disconnect(removalWatch);
        app.reset();
        // What the last window found leaves with it, as with its process.
        char ip[32] = {};
        std::snprintf(ip, sizeof ip, "%s", nasAddress.c_str());
        for (const DeviceSources source : {kSourceDnsSd, kSourceWsd})
            CDeviceSearchInterface::GetInstance().RemoveStandardDevice(source, ip);
        app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
        p = &app->peer;
        p->mytimer().stop();
        urls.From(p->opener());
    }

    void TearDown() override
    {
        QObject::disconnect(removalWatch);
        // The window's sources stop before the daemons they talk to.
        app.reset();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    std::vector<DeviceRow> NasRows() const
    {
        std::vector<DeviceRow> rows;
        for (const DeviceRow& row : p->device())
            if (row.IP == QString::fromStdString(nasAddress))
                rows.push_back(row);
        return rows;
    }
    // The NAS's one row says it was found this way.
    bool FoundBy(const QString& names) const
    {
        const std::vector<DeviceRow> rows = NasRows();
        return rows.size() == 1 && rows[0].foundBy == names;
    }
    // Both sources in the row, and every service of the NAS resolved: the
    // DNS-SD source resolves them one by one, its row and web page follow.
    bool Complete() const
    {
        char ip[32] = {};
        std::snprintf(ip, sizeof ip, "%s", nasAddress.c_str());
        return FoundBy(QStringLiteral("dns-sd, wsd")) &&
               NasRows()[0].DeviceType == QLatin1String("NAS-4000") &&
               !CDeviceSearchInterface::GetInstance().WebPageAt(ip).empty();
    }
    std::string Seen() const
    {
        std::string text;
        for (const DeviceRow& row : p->device())
            text += row.IP.toStdString() + " " + row.HomeHost.toStdString() + " " +
                    row.DeviceType.toStdString() + " [" + row.foundBy.toStdString() + "]\n";
        return text + "wsdd:\n" + wsdd.Stderr();
    }

    void EndCountdown()
    {
        while (p->counter() < 11)
            app->window.getDeviceList();
        app->window.getDeviceList();
    }
    // Log In on the NAS's row: the URLs the opener was given for it.
    QList<QUrl> LogIn()
    {
        urls.urls.clear();
        QAbstractItemModel* model = p->ui().tableview->model();
        p->ui().tableview->clearSelection();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 1).data().toString() == QString::fromStdString(nasAddress))
                p->ui().tableview->selectRow(row);
        app->window.onLogin();
        return urls.urls;
    }
    QString Details() const { return p->ui().detailsField->text(); }
    // Counts the times the NAS's row leaves the table from now on.
    void CountRemovals()
    {
        removalWatch =
            QObject::connect(&p->rowModel(), &QAbstractItemModel::rowsAboutToBeRemoved, &urls,
                             [this](const QModelIndex&, int first, int last) {
                                 for (int row = first; row <= last; ++row)
                                     if (p->rowModel().row(row).IP == QString::fromStdString(nasAddress))
                                         ++removals;
                             });
    }

    std::unique_ptr<dnssdlan::DaemonHost> nas;
    lan::Process wsdd;
    std::string nasAddress, nasName;
    QTemporaryDir settings;
    TestResources resources;
    CaughtUrls urls;
    std::unique_ptr<StartedWindow> app;
    MainWindowTestPeer* p = nullptr;
    int removals = 0;
    QMetaObject::Connection removalWatch;
};

TEST_F(StandardNasInWindow, CheckedItIsOneRowOfBothSourcesAndLogInOpensItsPage)
{
    p->showAllAction()->trigger();
    ASSERT_TRUE(p->showAllAction()->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return Complete(); }, kListedMs)) << Seen();
    const DeviceRow row = NasRows()[0];
    EXPECT_EQ(QString::fromStdString(nasName), row.HomeHost);

    EndCountdown();
    const QList<QUrl> opened = LogIn();
    ASSERT_EQ(1, opened.size()) << Seen();
    EXPECT_EQ("http://" + nasAddress + ":8080/nas/", opened[0].toString().toStdString());
    EXPECT_TRUE(Details().contains(QStringLiteral("Found by: dns-sd, wsd"))) << Details().toStdString();

    p->showAllAction()->trigger();
    ASSERT_FALSE(p->showAllAction()->isChecked());
    EXPECT_TRUE(WaitUntil([&] { return NasRows().empty(); }, kListedMs)) << Seen();
    EXPECT_FALSE(Details().contains(QStringLiteral("Found by"))) << Details().toStdString();
    // Nor does it stay behind in the registry.
    std::vector<RegistryRow> kept;
    CDeviceSearchInterface::GetInstance().GetRows(kept);
    for (const RegistryRow& entry : kept)
        EXPECT_NE(nasAddress, std::string(entry.record.ip, strnlen(entry.record.ip, sizeof entry.record.ip)))
            << Seen();
}

// The sources start again, on the same port and daemon, when the check
// comes back and when a window starts with it remembered.
TEST_F(StandardNasInWindow, RecheckedAndAtTheNextStartItIsBack)
{
    p->showAllAction()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Complete(); }, kListedMs)) << Seen();
    p->showAllAction()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return NasRows().empty(); }, kListedMs)) << Seen();
    p->showAllAction()->trigger();
    EXPECT_TRUE(WaitUntil([&] { return Complete(); }, kListedMs)) << Seen();

    StartWindow();
    ASSERT_TRUE(p->showAllAction()->isChecked());
    EXPECT_TRUE(WaitUntil([&] { return Complete(); }, kListedMs)) << Seen();
}

TEST_F(StandardNasInWindow, UncheckedItIsNotListed)
{
    ASSERT_FALSE(p->showAllAction()->isChecked());
    // A search round of the window's own meanwhile.
    app->window.onRefreash();
    EXPECT_FALSE(WaitUntil([&] { return !NasRows().empty(); }, kAbsentMs)) << Seen();
    EndCountdown();
    EXPECT_TRUE(NasRows().empty()) << Seen();
    // Nobody probed for wsdd either: no WS-Discovery ran.
    EXPECT_EQ(0, wsdd.CountStderr("Probe")) << wsdd.Stderr();
}

// wsdd's Bye takes only its own part of the row; the withdrawn DNS-SD
// services take the rest.
TEST_F(StandardNasInWindow, ByeLeavesTheDnsSdRowAndWithdrawnServicesRemoveIt)
{
    p->showAllAction()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Complete(); }, kListedMs)) << Seen();

    CountRemovals();
    wsdd.Signal(SIGTERM);
    EXPECT_EQ(std::optional<int>(0), wsdd.Wait()) << wsdd.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return FoundBy(QStringLiteral("dns-sd")); }, kListedMs)) << Seen();
    EXPECT_EQ(0, removals) << Seen();
    EndCountdown();
    const QList<QUrl> opened = LogIn();
    ASSERT_EQ(1, opened.size()) << Seen();
    EXPECT_EQ("http://" + nasAddress + ":8080/nas/", opened[0].toString().toStdString());
    EXPECT_TRUE(Details().contains(QStringLiteral("Found by: dns-sd"))) << Details().toStdString();
    EXPECT_FALSE(Details().contains(QStringLiteral("dns-sd, wsd"))) << Details().toStdString();

    for (const auto& service : kNasServices)
        nas->RemoveServiceFile(service.first);
    nas->ReloadServices();
    ASSERT_TRUE(WaitUntil([&] { return NasRows().empty(); }, kListedMs)) << Seen();
    EXPECT_EQ(1, removals) << Seen();
    EXPECT_TRUE(Details().isEmpty()) << Details().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return browser->NoneAt(nasAddress); }, kListedMs)) << browser->Output();
}

} // namespace
} // namespace nasscout::test
