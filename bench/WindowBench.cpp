// bench_window: the window on the offscreen platform, with the event loop run
// after every change so that the work it defers (the column fit, the paint)
// is counted. First the cost of one registry change at 10, 1,000 and 4,000
// rows: its handling time (median) and the model operations it causes, sorted
// by host name, in registry order, and the row model alone; the resident
// memory with 10,000 rows. Then the library started and 1,000 devices fed
// through the registry's result callback: resident memory and the CPU time of
// idle seconds. Then 4,000 devices of which a tenth change their host name
// each second, from a thread as receive threads do: the GUI thread's CPU time
// per second and the longest stall of its event loop (a 5 ms timer's drift),
// in registry order and sorted by host name. Then the same probe while a
// kept search address of the finder's own /24 is swept (nothing answers ARP,
// so the sends wait in sendto on the search thread), and while a window
// started with 1,000 silent remembered devices off the link sends to them.
// The library opens its sockets: run inside the simulated LAN (tests/lan/lan
// run). Writes "key value" lines to argv[1].
#include "../tests/window/MainWindowTestPeer.h"
#include "AppDelegate.h"
#include "DeviceSearchInterface.h"
#include "MainWindow.h"
#include "RememberedDevices.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

double StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size() + 1));
    return 0;
}

double CpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

deviceinfo Record(int i, const char* host)
{
    deviceinfo d;
    std::snprintf(d.id, sizeof d.id, "id-%05d", i);
    std::snprintf(d.ip, sizeof d.ip, "10.%d.%d.%d", 231 + i / 62500, (i / 250) % 250, i % 250 + 1);
    std::snprintf(d.host, sizeof d.host, "%s-%d", host, i);
    std::snprintf(d.product, sizeof d.product, "ZN-220");
    std::snprintf(d.factory, sizeof d.factory, "ZORVA");
    d.type = 1;
    return d;
}

// Model operations the window's model reports, of every kind.
struct Operations {
    int inserts = 0, removes = 0, changes = 0, resets = 0, layouts = 0;
    int total() const { return inserts + removes + changes + resets + layouts; }
};

struct EventCost {
    double medianUs = 0;
    double maxOperations = 0;
    bool anyReset = false;
};

enum class Shown { Sorted, RegistryOrder, ModelOnly };

// What the event loop has waiting: posted events, then the zero timers they
// started (the column fit), then what those posted (the paint).
void RunEventLoopOnce()
{
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// One window with `rows` rows; each measured event is a change of one row's
// host name, or a new device followed by its goodbye. Sorted: by host name,
// as after a click on its header; ModelOnly: the proxy detached, to tell the
// model's own cost from the proxy's and the view's.
EventCost MeasureEvents(int rows, Shown shown)
{
    QTemporaryDir settings;
    MainWindow window(settings.filePath(QStringLiteral("bench.conf")));
    const MainWindowTestPeer peer(window);
    window.show();
    if (shown == Shown::Sorted)
        peer.ui().tableview->sortByColumn(0, Qt::AscendingOrder);
    if (shown == Shown::ModelOnly)
        peer.sortedRows().setSourceModel(nullptr);
    for (int i = 0; i < rows; ++i)
        window.applyChange({DeviceChangeKind::Added, Record(i, "nas"), true});
    RunEventLoopOnce();

    Operations ops;
    DeviceRowModel& model = peer.rowModel();
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++ops.inserts; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++ops.removes; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++ops.changes; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++ops.resets; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++ops.layouts; });

    const int events = 1000;
    std::vector<double> times;
    times.reserve(events);
    EventCost cost;
    for (int e = 0; e < events; ++e) {
        Operations before = ops;
        QElapsedTimer timer;
        timer.start();
        if (e % 2 == 0) {
            window.applyChange(
                {DeviceChangeKind::Changed, Record((e * 7919) % rows, e % 4 ? "renamed" : "nas"), true});
        } else {
            const deviceinfo fresh = Record(rows + e, "fresh");
            window.applyChange({DeviceChangeKind::Added, fresh, true});
            RunEventLoopOnce();
            window.applyChange({DeviceChangeKind::Removed, fresh, true});
        }
        RunEventLoopOnce();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0 / (e % 2 == 0 ? 1 : 2));
        const int per = (ops.total() - before.total()) / (e % 2 == 0 ? 1 : 2);
        cost.maxOperations = std::max(cost.maxOperations, double(per));
    }
    cost.anyReset = ops.resets > 0 || ops.layouts > 0;
    std::nth_element(times.begin(), times.begin() + events / 2, times.end());
    cost.medianUs = times[events / 2];
    return cost;
}

double ResidentWith(int rows)
{
    QTemporaryDir settings;
    MainWindow window(settings.filePath(QStringLiteral("bench.conf")));
    window.show();
    for (int i = 0; i < rows; ++i)
        window.applyChange({DeviceChangeKind::Added, Record(i, "nas"), true});
    RunEventLoopOnce();
    return StatusKb("VmRSS");
}

// The GUI thread's CPU time and its longest stall while `seconds` seconds
// pass, `perSecond` of the listed devices changing their host name each
// second, a few every 10 ms, through the registry as receive threads hand
// records over.
struct Churn {
    double cpuPerSecond = 0;
    double longestStallMs = 0;
    int changes = 0;
};

struct Stall {
    double cpuPerSecond = 0;
    double longestMs = 0;
    double seconds = 0;
};

// The GUI thread's event loop until over() (asked every 5 ms): its CPU time
// per second and its longest stall, how much later than due a 5 ms precise
// timer fires.
Stall MeasureStall(const std::function<bool()>& over)
{
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QElapsedTimer since;
    double longest = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6 - 5.0);
        since.restart();
        if (over())
            loop.quit();
    });
    const double before = CpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    wall.start();
    since.start();
    probe.start();
    loop.exec();
    probe.stop();
    Stall stall;
    stall.seconds = double(wall.nsecsElapsed()) / 1e9;
    stall.cpuPerSecond = (CpuSeconds(RUSAGE_THREAD) - before) / stall.seconds;
    stall.longestMs = longest;
    return stall;
}

// Until the window's sweep has ended (nothing waits, every request run), at most limit.
std::function<bool()> SweepOver(const MainWindowTestPeer& peer, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    return [&peer, end] {
        return std::chrono::steady_clock::now() >= end ||
               (peer.search().settled() && peer.search().passesWaiting() == 0);
    };
}

// count remembered devices at addresses off the finder's link, which only a
// send to each reaches, in a memory file; none of them exists.
void WriteSilentMemory(const std::string& path, int count)
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<nasscout::RememberedDevice> devices;
    for (int i = 0; i < count; ++i) {
        nasscout::RememberedDevice device;
        device.address = "10.231." + std::to_string(250 + i / 250) + "." + std::to_string(i % 250 + 1);
        device.id = "silent-" + std::to_string(i);
        device.host = "silent-" + std::to_string(i);
        device.product = "ZN-220";
        device.maker = "ZORVA";
        device.lastSeen = now - 60;
        devices.push_back(device);
    }
    std::string warning;
    nasscout::DeviceMemory(path).Remember(devices, now, warning);
}

Churn MeasureChurn(int devices, int perSecond, int seconds, const char* host)
{
    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread feeder([&] {
        const int perTick = std::max(1, perSecond / 100);
        auto next = std::chrono::steady_clock::now();
        int device = 0;
        for (int tick = 0; tick < seconds * 100; ++tick) {
            for (int k = 0; k < perTick; ++k) {
                // A name the device does not have yet: every record is a change.
                deviceinfo d = Record(device, tick * perTick + k < devices ? host : "nas");
                CDeviceSearchInterface::SearchDeviceRecallHandle(&d, 1900);
                device = (device + 1) % devices;
                ++changes;
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        done = true;
    });
    const Stall stall = MeasureStall([&done] { return done.load(); });
    feeder.join();
    Churn churn;
    churn.cpuPerSecond = stall.cpuPerSecond;
    churn.longestStallMs = stall.longestMs;
    churn.changes = changes;
    return churn;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_DATA_DIRS", NASSCOUT_WINDOW_SHARE);
    QApplication application(argc, argv);

    // The cost of one change, before the library runs: nothing else arrives.
    double maxOperations = 0;
    bool anyReset = false;
    for (auto [shown, name] :
         {std::pair{Shown::Sorted, "sorted"}, std::pair{Shown::RegistryOrder, "unsorted"},
          std::pair{Shown::ModelOnly, "model"}}) {
        const EventCost small = MeasureEvents(10, shown);
        std::fprintf(out, "window.event_%s_median_us_10 %.2f\n", name, small.medianUs);
        double worst = 0;
        for (int rows : {1000, 4000}) {
            const EventCost large = MeasureEvents(rows, shown);
            std::fprintf(out, "window.event_%s_median_us_%d %.2f\n", name, rows, large.medianUs);
            std::fprintf(out, "window.event_%s_ratio_%d %.2f\n", name, rows, large.medianUs / small.medianUs);
            worst = std::max(worst, large.medianUs / small.medianUs);
            maxOperations = std::max(maxOperations, large.maxOperations);
            anyReset = anyReset || large.anyReset;
        }
        std::fprintf(out, "window.event_%s_ratio %.2f\n", name, worst);
        maxOperations = std::max(maxOperations, small.maxOperations);
        anyReset = anyReset || small.anyReset;
    }
    std::fprintf(out, "window.event_max_model_ops %.0f\n", maxOperations);
    std::fprintf(out, "window.event_resets %d\n", anyReset);
    std::fprintf(out, "window.rss_kb_10000 %.0f\n", ResidentWith(10000));

    QTemporaryDir settings;
    auto first = std::make_unique<MainWindow>(settings.filePath(QStringLiteral("bench.conf")));
    MainWindow& window = *first;
    auto delegate = std::make_unique<AppDelegate>(&window);
    delegate->awakeFromNib();
    window.awakeFromNib();
    window.show();
    const MainWindowTestPeer c(window);
    for (int i = 0; i < 1000; ++i) {
        deviceinfo d = Record(i, "nas");
        CDeviceSearchInterface::SearchDeviceRecallHandle(&d, 1900);
    }
    // The registry's changes reach the table; the event loop paints it.
    // A loop of our own: quitting the application would close the window, and
    // closing the window ends the process.
    QEventLoop loop;
    int listed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        listed = c.ui().tableview->model()->rowCount();
        if (listed >= 1000 || c.counter() >= 12)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    poll.stop();
    std::fprintf(out, "window.listed %d\n", listed);
    std::fprintf(out, "window.rss_kb %.0f\n", StatusKb("VmRSS"));
    std::fprintf(out, "window.hwm_kb %.0f\n", StatusKb("VmHWM"));

    // Idle: nothing arrives, only the window's tick runs.
    double before = CpuSeconds();
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    std::fprintf(out, "window.idle_cpu_ms_per_3s %.1f\n", (CpuSeconds() - before) * 1000);
    std::fprintf(out, "window.timer_active_after %d\n", c.mytimer().isActive());

    // Churn: 4,000 devices, a tenth of them changing each second.
    for (int i = 1000; i < 4000; ++i) {
        deviceinfo d = Record(i, "nas");
        CDeviceSearchInterface::SearchDeviceRecallHandle(&d, 1900);
    }
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    const Churn churn = MeasureChurn(4000, 400, 5, "renamed");
    std::fprintf(out, "window.churn_listed %d\n", c.ui().tableview->model()->rowCount());
    std::fprintf(out, "window.churn_changes %d\n", churn.changes);
    std::fprintf(out, "window.churn_cpu_s_per_s %.4f\n", churn.cpuPerSecond);
    std::fprintf(out, "window.churn_longest_stall_ms %.2f\n", churn.longestStallMs);
    // The same, sorted by host name: each burst that renames re-sorts.
    c.ui().tableview->sortByColumn(0, Qt::AscendingOrder);
    const Churn sorted = MeasureChurn(4000, 400, 5, "sorted");
    std::fprintf(out, "window.churn_sorted_cpu_s_per_s %.4f\n", sorted.cpuPerSecond);
    std::fprintf(out, "window.churn_sorted_longest_stall_ms %.2f\n", sorted.longestStallMs);

    // A kept search address of the finder's own /24, where nothing answers
    // ARP: three passes of 254 sends, each held until ARP gives up.
    const char* subnet = std::getenv("NASSCOUT_LAN_SUBNET");
    if (subnet != nullptr) {
        QString error;
        c.searchAddress(QString::fromLatin1(subnet) + QStringLiteral(".0/24"), error);
        // And the next round sends it three times, as a start with it kept does.
        window.searchInBackground();
        const Stall sweep = MeasureStall(SweepOver(c, std::chrono::seconds(60)));
        std::fprintf(out, "window.subnet_sweep_s %.2f\n", sweep.seconds);
        std::fprintf(out, "window.subnet_sweep_sent %llu\n",
                     static_cast<unsigned long long>(c.search().sent()));
        std::fprintf(out, "window.subnet_cpu_s_per_s %.4f\n", sweep.cpuPerSecond);
        std::fprintf(out, "window.subnet_longest_stall_ms %.2f\n", sweep.longestMs);
    }
    delegate.reset();
    first.reset();

    // A start with 1,000 remembered devices off the link, none of which
    // answers: the first 20 s of the first round's three passes to them.
    QTemporaryDir memoryDir;
    const std::string memory = memoryDir.filePath(QStringLiteral("devices.json")).toStdString();
    WriteSilentMemory(memory, 1000);
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    MainWindow remembering(settings.filePath(QStringLiteral("bench-remembered.conf")));
    remembering.setDeviceMemory(memory);
    remembering.awakeFromNib();
    remembering.show();
    const MainWindowTestPeer r(remembering);
    const Stall silent = MeasureStall(SweepOver(r, std::chrono::seconds(20)));
    std::fprintf(out, "window.remembered_sweep_s %.2f\n", silent.seconds);
    std::fprintf(out, "window.remembered_sweep_sent %llu\n",
                 static_cast<unsigned long long>(r.search().sent()));
    std::fprintf(out, "window.remembered_cpu_s_per_s %.4f\n", silent.cpuPerSecond);
    std::fprintf(out, "window.remembered_longest_stall_ms %.2f\n", silent.longestMs);
    std::fclose(out);
    std::_Exit(0);
}
