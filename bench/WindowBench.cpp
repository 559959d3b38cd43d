// bench_window: the window on the offscreen platform. First with 1,000
// devices fed through the registry's result callback: its resident memory and
// the CPU time of idle seconds with its one-second tick running. Then the
// cost of one registry change at 10 and at 10,000 rows: its handling time
// (median) and the model operations it causes, with the table sorted by host
// name; and the resident memory with 10,000 rows. Run inside a network
// namespace (tests/isolate). Writes "key value" lines to argv[1].
#include "../tests/window/MainWindowTestPeer.h"
#include "AppDelegate.h"
#include "DeviceSearchInterface.h"
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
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

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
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

// One window with `rows` rows; each measured event is a change of one row's
// host name, or a new device followed by its goodbye. Sorted: by host name,
// as after a click on its header; ModelOnly: the proxy detached, to tell the
// model's own cost from the proxy's and the view's.
EventCost MeasureEvents(int rows, Shown shown, double* rssKb)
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
    QCoreApplication::processEvents();
    if (rssKb != nullptr)
        *rssKb = StatusKb("VmRSS");

    Operations ops;
    DeviceRowModel& model = peer.rowModel();
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++ops.inserts; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++ops.removes; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++ops.changes; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++ops.resets; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++ops.layouts; });

    const int events = 2000;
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
            window.applyChange({DeviceChangeKind::Removed, fresh, true});
        }
        times.push_back(double(timer.nsecsElapsed()) / 1000.0 / (e % 2 == 0 ? 1 : 2));
        const int per = (ops.total() - before.total()) / (e % 2 == 0 ? 1 : 2);
        cost.maxOperations = std::max(cost.maxOperations, double(per));
    }
    cost.anyReset = ops.resets > 0 || ops.layouts > 0;
    std::nth_element(times.begin(), times.begin() + events / 2, times.end());
    cost.medianUs = times[events / 2];
    return cost;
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
    double rss10k = 0;
    double maxOperations = 0;
    bool anyReset = false;
    for (auto [shown, name] :
         {std::pair{Shown::Sorted, "sorted"}, std::pair{Shown::RegistryOrder, "unsorted"},
          std::pair{Shown::ModelOnly, "model"}}) {
        const EventCost small = MeasureEvents(10, shown, nullptr);
        const EventCost large = MeasureEvents(10000, shown, shown == Shown::Sorted ? &rss10k : nullptr);
        std::fprintf(out, "window.event_%s_median_us_10 %.2f\n", name, small.medianUs);
        std::fprintf(out, "window.event_%s_median_us_10000 %.2f\n", name, large.medianUs);
        std::fprintf(out, "window.event_%s_ratio %.2f\n", name, large.medianUs / small.medianUs);
        maxOperations = std::max({maxOperations, small.maxOperations, large.maxOperations});
        anyReset = anyReset || small.anyReset || large.anyReset;
    }
    std::fprintf(out, "window.event_max_model_ops %.0f\n", maxOperations);
    std::fprintf(out, "window.event_resets %d\n", anyReset);
    std::fprintf(out, "window.rss_kb_10000 %.0f\n", rss10k);

    QTemporaryDir settings;
    MainWindow window(settings.filePath(QStringLiteral("bench.conf")));
    AppDelegate delegate(&window);
    delegate.awakeFromNib();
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
    std::fclose(out);
    std::_Exit(0);
}
