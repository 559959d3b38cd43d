#include "WindowHarness.h"

#include <QClipboard>
#include <QDir>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> urls;

  public slots:
    void handle(const QUrl& url) { urls.append(url); }
};

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        EnsureApplication();
        probe = &InstallSearchProbe();
        probe->requests.clear();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        ::testing::internal::CaptureStderr();
        app = std::make_unique<StartedWindow>();
        app->window.show();
        c = &app->window;
        // Ticks are driven by the tests; the running timer would add its own.
                EXPECT_TRUE(c->mytimer().isActive());
        EXPECT_EQ(c->mytimer().interval(), 1000);
        EXPECT_FALSE(c->mytimer().isSingleShot());
        c->mytimer().stop();
        ASSERT_TRUE(
            WaitUntil([this] { return c->parseOperation()->isFinished() && Header(0) == "Host Name"; }));
        startupLog = ::testing::internal::GetCapturedStderr();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "handle");
        QDesktopServices::setUrlHandler(QStringLiteral("smb"), &urls, "handle");
    }

    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("smb"));
        app.reset();
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
    }

    QString Header(int section) const
    {
        return c->ui().tableview->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    int Rows() const { return c->ui().tableview->model()->rowCount(); }
    QString Cell(int row, int column) const
    {
        QAbstractItemModel* model = c->ui().tableview->model();
        return model->data(model->index(row, column)).toString();
    }
    bool ButtonsEnabled(bool enabled) const
    {
        return c->ui().loginbutton->isEnabled() == enabled && c->ui().refreshbutton->isEnabled() == enabled &&
               c->ui().storagebutton->isEnabled() == enabled;
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            c->getDeviceList();
    }
    void FinishCountdown() { Ticks(12 - c->counter()); }
    void SelectRows(std::initializer_list<int> rows)
    {
        c->ui().tableview->clearSelection();
        for (int row : rows)
            c->ui().tableview->selectionModel()->select(c->ui().tableview->model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    TestResources resources;
    SearchProbe* probe = nullptr;
    std::unique_ptr<StartedWindow> app;
    MainWindow* c = nullptr;
    std::string startupLog;
    UrlCatcher urls;
};

const QByteArray kDefaultRequest = QByteArray("\x0B\x01\x00\x00\xFF\xFF\xFF\xFF", 8) + QByteArray(140, '\0');

TEST_F(WindowTest, StartsWithButtonsDisabledAndTheFirstSearchSent)
{
    ASSERT_EQ(probe->requests.size(), 1u);
    EXPECT_EQ(probe->requests.front(), kDefaultRequest);
    EXPECT_TRUE(ButtonsEnabled(false));
    EXPECT_EQ(c->counter(), 0);
    EXPECT_EQ(c->count(), 0);
    EXPECT_EQ(Rows(), 0);
    // The layout's text stays until the first tick.
    EXPECT_EQ(c->ui().countdownField->text(), "Searching...");
    // The library was started: its broadcast and multicast workers joined the table.
    EXPECT_GE(CSearchDeviceClient::m_vSearchDeviceThread.size(), 3u);

    EXPECT_EQ(app->window.palette().color(QPalette::Window), QColor::fromRgbF(0.33f, 0.41f, 0.54f, 1.0f));
    EXPECT_EQ(app->window.palette().color(QPalette::Window).red(), 84);

    // Captions from XML_en.
    EXPECT_EQ(Header(1), "IP Address");
    EXPECT_EQ(Header(2), "Device Type");
    EXPECT_EQ(c->ui().loginbutton->text(), "Log In");
    EXPECT_EQ(c->ui().storagebutton->text(), "My Storage");

    for (const char* line : {"application awakeFromNib........\n", "current=en\n", "fileToOpen = "})
        EXPECT_NE(startupLog.find(line), std::string::npos) << line << " in\n" << startupLog;
    EXPECT_NE(startupLog.find("XML_en.xml\n"), std::string::npos) << startupLog;
    EXPECT_LT(startupLog.find("current=en"), startupLog.find("fileToOpen = "));
}

TEST_F(WindowTest, TwelveTicksCountDownThenEnableTheButtons)
{
    ::testing::internal::CaptureStderr();
    for (int tick = 1; tick <= 11; ++tick) {
        c->getDeviceList();
        EXPECT_EQ(c->ui().countdownField->text(), "Searching, seconds left: " + QString::number(11 - tick))
            << tick;
        EXPECT_TRUE(ButtonsEnabled(false)) << tick;
    }
    c->getDeviceList();
    EXPECT_TRUE(ButtonsEnabled(true));
    EXPECT_EQ(c->ui().countdownField->text(), "");
    c->getDeviceList();
    EXPECT_EQ(c->counter(), 11);
    EXPECT_TRUE(ButtonsEnabled(true));
    std::string log = ::testing::internal::GetCapturedStderr();
    int lines = 0;
    for (std::size_t at = log.find("vListDevice.size() = 0\n"); at != std::string::npos;
         at = log.find("vListDevice.size() = 0\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 11);

    // With no device, Log In then opens nothing.
    Click(c->ui().loginbutton);
    EXPECT_TRUE(urls.urls.isEmpty());
}

TEST_F(WindowTest, RecordsAppearOnTheNextTickInRegistryOrder)
{
    Ticks(2);
    Feed({MakeRecord("10.231.0.7", "alpha", "NS-1"), MakeRecord("10.231.0.3", "beta", "NS-2", "nebro5"),
          MakeRecord("10.231.0.9", "gamma", "NS-3", "OTHER")});
    EXPECT_EQ(Rows(), 0);
    c->getDeviceList();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(c->count(), 2);
    EXPECT_EQ(Cell(0, 0), "alpha");
    EXPECT_EQ(Cell(0, 1), "10.231.0.7");
    EXPECT_EQ(Cell(0, 2), "NS-1");
    EXPECT_EQ(Cell(1, 0), "beta");
    ASSERT_EQ(c->device().size(), 2);
    EXPECT_EQ(c->device()[1].IP, "10.231.0.3");
    EXPECT_EQ(c->device()[1].DeviceType, "NS-2");
}

TEST_F(WindowTest, SameCountLeavesTheTableAsItIs)
{
    Feed({MakeRecord("10.231.0.7", "alpha", "NS-1", "ZORVA", 1, "id-a")});
    c->getDeviceList();
    ASSERT_EQ(Rows(), 1);
    // A new host name for the same address, and a device replaced by another
    // within one tick: the number stays 1, so the table keeps the first sight.
    Feed({MakeRecord("10.231.0.7", "renamed", "NS-1", "ZORVA", 1, "id-a")});
    c->getDeviceList();
    EXPECT_EQ(Cell(0, 0), "alpha");
    Feed({MakeRecord("10.231.0.7", "", "", "ZORVA", 4, "id-a"), MakeRecord("10.231.0.8", "other", "NS-9")});
    c->getDeviceList();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 1), "10.231.0.7");
    // A change in number rebuilds from the registry.
    Feed({MakeRecord("10.231.0.2", "third", "NS-3")});
    c->getDeviceList();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 0), "other");
}

TEST_F(WindowTest, DevicesAcceptedAfterTheCountdownAreNotShown)
{
    FinishCountdown();
    Feed({MakeRecord("10.231.0.7", "late", "NS-1")});
    Ticks(3);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(WindowTest, RefreshEmptiesTableAndListAndStartsAgainAtTen)
{
    // Disabled during the countdown: a click does nothing.
    Click(c->ui().refreshbutton);
    EXPECT_EQ(probe->requests.size(), 1u);

    Feed({MakeRecord("10.231.0.7", "alpha", "NS-1"), MakeRecord("10.231.0.8", "beta", "NS-2")});
    FinishCountdown();
    ASSERT_EQ(Rows(), 2);
    Click(c->ui().refreshbutton);
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(c->device().isEmpty());
    std::vector<deviceinfo> list;
    CDeviceSearchInterface::GetInstance().GetDeviceList(list);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(probe->requests.size(), 2u);
    EXPECT_EQ(probe->requests.back(), kDefaultRequest);
    EXPECT_TRUE(ButtonsEnabled(false));
    EXPECT_EQ(c->counter(), 0);
    EXPECT_EQ(c->count(), 0);
    EXPECT_FALSE(c->mytimer().isActive()); // stopped by the test, never restarted by Refresh

    c->getDeviceList();
    EXPECT_EQ(c->ui().countdownField->text(), "Searching, seconds left: 10");
    Feed({MakeRecord("10.231.0.8", "beta", "NS-2")});
    c->getDeviceList();
    EXPECT_EQ(Rows(), 1);
}

class OpenDeviceTest : public WindowTest {
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Feed({MakeRecord("10.231.0.20", "mango", "NS-1"), MakeRecord("10.231.0.5", "apple", "NS-2"),
              MakeRecord("10.231.0.13", "zebra", "NS-3")});
        FinishCountdown();
        ASSERT_EQ(Rows(), 3);
        ASSERT_TRUE(ButtonsEnabled(true));
    }
};

TEST_F(OpenDeviceTest, LogInAndMyStorageOpenTheSelectedDevice)
{
    SelectRows({1});
    Click(c->ui().loginbutton);
    Click(c->ui().storagebutton);
    ASSERT_EQ(urls.urls.size(), 2);
    EXPECT_EQ(urls.urls[0].toString(), "http://10.231.0.5");
    EXPECT_EQ(urls.urls[1].toString(), "smb://10.231.0.5");
}

TEST_F(OpenDeviceTest, NothingOpensWithoutExactlyOneSelectedRow)
{
    c->ui().tableview->clearSelection();
    Click(c->ui().loginbutton);
    Click(c->ui().storagebutton);
    SelectRows({0, 2});
    Click(c->ui().loginbutton);
    Click(c->ui().storagebutton);
    EXPECT_TRUE(urls.urls.isEmpty());
}

TEST_F(OpenDeviceTest, AfterSortingTheSelectedRowsDeviceOpens)
{
    ::testing::internal::CaptureStderr();
    QHeaderView* header = c->ui().tableview->horizontalHeader();
    // A click on the host name column's header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("count=11111\n"), std::string::npos) << log;
    const bool ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
    EXPECT_EQ(Cell(0, 0), ascending ? "apple" : "zebra");
    EXPECT_EQ(c->device()[0].HomeHost, "mango"); // the list keeps registry order

    SelectRows({0});
    Click(c->ui().loginbutton);
    ASSERT_EQ(urls.urls.size(), 1);
    EXPECT_EQ(urls.urls[0].toString(), ascending ? "http://10.231.0.5" : "http://10.231.0.13");
}

TEST_F(OpenDeviceTest, CtrlCCopiesTheSelectedAddress)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    SelectRows({2});
    c->ui().tableview->setFocus();
    QTest::keyClick(c->ui().tableview, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.231.0.13");
    SelectRows({0, 1});
    QTest::keyClick(c->ui().tableview, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.231.0.13");
}

TEST_F(OpenDeviceTest, DoubleClickDoesNothing)
{
    QHeaderView* header = c->ui().tableview->horizontalHeader();
    QWidget* viewport = c->ui().tableview->viewport();
    QPoint cell(header->sectionViewportPosition(1) + 5, c->ui().tableview->rowViewportPosition(0) + 3);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell);
    QCoreApplication::processEvents();
    EXPECT_TRUE(urls.urls.isEmpty());
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 1), "10.231.0.20");
}

TEST_F(WindowTest, AddressThatMakesNoPlainUrlOpensNothing)
{
    Feed({MakeRecord("10.231.0.5/admin", "a", "x"), MakeRecord("user@10.231.0.6", "b", "x"),
          MakeRecord("10.231.0.7 x", "c", "x"), MakeRecord("", "d", "x"),
          MakeRecord("10.231.0.8:81", "e", "x"), MakeRecord("10.231.0.9?q", "f", "x")});
    FinishCountdown();
    ASSERT_EQ(Rows(), 6);
    for (int row = 0; row < Rows(); ++row) {
        SelectRows({row});
        Click(c->ui().loginbutton);
        Click(c->ui().storagebutton);
    }
    EXPECT_TRUE(urls.urls.isEmpty()) << urls.urls.front().toString().toStdString();
}

TEST_F(WindowTest, DeviceTextsArePlainAndDecoded)
{
    Feed({MakeRecord("10.231.0.7", "<b>nas</b>", "caf\xC3\xA9"),
          MakeRecord("10.231.0.8", "caf\xE9", "\xE6\x97\xA5")});
    c->getDeviceList();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 0), "<b>nas</b>");
    EXPECT_EQ(Cell(0, 2), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(Cell(1, 0), QString::fromUtf8("caf\xC3\xA9")); // 0xE9 alone is Latin-1
    EXPECT_EQ(Cell(1, 2), QString::fromUtf8("\xE6\x97\xA5"));
}

class NoLanguageFileTest : public ::testing::Test {};

TEST_F(NoLanguageFileTest, KeepsTheLayoutsCaptionsAndShowsTheSecondsAlone)
{
    EnsureApplication();
    TestResources resources("en", QStringLiteral("/nonexistent-nasscout-resources"));
    auto app = std::make_unique<StartedWindow>();
    MainWindow* c = &app->window;
    c->mytimer().stop();
    EXPECT_EQ(c->parseOperation(), nullptr);
    c->getDeviceList();
    EXPECT_EQ(c->ui().countdownField->text(), "10");
    EXPECT_EQ(c->ui().loginbutton->text(), "Log In");
    EXPECT_EQ(c->ui().tableview->model()->headerData(0, Qt::Horizontal).toString(), "Host name");
}

// A language file of the test's choosing, as the program's XML_en.
std::unique_ptr<StartedWindow> LoadWithLanguageFile(QTemporaryDir& directory, const char* fixture)
{
    EnsureApplication();
    EXPECT_TRUE(QDir(directory.path()).mkpath(QStringLiteral("nasscout")));
    EXPECT_TRUE(QFile::copy(QStringLiteral(NASSCOUT_LANGUAGE_FIXTURES "/") + fixture,
                            directory.filePath(QStringLiteral("nasscout/XML_en.xml"))));
    auto app = std::make_unique<StartedWindow>();
    app->window.mytimer().stop();
    return app;
}

TEST(WindowLanguage, BrokenOffFileRelabelsNothingButFeedsTheCountdown)
{
    QTemporaryDir directory;
    TestResources resources("en", directory.path());
    auto app = LoadWithLanguageFile(directory, "broken.xml");
    MainWindow* c = &app->window;
    ASSERT_TRUE(WaitUntil([c] { return c->parseOperation()->isFinished(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(c->ui().loginbutton->text(), "Log In"); // the file's "Open page" never applied
    EXPECT_EQ(c->ui().tableview->model()->headerData(0, Qt::Horizontal).toString(), "Host name");
    c->getDeviceList();
    EXPECT_EQ(c->ui().countdownField->text(), "Seconds: 10");
}

TEST(WindowLanguage, ShortFileShowsTheAlertThroughTheController)
{
    QTemporaryDir directory;
    TestResources resources("en", directory.path());
    auto app = LoadWithLanguageFile(directory, "four.xml");
    MainWindow* c = &app->window;
    ASSERT_TRUE(WaitUntil([c] { return c->ui().loginbutton->text() == "Open page"; }));
    int alerts = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->text() == "aaa")
            ++alerts;
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(c->ui().deviceListField->text(), "Found devices");
}

TEST(WindowLanguage, JapaneseCaptionsComeFromXmlJa)
{
    EnsureApplication();
    TestResources resources("ja");
    auto app = std::make_unique<StartedWindow>();
    MainWindow* c = &app->window;
    c->mytimer().stop();
    ASSERT_TRUE(
        WaitUntil([c] { return c->parseOperation()->isFinished() && c->ui().loginbutton->text() != "Log In"; }));
    EXPECT_EQ(c->ui().loginbutton->text(), QString::fromUtf8("ログイン"));
    c->getDeviceList();
    EXPECT_EQ(c->ui().countdownField->text(), QString::fromUtf8("検索中、残り秒数： 10"));
    // No alert: the file is complete.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr);
}

} // namespace
} // namespace nasscout::test

#include "WindowTest.moc"
