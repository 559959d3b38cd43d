// The window from the keyboard alone: the Tab chain from left to right, Enter
// on the focused button, the desktop's keys for Refresh and Quit, mnemonics
// from the captions, and a focus ring that can be seen.
#include "DesktopFixture.h"

#include "FocusRing.h"

#include <QMenuBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

class KeyboardTest : public DesktopFixture {
  protected:
    // Started, two devices listed, the countdown over and the window active,
    // as the shortcuts need it.
    void StartWithDevices(const char* language = "en")
    {
        Start(language);
        FeedAndWait({MakeRecord("10.231.0.20", "mango", "NS-1"), MakeRecord("10.231.0.5", "apple", "NS-2")},
                    2);
        FinishCountdown();
        urls.From(app->peer.opener());
        app->window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app->window));
    }
    void Focus(QWidget* widget)
    {
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitUntil([widget] { return QApplication::focusWidget() == widget; }));
    }
    QWidget* Focused() const { return QApplication::focusWidget(); }

    CaughtUrls urls;
};

TEST_F(KeyboardTest, TabGoesFromTheTableThroughTheButtonsLeftToRightAndBack)
{
    StartWithDevices();
    const Ui::MainWindow& ui = p->ui();
    const QList<QWidget*> chain = {ui.addressbutton, ui.loginbutton, ui.storagebutton, ui.refreshbutton,
                                   ui.tableview};
    Focus(ui.tableview);
    for (QWidget* next : chain) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        EXPECT_EQ(Focused(), next) << next->objectName().toStdString();
    }
    QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), ui.refreshbutton);
}

struct EnterCase {
    const char* name;
    QPushButton* Ui::MainWindow::*button;
    Qt::Key key;
    const char* url; // what opens; null for Refresh
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class EnterOnButton : public KeyboardTest, public ::testing::WithParamInterface<EnterCase> {};

// Enter on a focused button did nothing: the window is no dialog, so its
// buttons were not pressed by it.
TEST_P(EnterOnButton, EnterOnTheFocusedButtonPressesIt)
{
    StartWithDevices();
    p->ui().tableview->selectRow(0); // 10.231.0.5: sorted by address
    QPushButton* button = p->ui().*GetParam().button;
    Focus(button);
    QTest::keyClick(button, GetParam().key);
    if (GetParam().url != nullptr) {
        ASSERT_EQ(urls.urls.size(), 1);
        EXPECT_EQ(urls.urls.front().toString(), GetParam().url);
    } else {
        EXPECT_TRUE(urls.urls.isEmpty());
        EXPECT_EQ(Rows(), 0);
        EXPECT_FALSE(p->finished());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EnterOnButton,
    ::testing::Values(
        EnterCase{"LogInReturn", &Ui::MainWindow::loginbutton, Qt::Key_Return, "http://10.231.0.5"},
        EnterCase{"LogInEnter", &Ui::MainWindow::loginbutton, Qt::Key_Enter, "http://10.231.0.5"},
        EnterCase{"MyStorage", &Ui::MainWindow::storagebutton, Qt::Key_Return, "smb://10.231.0.5"},
        EnterCase{"Refresh", &Ui::MainWindow::refreshbutton, Qt::Key_Return, nullptr}),
    [](const ::testing::TestParamInfo<EnterCase>& param) { return std::string(param.param.name); });

TEST_F(KeyboardTest, EnterOnSearchAddressOpensItsDialog)
{
    StartWithDevices();
    Focus(p->ui().addressbutton);
    std::shared_ptr<QString> seen = AnswerNextInput(QString(), false);
    QTest::keyClick(p->ui().addressbutton, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !seen->isEmpty(); }));
    EXPECT_TRUE(seen->startsWith(QStringLiteral("input:")));
}

class RefreshKey : public KeyboardTest, public ::testing::WithParamInterface<QKeyCombination> {};

TEST_P(RefreshKey, RefreshesOnceTheCountdownIsOverAndNotBefore)
{
    StartWithDevices();
    const std::size_t sent = InstallSearchProbe().requests.size();
    QTest::keyClick(p->ui().tableview, GetParam().key(), GetParam().keyboardModifiers());
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(p->counter(), 0);
    ASSERT_TRUE(WaitUntil([&] { return InstallSearchProbe().requests.size() >= sent + 1; }));

    // In the countdown that follows, Refresh is off for the keys as for the button.
    FeedAndWait({MakeRecord("10.231.0.7", "kiwi", "NS-4")}, 1);
    app->window.getDeviceList();
    QTest::keyClick(p->ui().tableview, GetParam().key(), GetParam().keyboardModifiers());
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(p->counter(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, RefreshKey,
                         ::testing::Values(QKeyCombination(Qt::Key_F5),
                                           QKeyCombination(Qt::ControlModifier, Qt::Key_R)));

[[noreturn]] void StartAndPressQuit()
{
    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources;
    StartedWindow app(settings.filePath(QStringLiteral("nasscout.conf")));
    app.window.show();
    app.window.activateWindow();
    if (QTest::qWaitForWindowActive(&app.window)) {
        std::fprintf(stderr, "pressing quit\n");
        QTest::keyClick(&app.window, Qt::Key_Q, Qt::ControlModifier);
    }
    std::_Exit(0); // the window's closing should never get here
}

// Ctrl+Q closes the window as its close button does: status 1.
TEST(QuitKey, CtrlQEndsTheProcessAsClosingTheWindowDoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartAndPressQuit(), ::testing::ExitedWithCode(1), "pressing quit");
}

struct MnemonicCase {
    const char* caption;
    const char* takenBefore;
    const char* marked;
    const char* takenAfter;
};

void PrintTo(const MnemonicCase& c, std::ostream* os) { *os << c.caption << " / " << c.takenBefore; }

class MnemonicTest : public ::testing::TestWithParam<MnemonicCase> {};

TEST_P(MnemonicTest, MarksTheFirstFreeLetterWordStartsFirst)
{
    QString taken = QString::fromUtf8(GetParam().takenBefore);
    EXPECT_EQ(WithMnemonic(QString::fromUtf8(GetParam().caption), taken),
              QString::fromUtf8(GetParam().marked));
    EXPECT_EQ(taken, QString::fromUtf8(GetParam().takenAfter));
}

INSTANTIATE_TEST_SUITE_P(Captions, MnemonicTest,
                         ::testing::Values(MnemonicCase{"Log In", "", "&Log In", "l"},
                                           MnemonicCase{"Search address...", "s", "Search &address...", "sa"},
                                           MnemonicCase{"Settings", "s", "S&ettings", "se"},
                                           MnemonicCase{"&Refresh", "", "&Refresh", "r"},
                                           MnemonicCase{"Save && Quit", "", "&Save && Quit", "s"},
                                           MnemonicCase{"abc", "abc", "abc", "abc"},
                                           MnemonicCase{"登录", "", "登录", ""},
                                           MnemonicCase{"URL をコピー", "u", "U&RL をコピー", "ur"}));

// The buttons and the menu titles: one marker each, no letter twice (Alt
// would hit one of them only), and none in Chinese or Japanese captions.
class WindowMnemonics : public KeyboardTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowMnemonics, OneLetterEachInLatinScriptNoneInCjk)
{
    StartWithDevices(GetParam());
    const bool latin = QString::fromLatin1(GetParam()) == QLatin1String("en");
    QStringList texts;
    for (QAction* menu : app->window.menuBar()->actions())
        texts.append(menu->text());
    for (QPushButton* button : {p->ui().loginbutton, p->ui().storagebutton, p->ui().refreshbutton,
                                p->ui().addressbutton, p->ui().copyUrlButton})
        texts.append(button->text());
    QString letters;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        EXPECT_EQ(mnemonic.isEmpty(), !latin);
        EXPECT_EQ(text.count(QLatin1Char('&')), latin ? 1 : 0);
        if (latin) {
            const QChar letter = text.at(text.indexOf(QLatin1Char('&')) + 1).toLower();
            EXPECT_FALSE(letters.contains(letter));
            letters.append(letter);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowMnemonics, ::testing::Values("en", "zh-Hans", "zh-Hant", "ja"));

TEST_F(KeyboardTest, AltAndTheMarkedLetterPressesTheButton)
{
    StartWithDevices();
    p->ui().tableview->selectRow(0);
    ASSERT_EQ(p->ui().loginbutton->text(), "&Log In");
    ASSERT_EQ(p->ui().storagebutton->text(), "&My Storage");
    // A mnemonic presses the button as a click would be seen: a moment later.
    QTest::keyClick(p->ui().tableview, Qt::Key_L, Qt::AltModifier);
    ASSERT_TRUE(WaitUntil([this] { return urls.urls.size() == 1; }));
    QTest::keyClick(p->ui().tableview, Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(WaitUntil([this] { return urls.urls.size() == 2; }));
    EXPECT_EQ(urls.urls[0].toString(), "http://10.231.0.5");
    EXPECT_EQ(urls.urls[1].toString(), "smb://10.231.0.5");
}

// The style's own ring was a faint line in the highlight colour: the focused
// button's edge is now drawn in the window's text colour.
TEST_F(KeyboardTest, TheFocusedButtonsEdgeIsInTheTextColour)
{
    StartWithDevices();
    QPushButton* button = p->ui().refreshbutton;
    const QColor text = button->palette().color(QPalette::WindowText);
    auto edge = [button] {
        const QImage image = button->grab().toImage();
        return image.pixelColor(FocusRingStyle::kWidth / 2, image.height() / 2);
    };
    Focus(p->ui().tableview);
    EXPECT_NE(edge(), text);
    Focus(button);
    EXPECT_EQ(edge(), text);
}

} // namespace
} // namespace nasscout::test
