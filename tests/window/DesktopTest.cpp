// What the window says about itself: the status line with the count and the
// searching, the title and the icon, the About box, the language kept in the
// settings, the rows by address from the start, and a size that fits the screen.
#include "DesktopFixture.h"

#include "WindowLayout.h"
#include "WindowSettings.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

// Status() and Searching() read through p, which the tests here touch only after Start().
class DesktopTest : public DesktopFixture {
  protected:
    QString Status() const { return p->statusLine().label()->text(); }
    // Looks for the English word, so it only tells something in an English window;
    // WindowInLanguage asks the status line's searching() instead.
    bool Searching() const { return Status().contains(QStringLiteral("searching")); }
};

TEST_F(DesktopTest, TheStatusLineCountsTheRowsAndSaysWhenItIsSearching)
{
    // Follows one window through its states. The count comes from the rows, and the searching part
    // appears and goes without changing it, until a refresh empties the list and starts a search
    // at once.
    Start();
    ASSERT_TRUE(app->window.statusBar()->isVisible());
    EXPECT_EQ(Status(), QString::fromUtf8("Devices: 0 \u2014 searching"));
    FeedAndWait({MakeRecord("10.231.0.7", "alpha", "NS-1"), MakeRecord("10.231.0.8", "beta", "NS-2")}, 2);
    EXPECT_EQ(Status(), QString::fromUtf8("Devices: 2 \u2014 searching"));
    FinishCountdown();
    // The first round's answers have had their time.
    ASSERT_TRUE(WaitUntil([this] { return !Searching(); }, 3 * StatusLine::kRoundMilliseconds));
    EXPECT_EQ(Status(), "Devices: 2");
    // The same address as alpha, sent with no name and 4 as the last value. The count must fall
    // from 2 to 1, so this record takes a row away instead of adding or renaming one.
    FeedAndWait({MakeRecord("10.231.0.7", "", "", "ZORVA", 4)}, 1);
    EXPECT_EQ(Status(), "Devices: 1");
    // A background search keeps the rows it has: the count stays at 1 while the searching part
    // comes back. The refresh further down drops to 0 instead.
    app->window.searchInBackground();
    EXPECT_EQ(Status(), QString::fromUtf8("Devices: 1 \u2014 searching"));
    ASSERT_TRUE(WaitUntil([this] { return !Searching(); }, 3 * StatusLine::kRoundMilliseconds));
    app->window.onRefreash();
    EXPECT_EQ(Status(), QString::fromUtf8("Devices: 0 \u2014 searching"));
}

struct LanguageCase {
    const char* language;
    const char* title;
    const char* count; // the status line with two rows, not searching
};

// googletest finds this by argument-dependent lookup and prints the language in a failure message.
// Without it the message would show the raw bytes of the struct's pointers.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.language; }

// WithParamInterface and not TestWithParam, because DesktopTest already brings the googletest
// fixture base and a second one would make it ambiguous.
class WindowInLanguage : public DesktopTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(WindowInLanguage, TitleAndStatusLineAreInTheWindowsLanguage)
{
    Start(GetParam().language);
    EXPECT_EQ(app->window.windowTitle(), QString::fromUtf8(GetParam().title));
    FeedAndWait({MakeRecord("10.231.0.7", "alpha", "NS-1"), MakeRecord("10.231.0.8", "beta", "NS-2")}, 2);
    FinishCountdown();
    // The count strings have no searching part, so the comparison has to wait until the round is
    // over. Three rounds is an upper limit; the wait ends as soon as the condition holds.
    ASSERT_TRUE(
        WaitUntil([this] { return !p->statusLine().searching(); }, 3 * StatusLine::kRoundMilliseconds));
    EXPECT_EQ(Status(), QString::fromUtf8(GetParam().count));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, WindowInLanguage,
    ::testing::Values(LanguageCase{"en", "nasscout \u2014 NAS Finder", "Devices: 2"},
                      LanguageCase{"zh-Hans", "nasscout \u2014 网络存储查找器", "设备：2"},
                      LanguageCase{"zh-Hant", "nasscout \u2014 網路儲存尋找器", "裝置：2"},
                      LanguageCase{"ja", "nasscout \u2014 NAS 検索", "デバイス: 2"}),
    [](const ::testing::TestParamInfo<LanguageCase>& param) {
        // googletest takes only letters, digits and underscores in a case's name, so the hyphen
        // goes: zh-Hans becomes zhHans. The names must also stay distinct from each other.
        std::string name = param.param.language;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

// The title bar showed a generic icon although the program's own is installed
// (here: drawn by the build into its share/icons).
TEST_F(DesktopTest, TheWindowHasTheProgramsIcon)
{
    Start();
    const QIcon icon = app->window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    // A QIcon made from a file name is not null even if the file cannot be read, so only a pixmap
    // drawn from it shows that there is a picture.
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
}

TEST_F(DesktopTest, AboutNamesTheVersionAndTheLicence)
{
    Start();
    // Help last on the menu bar, as desktops have it.
    ASSERT_FALSE(app->window.menuBar()->actions().isEmpty());
    EXPECT_EQ(p->menus().helpMenu()->menuAction(), app->window.menuBar()->actions().back());
    // Set up before the trigger, so that the handler is waiting when the box appears. The box's
    // text arrives in seen, which stays empty until then.
    std::shared_ptr<QString> seen = CloseNextBox();
    p->menus().aboutAction()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !seen->isEmpty(); }));
    EXPECT_TRUE(seen->contains(QStringLiteral("nasscout " NASSCOUT_VERSION))) << seen->toStdString();
    EXPECT_TRUE(seen->contains(QStringLiteral("MIT License"))) << seen->toStdString();
}

TEST_F(DesktopTest, TheLanguageChosenInSettingsIsKeptForTheNextStart)
{
    Start();
    QAction* japanese = p->menus().languageAction(QStringLiteral("ja"));
    ASSERT_NE(japanese, nullptr);
    // With nothing stored yet, the checked entry is the one with the empty code, which stands for
    // no language chosen.
    EXPECT_TRUE(p->menus().languageAction(QString())->isChecked());
    japanese->trigger();
    EXPECT_TRUE(japanese->isChecked());
    // A fresh WindowSettings on the same file, so the value has been stored and is not only held
    // by the running window.
    EXPECT_EQ(WindowSettings(SettingsFile()).language(), "ja");
    EXPECT_EQ(app->window.statusBar()->currentMessage(), "The language changes at the next start.");
    // This run keeps its captions.
    EXPECT_EQ(Caption(p->ui().loginbutton), "Log In");
    // Going back to the empty code must undo the choice: the setting then reads as empty again, as
    // it did before the first choice.
    p->menus().languageAction(QString())->trigger();
    EXPECT_EQ(WindowSettings(SettingsFile()).language(), "");
}

struct RememberedCase {
    const char* commandLine; // --language, "" for none
    const char* remembered;
    const char* login;
};

// Prints both sources, such as en/ja; with no command line the part before the slash is empty, as
// in /ja.
void PrintTo(const RememberedCase& c, std::ostream* os) { *os << c.commandLine << "/" << c.remembered; }

class RememberedLanguage : public DesktopTest, public ::testing::WithParamInterface<RememberedCase> {};

TEST_P(RememberedLanguage, ComesBeforeTheEnvironmentButNotBeforeTheCommandLine)
{
    // Written before Start(), since the window takes its captions from the settings while it
    // starts and keeps them for that run.
    WindowSettings(SettingsFile()).setLanguage(QString::fromLatin1(GetParam().remembered));
    Start(GetParam().commandLine);
    EXPECT_EQ(Caption(p->ui().loginbutton), QString::fromUtf8(GetParam().login));
    // The menu shows the remembered choice, not the language in use. With en on the command line
    // and ja remembered, the captions are English while the Japanese entry is checked.
    EXPECT_TRUE(p->menus().languageAction(QString::fromLatin1(GetParam().remembered))->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Choices, RememberedLanguage,
                         ::testing::Values(RememberedCase{"", "ja", "ログイン"},
                                           RememberedCase{"", "zh-Hant", "登入"},
                                           RememberedCase{"en", "ja", "Log In"},
                                           RememberedCase{"zh-Hans", "ja", "登录"}));

// As the terminal front end lists them: by address as numbers, 10.231.0.9
// before 10.231.0.10, from the start and at each start.
TEST_F(DesktopTest, RowsAreSortedByAddressFromTheStart)
{
    Start();
    // Fed in the order that sorting as text would give: 10, 100, 9. Rows left unsorted or compared
    // as strings would therefore both fail the checks for 9, 10, 100.
    FeedAndWait({MakeRecord("10.231.0.10", "ten", "NS-1"), MakeRecord("10.231.0.100", "hundred", "NS-1"),
                 MakeRecord("10.231.0.9", "nine", "NS-1")},
                3);
    EXPECT_EQ(Cell(0, 1), "10.231.0.9");
    EXPECT_EQ(Cell(1, 1), "10.231.0.10");
    EXPECT_EQ(Cell(2, 1), "10.231.0.100");
    QHeaderView* header = p->ui().tableview->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), int(DeviceRowModel::IPColumn));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // The user's sort holds for the run; the next start sorts by address again.
    p->ui().tableview->sortByColumn(DeviceRowModel::HomeHostColumn, Qt::AscendingOrder);
    EXPECT_EQ(Cell(0, 0), "hundred");
    // Saved while the table is sorted by name, so that the next start has settings from such a run
    // to read and must still sort by address.
    p->saveSettings();
    // The first window is destroyed before the second one starts on the same settings.
    app.reset();
    Start();
    FeedAndWait({MakeRecord("10.231.0.10", "ten", "NS-1"), MakeRecord("10.231.0.9", "nine", "NS-1")}, 2);
    EXPECT_EQ(p->ui().tableview->horizontalHeader()->sortIndicatorSection(), int(DeviceRowModel::IPColumn));
    EXPECT_EQ(Cell(0, 1), "10.231.0.9");
}

// rect and fitted are the window without its frame; frame holds the margins around it, and rect
// plus frame has to lie inside available.
struct FitCase {
    const char* name;
    QRect rect;
    QRect available;
    QMargins frame;
    QRect fitted;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitInsideTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitInsideTest, ShrinksThenMovesInside)
{
    // The size is cut first, then the position moves. OffTheBottomRight keeps its 400 by 300 and
    // moves to 1024 - 400 = 624 and 768 - 300 = 468. WithItsFrame loses the margins, 1024 - 4 - 4
    // = 1016 and 768 - 24 - 4 = 740, and starts at 4, 24 so that the frame itself begins at 0, 0.
    EXPECT_EQ(FitInside(GetParam().rect, GetParam().available, GetParam().frame), GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(
    Rects, FitInsideTest,
    ::testing::Values(
        FitCase{"Fits", {10, 10, 720, 460}, {0, 0, 1024, 768}, {}, {10, 10, 720, 460}},
        FitCase{"TwiceTheScreen", {0, 0, 2048, 1536}, {0, 0, 1024, 768}, {}, {0, 0, 1024, 768}},
        FitCase{"OffTheBottomRight", {900, 700, 400, 300}, {0, 0, 1024, 768}, {}, {624, 468, 400, 300}},
        FitCase{"AboveAPanel", {0, 0, 720, 460}, {0, 32, 1024, 736}, {}, {0, 32, 720, 460}},
        FitCase{"WithItsFrame", {0, 0, 1024, 768}, {0, 0, 1024, 768}, {4, 24, 4, 4}, {4, 24, 1016, 740}}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

// A size saved on a larger screen (or scaled past this one) pushed the buttons off it.
TEST_F(DesktopTest, ASavedSizeLargerThanTheScreenIsClampedToIt)
{
    {
        // A QWidget cannot be made before the application object, and Start() comes only after
        // this block.
        EnsureApplication();
        QWidget large;
        large.setGeometry(200, 200, 4000, 3000);
        // The temporary QSettings writes its file when it is destroyed at the end of this
        // statement, so the geometry is there for Start() to read.
        QSettings(SettingsFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("window/geometry"), large.saveGeometry());
    }
    Start();
    const QRect available = app->window.screen()->availableGeometry();
    // With the frame the window manager (here the platform) puts around it.
    ASSERT_TRUE(WaitUntil([&] { return available.contains(app->window.frameGeometry()); }))
        << app->window.frameGeometry().width() << "x" << app->window.frameGeometry().height();
    QPushButton* refresh = p->ui().refreshbutton;
    // The button's last pixel, at width - 1 and height - 1, since its own coordinates start at 0.
    // If that corner is on the screen, the button is not cut off at the right or the bottom.
    EXPECT_TRUE(
        available.contains(refresh->mapToGlobal(QPoint(refresh->width() - 1, refresh->height() - 1))));
}

// The countdown's text came and went in the button row and widened the window by itself.
TEST_F(DesktopTest, TheCountdownKeepsOneWidthAndTheWindowItsSize)
{
    Start();
    QLabel* countdown = p->ui().countdownField;
    // Taken while the countdown has not yet written its text; the later checks compare with these
    // two widths.
    const int width = countdown->width();
    const int windowWidth = app->window.width();
    // Equal limits leave the layout no room to stretch or squeeze the label, whatever its text.
    EXPECT_EQ(countdown->minimumWidth(), countdown->maximumWidth());
    app->window.getDeviceList();
    // Lets pending layout requests run. Without it the widths below could still be those from
    // before the text changed.
    QCoreApplication::processEvents();
    ASSERT_FALSE(countdown->text().isEmpty());
    EXPECT_GE(width, countdown->fontMetrics().horizontalAdvance(countdown->text()));
    EXPECT_EQ(countdown->width(), width);
    FinishCountdown();
    QCoreApplication::processEvents();
    EXPECT_TRUE(countdown->text().isEmpty());
    EXPECT_EQ(countdown->width(), width);
    // A second countdown, since the text coming back must not widen the window either.
    app->window.onRefreash();
    app->window.getDeviceList();
    QCoreApplication::processEvents();
    EXPECT_EQ(countdown->width(), width);
    EXPECT_EQ(app->window.width(), windowWidth);
}

// Scaled twice on a small screen, the widest countdown alone would have kept
// the buttons beside it off the screen.
TEST(ReserveWidestText, GivesWayToTheButtonsOnANarrowScreen)
{
    EnsureApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    auto* label = new QLabel(&window);
    auto* button = new QPushButton(QStringLiteral("Refresh"), &window);
    // A fixed width makes the button's share of the row known: the label may only have what is
    // left beside these 300 pixels.
    button->setFixedWidth(300);
    row->addWidget(label);
    row->addWidget(button);
    const int screen = window.screen()->availableGeometry().width();

    // This text is meant to fit, so the label gets its full width, fixed.
    ReserveWidestText(*label, {QStringLiteral("Searching, seconds left: 10")}, window);
    EXPECT_EQ(label->width(), label->minimumWidth());
    EXPECT_GE(label->width(),
              label->fontMetrics().horizontalAdvance(QStringLiteral("Searching, seconds left: 10")));

    // The same label again with 400 wide letters, more than a screen holds. The reserved width
    // must now stay below the text's, and the smallest window, with button and margins, must still
    // fit the screen.
    ReserveWidestText(*label, {QString(400, QLatin1Char('W'))}, window);
    EXPECT_LT(label->maximumWidth(), label->fontMetrics().horizontalAdvance(QString(400, QLatin1Char('W'))));
    EXPECT_LE(window.minimumSizeHint().width(), screen);
}

TEST_F(DesktopTest, TheTableKeepsRoomForRowsInTheSmallestWindow)
{
    Start();
    FeedAndWait({MakeRecord("10.231.0.7", "alpha", "NS-1")}, 1);
    app->window.resize(app->window.minimumSizeHint());
    QCoreApplication::processEvents();
    QTableView* table = p->ui().tableview;
    // The viewport is the table without its header, so this is room for three whole rows.
    EXPECT_GE(table->viewport()->height(), 3 * table->verticalHeader()->defaultSectionSize());
}

} // namespace
} // namespace nasscout::test
