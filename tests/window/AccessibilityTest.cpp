// The window through the accessibility tree, as a screen reader meets it:
// every control has a name and a description from the language file, and Tab
// goes from the table through the buttons in order.
#include "WindowHarness.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace nasscout::test {
namespace {

// loginName is UTF-8 and is held against both the login button's caption and its accessible name,
// so it has to match the language file's text exactly.
struct AccessibleCase {
    const char* language;
    const char* loginName;
};

void PrintTo(const AccessibleCase& c, std::ostream* os) { *os << c.language; }

class AccessibilityTest : public ::testing::TestWithParam<AccessibleCase> {};

TEST_P(AccessibilityTest, EveryControlIsNamedAndDescribedAndTabGoesInOrder)
{
    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources(GetParam().language);
    // The registry is one instance for the whole process: a device left in it would spoil the
    // count of one row below.
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    MainWindow& window = app->window;
    MainWindowTestPeer& peer = app->peer;
    peer.mytimer().stop();
    window.show();
    // The caption changes once the language file has been read and applied; names looked up before
    // that could belong to no language yet.
    ASSERT_TRUE(
        WaitUntil([&] { return Caption(peer.ui().loginbutton) == QString::fromUtf8(GetParam().loginName); }));
    Feed({MakeRecord("10.231.0.7", "alpha", "NS-1")});
    ASSERT_TRUE(WaitUntil([&] { return peer.device().size() == 1; }));
    // The timer is stopped, so these calls are the ticks that bring the countdown to its end.
    while (!peer.finished())
        window.getDeviceList();

    // The walk: every interface below the window, with its widget.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(root, nullptr);
    // Keyed by object, so that a control's interface is found from its widget pointer. Qt owns the
    // interfaces; nothing here deletes them.
    QMap<QObject*, QAccessibleInterface*> found;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        // Guards against a tree that loops back on itself. A failed assertion returns from this
        // call of the lambda only, so the test is marked failed but goes on.
        ASSERT_LT(depth, 20);
        // Nodes without an object of their own, such as table cells, are not recorded, yet their
        // children are still visited.
        if (node->object() != nullptr)
            found.insert(node->object(), node);
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i))
                walk(child, depth + 1);
    };
    walk(root, 0);

    const Ui::MainWindow& ui = peer.ui();
    const QList<QWidget*> controls = {ui.tableview,      ui.loginbutton,  ui.storagebutton,  ui.refreshbutton,
                                      ui.countdownField, ui.detailsField, ui.deviceListField};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Has to end the test here: value() gives null for a missing key, and the lines below
        // dereference it.
        ASSERT_TRUE(found.contains(control));
        QAccessibleInterface* node = found.value(control);
        EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(node->text(QAccessible::Description).isEmpty());
        EXPECT_EQ(node->text(QAccessible::Name), control->accessibleName());
    }
    EXPECT_EQ(found.value(ui.loginbutton)->text(QAccessible::Name), QString::fromUtf8(GetParam().loginName));
    EXPECT_EQ(found.value(ui.loginbutton)->role(), QAccessible::Button);
    EXPECT_EQ(found.value(ui.tableview)->role(), QAccessible::Table);
    // The table's cells are reachable too, with the device's texts.
    QAccessibleInterface* table = found.value(ui.tableview);
    ASSERT_NE(table->tableInterface(), nullptr);
    EXPECT_EQ(table->tableInterface()->rowCount(), 1);
    // Column 1 holds the address, and the cell's accessible name is the text it shows.
    EXPECT_EQ(table->tableInterface()->cellAt(0, 1)->text(QAccessible::Name), "10.231.0.7");

    // Tab order: the table, then the buttons left to right.
    window.activateWindow();
    // Without an active window there is no focus widget, and the key presses below would have no
    // target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ui.tableview->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == ui.tableview; }));
    for (QWidget* next : {static_cast<QWidget*>(ui.addressbutton), static_cast<QWidget*>(ui.loginbutton),
                          static_cast<QWidget*>(ui.storagebutton), static_cast<QWidget*>(ui.refreshbutton)}) {
        // Each Tab goes to whatever has the focus now, so one wrong stop shifts the ones after it.
        // The first press leaves the table only if the view does not use Tab to move between its
        // cells.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // The window goes first, so that clearing the registry has no listening window to report to.
    app.reset();
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
}

INSTANTIATE_TEST_SUITE_P(Languages, AccessibilityTest,
                         ::testing::Values(AccessibleCase{"en", "Log In"}, AccessibleCase{"zh-Hans", "登录"},
                                           AccessibleCase{"zh-Hant", "登入"},
                                           AccessibleCase{"ja", "ログイン"}));

} // namespace
} // namespace nasscout::test
