// The window says why nothing was found: the lines of the check made before
// the library started, in the bar under the table, when a countdown ends with
// an empty table. This namespace has loopback only, so there is no route for
// the broadcast address or the group.
#include "../window/WindowHarness.h"

#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

class ReadinessBarTest : public ::testing::Test {
  protected:
    void Start(const char* language)
    {
        EnsureApplication();
        resources.emplace(language);
        probe = &InstallSearchProbe();
        probe->requests.clear();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        ::testing::internal::CaptureStderr();
        app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
        app->window.show();
        c = &app->window;
        p = &app->peer;
        p->mytimer().stop();
        startupLog = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(WaitUntil([this] { return p->parseOperation()->isFinished(); }));
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        app.reset();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        resources.reset();
    }

    void FinishCountdown()
    {
        while (!p->finished())
            c->getDeviceList();
    }
    bool BarShown() const { return p->ui().messageBar->isVisible(); }

    QTemporaryDir settings;
    std::optional<TestResources> resources;
    SearchProbe* probe = nullptr;
    std::unique_ptr<StartedWindow> app;
    MainWindow* c = nullptr;
    MainWindowTestPeer* p = nullptr;
    std::string startupLog;
};

TEST_F(ReadinessBarTest, EmptyCountdownShowsTheLinesUnderTheTableAndTheSearchStillRuns)
{
    Start("en");
    const QStringList lines = p->readinessLines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(
        lines[0].toStdString(),
        "No network route for 255.255.255.255: broadcast discovery cannot reach the network; connect to the "
        "local network (or add a default route) and search again.");
    EXPECT_TRUE(lines[1].startsWith("No network route for 239.143.255.250: multicast discovery"));
    // Also in the diagnostic lines, before the library started.
    for (const QString& line : lines)
        EXPECT_NE(startupLog.find(line.toStdString() + "\n"), std::string::npos) << startupLog;
    // The search went out all the same.
    EXPECT_TRUE(WaitUntil([this] { return probe->requests.size() >= 1; }));

    for (int tick = 1; tick <= 11; ++tick) {
        c->getDeviceList();
        EXPECT_FALSE(BarShown()) << "tick " << tick;
    }
    c->getDeviceList();
    ASSERT_TRUE(BarShown());
    EXPECT_EQ(p->ui().messageField->text(), lines.join('\n'));
    EXPECT_EQ(p->ui().messageField->textFormat(), Qt::PlainText);
    // In the window, not in a box of its own.
    EXPECT_EQ(p->ui().messageBar->window(), &app->window);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr);
}

TEST_F(ReadinessBarTest, EachSearchThatFindsNothingTellsAgain)
{
    Start("en");
    FinishCountdown();
    ASSERT_TRUE(BarShown());
    // A new search takes it away; one that finds a device says nothing.
    c->onRefreash();
    EXPECT_FALSE(BarShown());
    Feed({MakeRecord("10.231.0.7", "alpha", "NS-1")});
    ASSERT_TRUE(WaitUntil([this] { return p->device().size() == 1; }));
    FinishCountdown();
    EXPECT_FALSE(BarShown());
    c->onRefreash();
    FinishCountdown();
    EXPECT_TRUE(BarShown());
}

TEST_F(ReadinessBarTest, TheLinesAreInTheWindowsLanguage)
{
    Start("ja");
    const QStringList lines = p->readinessLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromUtf8(
                            "255.255.255.255 へのネットワーク経路がありません：ブロードキャスト検出はネットワ"
                            "ークに届きません。ローカルネットワークに接続して（またはデフォルトルートを追加"
                            "して）から、再検索してください。"));
    EXPECT_TRUE(lines[1].contains(QString::fromUtf8("マルチキャスト検出"))) << lines[1].toStdString();
    FinishCountdown();
    EXPECT_EQ(p->ui().messageField->text(), lines.join('\n'));
    EXPECT_EQ(p->placeholder()->text().left(5), QString::fromUtf8("ストレージ"));
}

} // namespace
} // namespace nasscout::test
