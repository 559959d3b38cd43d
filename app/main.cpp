// nasscout: finds network storage devices on the local network and opens a
// found device's web page or file share.
#include "AppDelegate.h"
#include "CommandLine.h"
#include "MainWindow.h"
#include "PreferredLanguage.h"
#include "RememberedDevices.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// True when a platform is named by argument or by a non-empty variable; whether it can be opened
// is not tried. "-platform offscreen" therefore passes with no display set, and a variable set to
// nothing counts as unset.
bool HasDisplay(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform") ||
            argument.startsWith(QLatin1String("-platform=")) ||
            argument.startsWith(QLatin1String("--platform=")))
            return true;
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
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Parsed before QApplication exists, so --help and --version work without a display.
    const WindowCommandLine commandLine = ParseWindowCommandLine(arguments);
    switch (commandLine.action) {
    case WindowCommandLine::Help:
    case WindowCommandLine::Version:
        std::fputs(commandLine.text.toLocal8Bit().constData(), stdout);
        return 0;
    case WindowCommandLine::UsageError:
        // The help and version texts end in a newline of their own; this one does not.
        std::fprintf(stderr, "%s\n", commandLine.text.toLocal8Bit().constData());
        return 2;
    case WindowCommandLine::Run:
        break;
    }
    if (!commandLine.warning.isEmpty())
        std::fprintf(stderr, "%s\n", commandLine.warning.toLocal8Bit().constData());
    if (!commandLine.language.isEmpty())
        SetCommandLineLanguage(commandLine.language.toStdString());
    // Without one Qt aborts; say why instead.
    if (!HasDisplay(arguments)) {
        std::fprintf(stderr, "nasscout: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 2;
    }

    // Must come before any widget. It reads the untouched argv, so the Qt options skipped by the
    // parser above take effect here.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nasscout"));
    QApplication::setOrganizationName(QStringLiteral("nasscout"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.nasscout.nasscout"));

    // Locals go in reverse order: the delegate, which keeps a plain pointer to the window, then
    // the window, then the application.
    MainWindow window;
    AppDelegate delegate(&window);
    delegate.awakeFromNib();
    window.setSearchInterval(commandLine.searchInterval);
    window.setDeviceMemory(nasscout::DeviceMemory::DefaultPath());
    window.awakeFromNib();
    window.show();
    // A zero timer fires once the event loop runs, so this line is logged after exec starts.
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
