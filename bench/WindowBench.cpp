// bench_window: the window on the offscreen platform with 1,000 devices listed
// (fed through the registry's result callback), its resident memory, and the
// CPU time of idle seconds with its one-second tick running. Run inside a
// network namespace (tests/isolate). Writes "key value" lines to argv[1].
#include "AppDelegate.h"
#include "DeviceSearchInterface.h"
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qputenv("XDG_DATA_DIRS", NASSCOUT_WINDOW_SHARE);
    MainWindow window;
    AppDelegate delegate(&window);
    delegate.awakeFromNib();
    window.awakeFromNib();
    window.show();
    MainWindow* c = &window;
    for (int i = 0; i < 1000; ++i) {
        deviceinfo d;
        std::snprintf(d.id, sizeof d.id, "id-%04d", i);
        std::snprintf(d.ip, sizeof d.ip, "10.231.%d.%d", 200 + i / 250, i % 250 + 1);
        std::snprintf(d.host, sizeof d.host, "nas-%d", i);
        std::snprintf(d.product, sizeof d.product, "ZN-220");
        std::snprintf(d.factory, sizeof d.factory, "zorva");
        d.type = 1;
        CDeviceSearchInterface::SearchDeviceRecallHandle(&d, 1900);
    }
    // The countdown's own tick fills the table; the event loop paints it.
    // A loop of our own: quitting the application would close the window, and
    // closing the window ends the process.
    QEventLoop loop;
    int listed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        listed = c->ui().tableview->model()->rowCount();
        if (listed >= 1000 || c->counter() >= 12)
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
    std::fprintf(out, "window.timer_active_after %d\n", c->mytimer().isActive());
    std::fclose(out);
    std::_Exit(0);
}
