// The nasscout executable itself, offscreen in this test's namespace: it loads
// its layout and the language file beside it, and counts down.
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include "../language/QtTestSupport.h"

namespace nasscout::test {
namespace {

TEST(Executable, StartsTheWindowWithTheLanguageFileBesideIt)
{
    EnsureApplication();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Only read by a ThreadSanitizer build of the executable.
    const QString tsan = environment.value(QStringLiteral("TSAN_OPTIONS"));
    environment.insert(QStringLiteral("TSAN_OPTIONS"),
                       tsan + QStringLiteral(":suppressions=" NASSCOUT_QT_TSAN_SUPPRESSIONS));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(NASSCOUT_EXECUTABLE),
                  {QStringLiteral("--language"), QStringLiteral("zh-Hant")});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray log;
    const bool ticked = WaitUntil([&] {
        log += process.readAllStandardError();
        return log.contains("vListDevice.size() = ") || process.state() == QProcess::NotRunning;
    });
    process.kill();
    process.waitForFinished(10000);
    ASSERT_TRUE(ticked) << log.toStdString();
    EXPECT_TRUE(log.contains("application awakeFromNib........\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("current=zh-Hant\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("fileToOpen = " NASSCOUT_BUILD_RESOURCES "/XML_tl.xml\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("applicationDidFinishLaunching........\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("vListDevice.size() = ")) << log.toStdString();
}

TEST(Executable, SaysSoWithoutADisplay)
{
    EnsureApplication();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(NASSCOUT_EXECUTABLE), {});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("no display"));
}

} // namespace
} // namespace nasscout::test
