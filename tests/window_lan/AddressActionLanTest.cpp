// The window's "Search address..." action in the routed simulated LAN: a NAS
// behind the router, which the window's own searches never reach, is found
// through the address typed into the dialog; the address is kept and searched
// again at Refresh, and the device is remembered for the next start.
// Offscreen; the ticks are driven by the test.
#include "../window/WindowHarness.h"
#include "LanEnv.h"
#include "RememberedDevices.h"
#include "SearchSession.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace nasscout::test {
namespace {

// In the registry; the window's rows follow it through its change events.
bool Found(const QString& address)
{
    std::vector<deviceinfo> list;
    CDeviceSearchInterface::GetInstance().GetDeviceList(list);
    for (const deviceinfo& record : list)
        if (QString::fromLatin1(record.ip, int(strnlen(record.ip, sizeof record.ip))) == address)
            return true;
    return false;
}

bool InRows(MainWindowTestPeer peer, const QString& address)
{
    for (const DeviceRow& row : peer.device())
        if (row.IP == address)
            return true;
    return false;
}

void EndCountdown(MainWindow& window)
{
    const MainWindowTestPeer peer(window);
    while (peer.counter() < 11)
        window.getDeviceList();
    window.getDeviceList();
}

TEST(WindowAddressActionInLan, FindsTheFarDeviceKeepsTheAddressAndRemembersIt)
{
    const lan::LanEnv& lan = lan::LanEnv::Get();
    ASSERT_TRUE(lan.HasFarLink());
    const std::string memory = lan.WorkDir() + "/window-devices.json";
    lan::Process far = lan::SpawnSimulator(
        lan.FarDevice(0).ns,
        {"--device", "id=far-0001,host=far-nas,maker=ZORVA,product=NS-200", "--no-delay"}, "far");
    const QString farAddress = QString::fromStdString(lan.FarDevice(0).address);

    EnsureApplication();
    TestResources resources;
    auto app =
        std::make_unique<StartedWindow>(QString::fromStdString(lan.WorkDir() + "/window.conf"), memory);
    MainWindow& window = app->window;
    MainWindowTestPeer& peer = app->peer;
    peer.mytimer().stop();
    EXPECT_EQ(Caption(peer.ui().addressbutton), QStringLiteral("Search address..."));
    EXPECT_TRUE(peer.ui().addressbutton->isEnabled()); // also while the countdown runs

    // The window's own search stays on its link.
    EXPECT_FALSE(WaitUntil([&] { return Found(farAddress); }, 1500));
    EXPECT_EQ(0, far.CountStderr("recv 148 bytes")) << far.Stderr();

    // Ctrl+L opens the dialog; what is typed there is searched at once.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const std::shared_ptr<QString> asked = AnswerNextInput(farAddress);
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(asked->startsWith(QStringLiteral("input:Address, host name or range")))
        << asked->toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Found(farAddress); })) << far.Stderr();
    EXPECT_EQ(peer.searchAddresses(), QStringList{farAddress});
    EXPECT_TRUE(WaitUntil([&] { return InRows(peer, farAddress); }));

    // Something that is no address: a box says why, nothing is kept or sent.
    const int requests = far.CountStderr("recv 148 bytes");
    const uint64_t sent = peer.search().sent();
    AnswerNextInput(QStringLiteral("10.231.0.0/15"));
    // The dialog comes back with the text to correct; cancelled here.
    const std::shared_ptr<QString> box = CloseNextBox([] { AnswerNextInput(QString(), false); });
    peer.ui().addressbutton->click();
    ASSERT_TRUE(WaitUntil([&] { return box->startsWith(QStringLiteral("box:")); })) << box->toStdString();
    EXPECT_NE(box->indexOf(QStringLiteral("/15")), -1) << box->toStdString();
    EXPECT_EQ(peer.searchAddresses(), QStringList{farAddress});
    EXPECT_EQ(sent, peer.search().sent());

    // Refresh empties the list and searches the kept address again.
    EndCountdown(window);
    window.onRefreash();
    EXPECT_FALSE(Found(farAddress));
    ASSERT_TRUE(WaitUntil([&] { return far.CountStderr("recv 148 bytes") > requests; })) << far.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return Found(farAddress); }));
    EXPECT_TRUE(WaitUntil([&] { return InRows(peer, farAddress); }));

    // The end of the countdown remembered it, on the search thread.
    EndCountdown(window);
    ASSERT_TRUE(WaitUntil([&] { return peer.search().settled(); }));
    std::string warning;
    std::vector<RememberedDevice> remembered = DeviceMemory(memory).Load(warning, std::time(nullptr));
    ASSERT_EQ(1u, remembered.size()) << warning;
    EXPECT_EQ(lan.FarDevice(0).address, remembered[0].address);
    EXPECT_EQ("far-nas", remembered[0].host);
}

} // namespace
} // namespace nasscout::test
