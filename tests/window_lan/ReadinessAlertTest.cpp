// The window says why nothing was found: the lines of the check made before the
// library started, in one non-modal box when a countdown ends with an empty
// table, once per search. This namespace has loopback only, so there is no
// route for the broadcast address or the group.
#include "../window/WindowHarness.h"

#include <QMessageBox>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

QList<QMessageBox*> OpenBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            boxes.append(box);
    return boxes;
}

class ReadinessAlertTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        EnsureApplication();
        probe = &InstallSearchProbe();
        probe->requests.clear();
        ::testing::internal::CaptureStderr();
        app = std::make_unique<StartedWindow>();
        app->window.show();
        c = &app->window;
        c->mytimer().stop();
        startupLog = ::testing::internal::GetCapturedStderr();
    }

    void FinishCountdown()
    {
        while (c->counter() < 11)
            c->getDeviceList();
        c->getDeviceList();
        ASSERT_TRUE(c->ui().loginbutton->isEnabled());
    }

    TestResources resources;
    SearchProbe* probe = nullptr;
    std::unique_ptr<StartedWindow> app;
    MainWindow* c = nullptr;
    std::string startupLog;
};

TEST_F(ReadinessAlertTest, EmptyCountdownShowsTheLinesOnceAndTheSearchStillRuns)
{
    const QStringList& lines = c->readinessAlert().lines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("No network route for 255.255.255.255: broadcast discovery"));
    EXPECT_TRUE(lines[1].startsWith("No network route for 239.143.255.250: multicast discovery"));
    // Also in the diagnostic lines, before the library started.
    for (const QString& line : lines)
        EXPECT_NE(startupLog.find(line.toStdString() + "\n"), std::string::npos) << startupLog;
    // The search went out all the same.
    EXPECT_EQ(probe->requests.size(), 1u);

    for (int tick = 1; tick <= 11; ++tick) {
        c->getDeviceList();
        EXPECT_TRUE(OpenBoxes().isEmpty()) << "tick " << tick;
    }
    c->getDeviceList();
    QList<QMessageBox*> boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox* box = boxes.front();
    EXPECT_EQ(box->text(), lines.join('\n'));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    // The window stays usable meanwhile.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Later ticks leave it alone: still one box, and none once it is closed.
    c->getDeviceList();
    c->getDeviceList();
    EXPECT_EQ(OpenBoxes().size(), 1);
    box->close();
    QCoreApplication::processEvents();
    c->getDeviceList();
    EXPECT_TRUE(OpenBoxes().isEmpty());
}

TEST_F(ReadinessAlertTest, EachRefreshThatFindsNothingTellsAgain)
{
    FinishCountdown();
    ASSERT_EQ(OpenBoxes().size(), 1);
    OpenBoxes().front()->close();
    QCoreApplication::processEvents();

    // A search that finds a device says nothing.
    c->onRefreash();
    Feed({MakeRecord("10.231.0.7", "alpha", "NS-1")});
    FinishCountdown();
    ASSERT_EQ(c->device().size(), 1);
    EXPECT_TRUE(OpenBoxes().isEmpty());

    // One that finds nothing tells again; a box left open is reused, not stacked.
    c->onRefreash();
    FinishCountdown();
    ASSERT_EQ(OpenBoxes().size(), 1);
    c->onRefreash();
    EXPECT_EQ(OpenBoxes().size(), 1);
    FinishCountdown();
    EXPECT_EQ(OpenBoxes().size(), 1);
    EXPECT_EQ(probe->requests.size(), 4u);
}

} // namespace
} // namespace nasscout::test
