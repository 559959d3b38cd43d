// Relabelling the real widgets of the window's layout, offscreen.
#include "Relabel.h"
#include "../window/MainWindowTestPeer.h"
#include "ParseHarness.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

// Gives each test a fresh window and pointers to the five widgets that get relabelled. The widgets
// belong to the window, so outlets is valid only as long as window lives.
class RelabelTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        EnsureApplication();
        // The font checks compare with this family; a fatal failure here keeps the test body from
        // running on a machine without it.
        ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
        // The window's layout and models, not started: no library, no search.
        window = std::make_unique<MainWindow>();
        const Ui::MainWindow& ui = MainWindowTestPeer(*window).ui();
        // Filled by position, so the order must match the members of LanguageOutlets.
        outlets = {ui.tableview, ui.loginbutton, ui.refreshbutton, ui.storagebutton, ui.deviceListField};
        window->show();
    }

    void TearDown() override
    {
        // An alert is a window of its own that nobody closes in a test. Left alive, it would be
        // counted by Alerts() in the next one. The loop runs over a copy of the list, so deleting
        // a widget does not upset it.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget) != nullptr)
                delete widget;
    }

    void Relabel(const char* fixture)
    {
        // Kept in the member, so that the table is still there after this helper returns.
        outcome = ParseFixture(fixture);
        ASSERT_NE(outcome.operation->currentParseBatchDic(), nullptr);
        RelabelWindow(outlets, outcome.table());
    }

    // The section is the model's column, which stays the same when the user drags columns into
    // another order.
    QString Header(int section) const
    {
        return outlets.tableview->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    // An invalid QVariant means that the model has no font of its own for this column.
    QVariant HeaderFont(int section) const
    {
        return outlets.tableview->model()->headerData(section, Qt::Horizontal, Qt::FontRole);
    }

    // Only visible boxes count, because topLevelWidgets() also lists hidden ones.
    static QList<QMessageBox*> Alerts()
    {
        QList<QMessageBox*> alerts;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
                alerts.append(box);
        return alerts;
    }

    std::unique_ptr<MainWindow> window;
    LanguageOutlets outlets;
    ParseOutcome outcome;
};

// family() gives the family that was asked for, which need not be the one drawn. pointSizeF() is
// -1 for a font sized in pixels, so such a font fails here.
void ExpectFont(const QFont& font, const char* family, double size)
{
    EXPECT_EQ(font.family(), QString::fromLatin1(family));
    EXPECT_DOUBLE_EQ(font.pointSizeF(), size);
}

TEST_F(RelabelTest, EightEntriesSetEveryCaptionAndFontWithoutAlert)
{
    Relabel("eight.xml");
    EXPECT_EQ(Header(0), "Name");
    EXPECT_EQ(Header(1), "Address");
    EXPECT_EQ(Header(2), "Kind");
    ExpectFont(HeaderFont(0).value<QFont>(), "DejaVu Sans", 9);
    ExpectFont(HeaderFont(2).value<QFont>(), "DejaVu Sans Mono", 11);
    EXPECT_EQ(outlets.loginbutton->text(), "Open page");
    ExpectFont(outlets.loginbutton->font(), "DejaVu Serif", 12);
    EXPECT_EQ(outlets.refreshbutton->text(), "Search again");
    ExpectFont(outlets.refreshbutton->font(), "DejaVu Sans", 13);
    EXPECT_EQ(outlets.storagebutton->text(), "Open share");
    ExpectFont(outlets.storagebutton->font(), "DejaVu Sans", 14);
    EXPECT_EQ(outlets.deviceListField->text(), "Found devices");
    ExpectFont(outlets.deviceListField->font(), "DejaVu Sans", 15);
    // Gives an alert that was merely queued the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Alerts().isEmpty());
}

TEST_F(RelabelTest, FourEntriesShowTheAlertAndApplyWhatExists)
{
    // Taken before relabelling, because the expected value for a key the file lacks is whatever
    // the layout had set.
    const QString refreshBefore = outlets.refreshbutton->text();
    const QFont refreshFontBefore = outlets.refreshbutton->font();
    const QString header1Before = Header(1);
    Relabel("four.xml");
    // Not waited for: RelabelWindow returned with the alert still open.
    QList<QMessageBox*> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1);
    QMessageBox* alert = alerts.front();
    EXPECT_EQ(alert->text(), "aaa");
    EXPECT_EQ(alert->informativeText(), "bbb");
    // The alert must not block the window: it is non-modal itself, and no other modal widget may
    // be active either.
    EXPECT_EQ(alert->windowModality(), Qt::NonModal);
    EXPECT_TRUE(alert->isWindow());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");

    EXPECT_EQ(Header(0), "Name");
    EXPECT_EQ(outlets.loginbutton->text(), "Open page");
    EXPECT_EQ(outlets.deviceListField->text(), "Found devices");
    // Keys the file lacks leave their controls as they were.
    EXPECT_EQ(Header(1), header1Before);
    EXPECT_FALSE(HeaderFont(1).isValid());
    EXPECT_EQ(outlets.refreshbutton->text(), refreshBefore);
    EXPECT_EQ(outlets.refreshbutton->font(), refreshFontBefore);
}

TEST_F(RelabelTest, SizesReadAsDecimalsAndUnknownFontsLeaveTheFont)
{
    // The size expected where the file's size is not usable: the family is still applied, at the
    // application's point size.
    const double defaultSize = QApplication::font().pointSizeF();
    const QVariant header0FontBefore = HeaderFont(0);
    Relabel("sizes.xml");
    ExpectFont(outlets.loginbutton->font(), "DejaVu Sans", 12.5);
    ExpectFont(outlets.refreshbutton->font(), "DejaVu Sans", defaultSize);
    ExpectFont(outlets.storagebutton->font(), "DejaVu Sans", 14);
    ExpectFont(outlets.deviceListField->font(), "DejaVu Sans", defaultSize);
    // A family that is not installed: the text is set, the font stays.
    EXPECT_EQ(Header(0), "No such font");
    // Compared as variants, so this also holds when the column had no font to begin with.
    EXPECT_EQ(HeaderFont(0), header0FontBefore);
}

TEST_F(RelabelTest, ColumnCaptionsGoByDisplayPosition)
{
    outlets.tableview->horizontalHeader()->setSectionsMovable(true);
    // Both arguments are display positions, so the last column moves to the front.
    outlets.tableview->horizontalHeader()->moveSection(2, 0); // display order: 2, 0, 1
    Relabel("eight.xml");
    // The first caption goes to the column displayed first, which is now model column 2. Display
    // position 1 holds column 0 and position 2 holds column 1, so they get "Address" and "Kind".
    EXPECT_EQ(Header(2), "Name");
    EXPECT_EQ(Header(0), "Address");
    EXPECT_EQ(Header(1), "Kind");
}

TEST_F(RelabelTest, CaptionsAreShownAsPlainText)
{
    // The XML parser turns the entities into a literal <b>, which is just what a QLabel in its
    // default AutoText mode would take for rich text.
    outcome =
        Parse("<LanguageCFG><NODE><KEY KeyString='Device List' String='&lt;b&gt;bold&lt;/b&gt;'/></NODE>"
              "</LanguageCFG>");
    RelabelWindow(outlets, outcome.table());
    EXPECT_EQ(outlets.deviceListField->text(), "<b>bold</b>");
    // The text alone would be equal in either mode; the format is what makes the tags show as
    // characters.
    EXPECT_EQ(outlets.deviceListField->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace nasscout::test
