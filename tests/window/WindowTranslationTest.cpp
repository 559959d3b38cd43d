// One language throughout the window: Qt's own buttons come from Qt's
// translations, and a refused address is explained by the language file.
#include "WindowHarness.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

// Runs two checks for each language case against a freshly started window. The fixture loads the
// case's language, starts the window and waits for its startup parse to finish, so both tests
// begin from an idle window with an empty device list. One test reads the Cancel label from button
// boxes built on the spot. The other scripts a prompt, a refusal box and a second prompt, then
// compares what each showed with the case's expected texts.
struct TranslationCase {
    const char* language;
    const char* qtLocale; // of Qt's translation file; empty for English
    const char* cancel;
    const char* typed;
    const char* refusal;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported as "ja" rather
// than as raw bytes.
void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.language; }

class WindowTranslationTest : public ::testing::TestWithParam<TranslationCase> {
  protected:
    void SetUp() override
    {
        EnsureApplication();
        const QString locale = QString::fromUtf8(GetParam().qtLocale);
        // For "ja" this looks for qtbase_ja.qm. The empty English locale bypasses the check, since
        // Qt's source texts are already English. A skip leaves before the window exists, and the
        // test body does not run.
        if (!locale.isEmpty() && !QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                                                QStringLiteral("/qtbase_") + locale + QStringLiteral(".qm")))
            GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
        m_resources = std::make_unique<TestResources>(GetParam().language);
        CDeviceSearchInterface::GetInstance().ClearDeviceList();
        app = std::make_unique<StartedWindow>(m_settings.filePath(QStringLiteral("nasscout.conf")));
        app->peer.mytimer().stop();
        ASSERT_TRUE(WaitUntil([&] { return app->peer.parseOperation()->isFinished(); }));
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the window goes first, then its language
    // resources, then the directory holding its settings.
    QTemporaryDir m_settings;
    std::unique_ptr<TestResources> m_resources;
    std::unique_ptr<StartedWindow> app;
};

TEST_P(WindowTranslationTest, QtsOwnButtonsSpeakTheWindowsLanguage)
{
    const QString cancel = QString::fromUtf8(GetParam().cancel);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel,
                    &app->window);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), cancel);
}

TEST_P(WindowTranslationTest, ARefusedAddressIsExplainedInTheWindowsLanguage)
{
    app->window.show();
    // The dialog the user types into, and the box that answers.
    auto cancel = std::make_shared<QString>();
    OnNextDialog<QInputDialog>(
        [text = QString::fromUtf8(GetParam().typed)](QInputDialog& input) {
            const auto* buttons = input.findChild<QDialogButtonBox*>();
            // A missing button box yields an empty string, which fails the comparison below
            // instead of crashing here.
            const QString seen =
                buttons != nullptr ? buttons->button(QDialogButtonBox::Cancel)->text() : QString();
            input.setTextValue(text);
            input.accept();
            return seen;
        },
        cancel);
    // The prompt comes back with the refused text; this time the user gives up.
    auto again = std::make_shared<QString>();
    // The second prompt's handler is installed only from the box's callback, so it cannot take the
    // first prompt.
    const std::shared_ptr<QString> box = CloseNextBox([again] {
        OnNextDialog<QInputDialog>(
            [](QInputDialog& input) {
                input.reject();
                return QStringLiteral("asked again");
            },
            again);
    });
    app->ui().addressbutton->click();
    ASSERT_TRUE(WaitUntil([&] { return !box->isEmpty() && !again->isEmpty(); }));
    EXPECT_EQ(*cancel, QString::fromUtf8(GetParam().cancel));
    EXPECT_EQ(*box, QStringLiteral("box:") + QString::fromUtf8(GetParam().refusal));
    EXPECT_TRUE(app->peer.searchAddresses().isEmpty());
}

// Three different refusals are covered: an octet above 255, a prefix of 15 when 16 is the minimum,
// and a range given on a host name.
INSTANTIATE_TEST_SUITE_P(
    Languages, WindowTranslationTest,
    ::testing::Values(
        TranslationCase{"en", "", "Cancel", "256.1.1.1", "256.1.1.1: not an IPv4 address."},
        TranslationCase{"ja", "ja", "キャンセル", "256.1.1.1", "256.1.1.1：IPv4 アドレスではありません。"},
        TranslationCase{"zh-Hans", "zh_CN", "取消", "10.0.0.0/15",
                        "10.0.0.0/15：前缀长度必须是 16 至 32 之间的数字。"},
        TranslationCase{"zh-Hant", "zh_TW", "取消", "nas.lan/24",
                        "nas.lan/24：位址範圍應為 IPv4 位址、「/」和前置長度（/16 至 /32）。"}));

} // namespace
} // namespace nasscout::test
