// One QApplication per test process on Qt's offscreen platform, and bounded
// waits that keep the event loop running.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>

namespace nasscout::test {

inline QApplication& EnsureApplication()
{
    static int argc = 1;
    static char name[] = "nasscout-test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *application;
}

// Runs the event loop until the condition holds or 10 s have passed. Not the
// kit's nasscout::test::WaitUntil: a widget changes only while events are
// handled, and that one sleeps between its looks.
template <typename Condition> bool WaitUntil(Condition condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

} // namespace nasscout::test
