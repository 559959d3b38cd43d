// nasscout: finds network storage devices on the local network and opens a
// found device's web page or file share.
#include "AppDelegate.h"
#include "ApplicationMain.h"
#include "PreferredLanguage.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void PrintUsage(const char* program)
{
    std::printf("usage: %s [--language CODE]\n"
                "  --language CODE  use CODE (zh-Hans, zh-Hant, ja, en) before the user's languages\n",
                program);
}

bool HasDisplay()
{
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(argv[0]);
            return 0;
        }
        if (std::strcmp(argv[i], "--language") == 0) {
            if (i + 1 >= argc) {
                PrintUsage(argv[0]);
                return 2;
            }
            SetCommandLineLanguage(argv[++i]);
        } else if (std::strncmp(argv[i], "--language=", 11) == 0) {
            SetCommandLineLanguage(argv[i] + 11);
        }
    }
    // Without one Qt aborts; say why instead.
    if (!HasDisplay()) {
        std::fprintf(stderr, "nasscout: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nasscout"));
    QApplication::setDesktopFileName(QStringLiteral("nasscout"));

    LoadedApplication loaded = LoadMainWindow();
    loaded.window->show();
    AppDelegate* delegate = loaded.delegate.get();
    QTimer::singleShot(0, delegate, [delegate] { delegate->applicationDidFinishLaunching(); });
    return application.exec();
}
