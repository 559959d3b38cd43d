// The bar under the table, on the layout's own widgets.
#include "WindowHarness.h"

#include "MessageBar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

// A message after a failed open must not leave that open's Copy URL behind.
TEST(MessageBar, OnlyTheLatestMessagesUrlIsOffered)
{
    // Widgets cannot be built before the application object exists, so this comes first.
    EnsureApplication();
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);
    // A child's isVisible() is true only when its ancestors are shown too; without this the
    // visibility checks below would fail.
    window.show();
    MessageBar bar(ui.messageBar, ui.messageField, ui.copyUrlButton);

    bar.showMessage(QStringLiteral("first"), QUrl(QStringLiteral("http://10.231.0.5")));
    bar.showMessage(QStringLiteral("second"), QUrl(QStringLiteral("smb://10.231.0.6")));
    ASSERT_TRUE(ui.copyUrlButton->isVisible());
    // A known text goes in first, so a click that copies nothing leaves "before" and fails the
    // next check.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(ui.copyUrlButton, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "smb://10.231.0.6");

    // No URL this time: the bar stays up with the new text while the button of the earlier message
    // goes.
    bar.showMessage(QStringLiteral("no route"));
    EXPECT_TRUE(ui.messageBar->isVisible());
    EXPECT_EQ(ui.messageField->text(), "no route");
    EXPECT_FALSE(ui.copyUrlButton->isVisible());
    EXPECT_FALSE(bar.offersUrl());

    bar.hideMessage();
    EXPECT_FALSE(ui.messageBar->isVisible());
    EXPECT_TRUE(ui.messageField->text().isEmpty());
}

// The bar can be closed: its close button hides the message and the URL with it.
TEST(MessageBar, TheCloseButtonHidesTheMessage)
{
    EnsureApplication();
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);
    window.show();
    MessageBar bar(ui.messageBar, ui.messageField, ui.copyUrlButton);
    bar.setCloseText(QStringLiteral("Close it"));
    QToolButton* close = bar.closeButton();
    // Stops the test here on null, since the next lines dereference the pointer.
    ASSERT_NE(close, nullptr);
    // As a child of the bar, the button is hidden along with it.
    EXPECT_EQ(close->parentWidget(), ui.messageBar);
    EXPECT_EQ(close->accessibleName(), "Close it");
    EXPECT_FALSE(close->icon().isNull());

    // Connected before the first message, so the spy records both the show and the hide.
    QSignalSpy shown(&bar, &MessageBar::shownChanged);
    bar.showMessage(QStringLiteral("failed"), QUrl(QStringLiteral("smb://10.231.0.6")));
    ASSERT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(ui.messageBar->isVisible());
    EXPECT_FALSE(bar.offersUrl());
    // One signal for showMessage() and one for the click; a repeated signal fails here, and a
    // lacking one stops the test before at(1) would read past the end.
    ASSERT_EQ(shown.count(), 2);
    EXPECT_TRUE(shown.at(0).front().toBool());
    EXPECT_FALSE(shown.at(1).front().toBool());
}

} // namespace
} // namespace nasscout::test
