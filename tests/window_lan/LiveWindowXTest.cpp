// The real window on an X server (Xvfb) in the finder host of a simulated LAN,
// its timers running: a device that starts 20 s after the window is listed, one
// killed with SIGKILL is greyed, one that says goodbye loses its row, addresses
// show in full; then a screenshot (the status line with its count in it) and
// an accessibility walk in each language.
#include "../window/WindowHarness.h"
#include "LanEnv.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace nasscout::test {
namespace {

using lan::Millis;

// Xvfb for the whole process, and the one QApplication on it. Xvfb picks a
// free display and names it on stdout, so parallel runs never race for one.
struct XServer {
    lan::Process xvfb;
    std::string display;
    ~XServer()
    {
        // SIGTERM: killed outright, Xvfb would leave its lock file in /tmp.
        if (xvfb.Running())
            xvfb.Stop(Millis(10000));
    }
};

// Xvfb under a sanitizer on a busy machine can take long to come up, or lose
// a display it tried to a neighbour starting at the same time: a few tries,
// each given ample time, and what it said when none worked.
bool StartXvfb(XServer& server)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            std::fprintf(stderr, "Xvfb did not name a display, trying again: %s\n",
                         server.xvfb.Stderr().c_str());
            if (server.xvfb.Running())
                server.xvfb.Stop(Millis(10000));
        }
        server.xvfb = lan::Spawn(
            "", {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, "xvfb");
        // The kit's wait, not the event loop's: there is no application yet.
        if (nasscout::test::WaitUntil(
                [&] {
                    return server.xvfb.Stdout().find('\n') != std::string::npos || !server.xvfb.Running();
                },
                Millis(30000)) &&
            server.xvfb.Stdout().find('\n') != std::string::npos)
            return true;
    }
    std::fprintf(stderr, "Xvfb did not start: %s\n", server.xvfb.Stderr().c_str());
    return false;
}

QApplication* StartXApplication(XServer& server)
{
    if (!StartXvfb(server))
        return nullptr;
    const std::string out = server.xvfb.Stdout();
    server.display = ":" + out.substr(0, out.find('\n'));
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    static int argc = 1;
    static char name[] = "nasscout-x-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

QApplication* XApplication()
{
    static XServer server;
    static QApplication* application = StartXApplication(server);
    return application;
}

bool WaitFor(const std::function<bool()>& condition, int seconds)
{
    return WaitUntil(condition, seconds * 1000);
}

int RowOf(MainWindowTestPeer peer, const QString& host)
{
    const QList<DeviceRow>& rows = peer.device();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).HomeHost == host)
            return i;
    return -1;
}

bool Greyed(MainWindowTestPeer peer, const QString& host)
{
    const int row = RowOf(peer, host);
    return row >= 0 && peer.device().at(row).silentSince.isValid();
}

void SaveScreenshot(MainWindow& window, const QString& name)
{
    const QString path = QStringLiteral(NASSCOUT_SCREENSHOT_DIR "/") + name;
    QFile::remove(path);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", path.toStdString().c_str());
}

TEST(LiveWindowUnderX, FollowsDevicesThatComeGoSilentAndSayGoodbye)
{
    const lan::LanEnv& env = lan::LanEnv::Get();
    ASSERT_GE(env.Devices().size(), 4u);
    ASSERT_NE(XApplication(), nullptr);

    lan::Process steady = lan::SpawnSimulator(
        env.Device(0).ns,
        {"--device", "id=zorva-0001,host=zorva-home,maker=ZORVA,product=NS-200", "--no-delay"}, "steady");
    lan::Process killed = lan::SpawnSimulator(
        env.Device(1).ns,
        {"--device", "id=nebro-0002,host=nebro-office,maker=NEBRO5,product=NB-4", "--no-delay"}, "killed");
    lan::Process leaving = lan::SpawnSimulator(
        env.Device(2).ns,
        {"--device", "id=zorva-0003,host=zorva-leaving,maker=ZORVA,product=NS-100,protocols=multicast+notify",
         "--no-delay"},
        "leaving");

    QTemporaryDir settings;
    TestResources resources("en");
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    QElapsedTimer sinceStart;
    sinceStart.start();
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    MainWindow& window = app->window;
    MainWindowTestPeer& peer = app->peer;
    window.setSearchInterval(3);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_TRUE(WaitFor([&] { return peer.device().size() == 3; }, 15)) << peer.device().size();
    // Full addresses: the address column is as wide as the widest address.
    QTableView* table = peer.ui().tableview;
    for (const DeviceRow& row : peer.device())
        EXPECT_GE(table->columnWidth(DeviceRowModel::IPColumn),
                  table->fontMetrics().horizontalAdvance(row.IP));
    EXPECT_GE(table->columnWidth(DeviceRowModel::IPColumn),
              table->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")));

    // A device that boots 20 s after the window.
    while (sinceStart.elapsed() < 20000)
        QTest::qWait(100);
    lan::Process late = lan::SpawnSimulator(
        env.Device(3).ns,
        {"--device", "id=zorva-0004,host=zorva-late,maker=ZORVA,product=NS-300", "--no-delay"}, "late");
    ASSERT_TRUE(WaitFor([&] { return RowOf(peer, "zorva-late") >= 0; }, 20));
    ASSERT_TRUE(peer.finished());

    // One unplugged (no goodbye): greyed after two silent searches, still listed.
    killed.Signal(SIGKILL);
    killed.Wait(Millis(5000));
    ASSERT_TRUE(WaitFor([&] { return Greyed(peer, "nebro-office"); }, 30));
    const int row = RowOf(peer, "nebro-office");
    const QModelIndex cell = peer.sortedRows().mapFromSource(peer.rowModel().index(row, 0));
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().startsWith("not responding since "));
    EXPECT_FALSE(Greyed(peer, "zorva-home"));

    // One that says goodbye: its row goes.
    leaving.Stop(Millis(10000));
    lan::Process bye = lan::SpawnSimulator(
        env.Device(2).ns,
        {"--device",
         "id=zorva-0003,host=zorva-leaving,maker=ZORVA,product=NS-100,protocols=notify,byebye-after=0.5",
         "--no-delay"},
        "bye");
    ASSERT_TRUE(WaitFor([&] { return RowOf(peer, "zorva-leaving") < 0; }, 20));
    EXPECT_GE(RowOf(peer, "zorva-home"), 0);
    SaveScreenshot(window, QStringLiteral("window-x-live.png"));

    app.reset();
    for (lan::Process* process : {&steady, &late, &bye})
        process->Stop(Millis(10000));
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
}

class LanguageUnderX : public ::testing::TestWithParam<const char*> {};

// Each language on a real X server: a screenshot for people to look at, and
// the accessibility tree names and describes every control.
TEST_P(LanguageUnderX, ReadsInItsLanguageAndPassesTheAccessibilityWalk)
{
    const lan::LanEnv& env = lan::LanEnv::Get();
    ASSERT_NE(XApplication(), nullptr);
    // One address each: the registry keeps one entry per address.
    lan::Process sim = lan::SpawnSimulator(
        env.Device(0).ns,
        {"--device", "id=zorva-0001,host=zorva-home,maker=ZORVA,product=NS-200", "--no-delay"}, "sim");
    lan::Process other = lan::SpawnSimulator(
        env.Device(1).ns,
        {"--device", "id=nebro-0002,host=nebro-storage-in-the-basement,maker=NEBRO5,product=NB-4",
         "--no-delay"},
        "other");
    QTemporaryDir settings;
    TestResources resources(GetParam());
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    MainWindow& window = app->window;
    MainWindowTestPeer& peer = app->peer;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(WaitFor([&] { return peer.finished() && peer.device().size() == 2; }, 20));
    QTest::qWait(300);

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(root, nullptr);
    int named = 0;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        const QAccessible::Role role = node->role();
        if (role == QAccessible::Button || role == QAccessible::Table) {
            if (!node->state().invisible) {
                EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
                EXPECT_FALSE(node->text(QAccessible::Description).isEmpty());
                ++named;
            }
            if (role == QAccessible::Table)
                return; // its cells are the devices' own texts
        }
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i))
                walk(child);
    };
    walk(root);
    EXPECT_GE(named, 4); // the table and the three buttons
    // The status line in the shot: the count, once the first round is over;
    // and the focus ring, on Log In.
    ASSERT_TRUE(WaitFor([&] { return !peer.statusLine().searching(); }, 20));
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    peer.ui().loginbutton->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(WaitFor([&] { return peer.ui().loginbutton->hasFocus(); }, 5));
    QTest::qWait(100);
    EXPECT_TRUE(peer.statusLine().label()->isVisible());
    EXPECT_TRUE(peer.statusLine().label()->text().endsWith(QLatin1Char('2')))
        << peer.statusLine().label()->text().toStdString();
    SaveScreenshot(window, QStringLiteral("window-x-%1.png").arg(GetParam()));
    app.reset();
    sim.Stop(Millis(10000));
    other.Stop(Millis(10000));
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageUnderX, ::testing::Values("en", "zh-Hans", "zh-Hant", "ja"));

} // namespace
} // namespace nasscout::test
