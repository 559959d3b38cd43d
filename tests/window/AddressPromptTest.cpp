// "Search address...": what reaches the search from the dialog, and the box
// that says why a text was refused.
#include "WindowHarness.h"

#include "AddressPrompt.h"

#include <QInputDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

// typed is the dialog's raw input and accept says whether it is confirmed or cancelled; searched
// is the one text the search must then receive.
struct PromptCase {
    const char* name;
    const char* typed;
    bool accept;
    const char* searched; // null: the search is not asked
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }

class AddressPromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(AddressPromptTest, HandsTheTrimmedTextToTheSearchOnlyWhenThereIsOne)
{
    EnsureApplication();
    QMainWindow window;
    auto* button = new QPushButton(&window);
    QStringList searched;
    // The text lookup returns the key itself, so the expected strings are keys and no language
    // file is needed.
    AddressPrompt prompt(
        &window, button, [](const char* key) { return QString::fromLatin1(key); },
        [&](const QString& text, QString&) {
            searched.append(text);
            return true;
        });
    // Armed before the click, because the dialog opens and is answered inside click().
    const std::shared_ptr<QString> asked =
        AnswerNextInput(QString::fromUtf8(GetParam().typed), GetParam().accept);
    button->click();
    // Checked in every case: an empty search list proves something only if the dialog did open.
    EXPECT_EQ(*asked, "input:Search address prompt");
    EXPECT_EQ(searched, GetParam().searched != nullptr ? QStringList{GetParam().searched} : QStringList{});
}

// "Padded" loses its spaces and tab, while "Blank" trims to nothing and is not searched although
// accepted. "Cancelled" types a good address, so only the cancelling can hold the search back.
INSTANTIATE_TEST_SUITE_P(Answers, AddressPromptTest,
                         ::testing::Values(PromptCase{"Typed", "10.231.0.9", true, "10.231.0.9"},
                                           PromptCase{"Padded", "  nas.local \t", true, "nas.local"},
                                           PromptCase{"Blank", "   ", true, nullptr},
                                           PromptCase{"Cancelled", "10.231.0.9", false, nullptr}),
                         [](const ::testing::TestParamInfo<PromptCase>& p) { return p.param.name; });

// Ctrl+L asks too; a box says why the search refused the text, and the
// dialog comes back with the text as typed, to be corrected.
TEST(AddressPrompt, ARefusedTextIsExplainedInABox)
{
    EnsureApplication();
    QMainWindow window;
    auto* button = new QPushButton(&window);
    QStringList searched;
    AddressPrompt prompt(
        &window, button, [](const char* key) { return QString::fromLatin1(key); },
        [&](const QString& text, QString& error) {
            searched.append(text);
            error = QStringLiteral("not an address: ") + text;
            // Refuses the /15 text and accepts the /16 one, so the exchange ends after the second
            // dialog.
            return !text.endsWith(QLatin1String("/15"));
        });
    window.show();
    window.activateWindow();
    // The shortcut is delivered only to an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto asked = std::make_shared<QString>();
    auto again = std::make_shared<QString>();
    OnNextDialog<QInputDialog>(
        [](QInputDialog& input) {
            // The leading space tells the two forms apart: the search gets the trimmed text, the
            // reopened dialog the typed one.
            input.setTextValue(QStringLiteral(" 10.231.0.0/15"));
            input.accept();
            return input.windowTitle();
        },
        asked);
    // The second dialog's answer is armed from the box, not up front, since both dialogs are of
    // the same class and it could otherwise meet the first.
    const std::shared_ptr<QString> box = CloseNextBox([again] {
        OnNextDialog<QInputDialog>(
            [](QInputDialog& input) {
                // Read before the correction overwrites it; this is what the reopened dialog
                // offered.
                const QString kept = input.textValue();
                input.setTextValue(QStringLiteral("10.231.0.0/16"));
                input.accept();
                return kept;
            },
            again);
    });
    // The whole exchange runs inside this key press: dialog, box, dialog again. The results can
    // therefore be checked straight after it.
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    // The button's ellipsis says a dialog follows; the dialog's title has none.
    EXPECT_EQ(*asked, "Search address");
    EXPECT_EQ(*box, "box:not an address: 10.231.0.0/15");
    EXPECT_EQ(*again, " 10.231.0.0/15");
    // Two searches in order, the refused text and its correction, both without the space.
    EXPECT_EQ(searched, (QStringList{"10.231.0.0/15", "10.231.0.0/16"}));
}

} // namespace
} // namespace nasscout::test
