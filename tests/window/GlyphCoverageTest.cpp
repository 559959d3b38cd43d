// Every caption the window shows can be drawn: for each language, each
// character of each caption is in the font the widget ends up with (the
// font itself, not a fallback found at paint time).
#include "WindowHarness.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRawFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

struct Shown {
    QString where;
    QString text;
    QFont font;
};

std::vector<Shown> ShownCaptions(MainWindowTestPeer peer)
{
    const Ui::MainWindow& ui = peer.ui();
    std::vector<Shown> shown;
    QAbstractItemModel* model = ui.tableview->model();
    for (int section = 0; section < model->columnCount(); ++section) {
        const QVariant font = model->headerData(section, Qt::Horizontal, Qt::FontRole);
        shown.push_back({QStringLiteral("column %1").arg(section),
                         model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(),
                         font.isValid() ? font.value<QFont>() : ui.tableview->horizontalHeader()->font()});
    }
    for (QWidget* widget : {static_cast<QWidget*>(ui.loginbutton), static_cast<QWidget*>(ui.storagebutton),
                            static_cast<QWidget*>(ui.refreshbutton), static_cast<QWidget*>(ui.copyUrlButton)})
        shown.push_back({widget->objectName(), static_cast<QPushButton*>(widget)->text(), widget->font()});
    for (QLabel* label : {ui.deviceListField, ui.messageField, peer.placeholder()})
        shown.push_back({label->objectName(), label->text(), label->font()});
    for (QAction* action : peer.contextMenu()->actions())
        if (!action->isSeparator())
            shown.push_back({QStringLiteral("menu"), action->text(), peer.contextMenu()->font()});
    return shown;
}

void ExpectDrawable(const std::vector<Shown>& shown)
{
    for (const Shown& item : shown) {
        SCOPED_TRACE(item.where.toStdString() + ": " + item.text.toStdString());
        EXPECT_FALSE(item.text.isEmpty());
        const QRawFont raw = QRawFont::fromFont(item.font);
        ASSERT_TRUE(raw.isValid()) << item.font.family().toStdString();
        for (char32_t c : item.text.toUcs4()) {
            if (c > 0x20) {
                EXPECT_TRUE(raw.supportsCharacter(c))
                    << "U+" << std::hex << unsigned(c) << " not in " << raw.familyName().toStdString();
            }
        }
    }
}

// Runs the countdown to its end with nothing found, so that the placeholder
// and the readiness lines (this namespace has loopback only) are shown too;
// the countdown's own text is taken on the way.
Shown ShowEverything(MainWindow& window)
{
    const MainWindowTestPeer peer(window);
    peer.mytimer().stop();
    window.show();
    window.getDeviceList();
    Shown countdown{QStringLiteral("countdownField"), peer.ui().countdownField->text(),
                    peer.ui().countdownField->font()};
    while (!peer.finished())
        window.getDeviceList();
    return countdown;
}

class GlyphCoverageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GlyphCoverageTest, EveryCaptionIsInItsWidgetsFont)
{
    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources(GetParam());
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    ASSERT_TRUE(WaitUntil([&] { return app->peer.parseOperation()->isFinished(); }));
    QCoreApplication::processEvents();
    Shown countdown = ShowEverything(app->window);
    ASSERT_TRUE(app->ui().messageBar->isVisible());
    std::vector<Shown> shown = ShownCaptions(app->peer);
    shown.push_back(countdown);
    ExpectDrawable(shown);
    // For people to look at.
    const QString shot = QStringLiteral(NASSCOUT_SCREENSHOT_DIR "/window-offscreen-%1.png").arg(GetParam());
    EXPECT_TRUE(app->window.grab().save(shot));
}

INSTANTIATE_TEST_SUITE_P(Languages, GlyphCoverageTest, ::testing::Values("en", "zh-Hans", "zh-Hant", "ja"));

// A language file naming a family that is not installed: the captions still
// get a font with their glyphs, one for the language's writing system.
TEST(GlyphCoverage, MissingFamilyFallsBackToOneWithTheGlyphs)
{
    EnsureApplication();
    QTemporaryDir directory;
    ASSERT_TRUE(QDir(directory.path()).mkpath(QStringLiteral("nasscout")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NASSCOUT_LANGUAGE_FIXTURES "/missing_family_ch.xml"),
                            directory.filePath(QStringLiteral("nasscout/XML_ch.xml"))));
    TestResources resources("zh-Hans", directory.path());
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    auto app = std::make_unique<StartedWindow>(directory.filePath(QStringLiteral("nasscout.conf")));
    ASSERT_TRUE(WaitUntil([&] { return Caption(app->ui().loginbutton) == QString::fromUtf8("登录"); }));
    Shown countdown = ShowEverything(app->window);
    EXPECT_NE(app->ui().loginbutton->font().family(), "No Such Family SC");
    EXPECT_TRUE(QFontDatabase::writingSystems(app->ui().loginbutton->font().family())
                    .contains(QFontDatabase::SimplifiedChinese));
    EXPECT_DOUBLE_EQ(app->ui().loginbutton->font().pointSizeF(), 13);
    std::vector<Shown> shown = ShownCaptions(app->peer);
    shown.push_back(countdown);
    ExpectDrawable(shown);
}

} // namespace
} // namespace nasscout::test
