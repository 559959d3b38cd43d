// The window reads well: its text stands out from the slate background, and
// every control has the desktop's size (and, where the language needs no
// script of its own, the desktop's family).
#include "WindowHarness.h"

#include "LanguageFallback.h"
#include "TextContrast.h"

#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

struct Control {
    QString where;
    QFont font;
};

// The fonts the window draws its captions and rows with.
std::vector<Control> Fonts(const MainWindowTestPeer& peer)
{
    const Ui::MainWindow& ui = peer.ui();
    std::vector<Control> controls{{QStringLiteral("rows"), ui.tableview->font()}};
    QAbstractItemModel* model = ui.tableview->model();
    for (int section = 0; section < model->columnCount(); ++section) {
        const QVariant font = model->headerData(section, Qt::Horizontal, Qt::FontRole);
        controls.push_back({QStringLiteral("column %1").arg(section),
                            font.isValid() ? font.value<QFont>() : ui.tableview->horizontalHeader()->font()});
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{
             ui.loginbutton, ui.storagebutton, ui.refreshbutton, ui.addressbutton, ui.copyUrlButton,
             ui.deviceListField, ui.countdownField, ui.detailsField, ui.messageField, peer.placeholder()})
        controls.push_back({widget->objectName(), widget->font()});
    return controls;
}

std::unique_ptr<StartedWindow> StartParsed(const QTemporaryDir& settings)
{
    CDeviceSearchInterface::GetInstance().ClearDeviceList();
    auto app = std::make_unique<StartedWindow>(settings.filePath(QStringLiteral("nasscout.conf")));
    app->peer.mytimer().stop();
    EXPECT_TRUE(WaitUntil([&] { return app->peer.parseOperation()->isFinished(); }));
    QCoreApplication::processEvents();
    return app;
}

TEST(Readability, TextOnTheSlateMeetsTheUsualMinimumContrast)
{
    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources("en");
    auto app = StartParsed(settings);
    const Ui::MainWindow& ui = app->ui();
    const QColor slate = app->window.palette().color(QPalette::Window);
    // The labels on the window's own background, the message bar's included; the
    // placeholder sits on the table's and must not take the slate's text colour.
    const QList<QLabel*> onSlate = {ui.deviceListField, ui.countdownField, ui.detailsField, ui.messageField};
    for (QLabel* label : onSlate + QList<QLabel*>{app->peer.placeholder()}) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QPalette& palette = label->palette();
            if (onSlate.contains(label)) {
                EXPECT_EQ(palette.color(group, label->backgroundRole()), slate)
                    << label->objectName().toStdString();
            }
            EXPECT_GE(ContrastRatio(palette.color(group, label->foregroundRole()),
                                    palette.color(group, label->backgroundRole())),
                      kReadableContrast)
                << label->objectName().toStdString();
        }
    }
}

class DesktopFontTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DesktopFontTest, EveryControlHasTheDesktopsSize)
{
    EnsureApplication();
    QTemporaryDir settings;
    TestResources resources(GetParam());
    auto app = StartParsed(settings);
    const QFont desktop = QApplication::font();
    const QFontDatabase::WritingSystem system = WritingSystemOfLanguage(GetParam());
    if (system != QFontDatabase::Any && !QFontDatabase::writingSystems().contains(system))
        GTEST_SKIP() << "no font for the script (fonts-noto-cjk is not installed)";
    for (const Control& control : Fonts(app->peer)) {
        SCOPED_TRACE(control.where.toStdString() + " in " + control.font.family().toStdString());
        EXPECT_DOUBLE_EQ(control.font.pointSizeF(), desktop.pointSizeF());
        // The rows keep the desktop's family whatever the language: addresses and names are Latin.
        if (system == QFontDatabase::Any || control.where == QLatin1String("rows")) {
            EXPECT_EQ(control.font.family(), desktop.family());
        } else {
            EXPECT_TRUE(QFontDatabase::writingSystems(control.font.family()).contains(system));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DesktopFontTest, ::testing::Values("en", "zh-Hans", "zh-Hant", "ja"));

} // namespace
} // namespace nasscout::test
