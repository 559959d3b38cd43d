/*
 * Parses XML caption files and checks the table of FontNode entries that results, along with the
 * signals sent on the way. Most tests go through Parse or ParseFixture, which run the operation on
 * a pool thread and return once its queued signals have arrived; one test calls run() itself to
 * watch the steps in between. A good parse posts reflashLanguage once, while a parse that breaks
 * off posts none and reports an error, yet leaves the entries stored before it readable. The last
 * suites apply the same parse to differently encoded fixtures and to the language files in the
 * build's resources, including whether their fonts have the needed characters.
 */
#include "Captions.h"
#include "FontSize.h"
#include "LanguageFallback.h"
#include "ParseHarness.h"
#include "Relabel.h"

#include <QApplication>
#include <QRawFont>

#include <gtest/gtest.h>

namespace nasscout::test {
namespace {

// The keys expected from eight.xml. The shipped files must have them too, together with the keys
// in kWindowCaptionKeys.
const char* const kAllKeys[] = {"List1",   "List2",      "List3",       "Log In",
                                "Refresh", "My storage", "Device List", "Search Time"};

TEST(ParseOperation, EightEntriesFillTheTableAndHandItOver)
{
    ParseOutcome outcome = ParseFixture("eight.xml");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.reflashPosts, 1);
    EXPECT_TRUE(outcome.tableInNotification);
    // Fatal on a mismatch, because the lines below dereference an entry.
    ASSERT_EQ(outcome.table().size(), 8u);
    for (const char* key : kAllKeys)
        EXPECT_NE(outcome.entry(key), nullptr) << key;
    const FontNode* login = outcome.entry("Log In");
    EXPECT_EQ(login->KeyString, "Log In");
    EXPECT_EQ(login->String, "Open page");
    EXPECT_EQ(login->Font, "DejaVu Serif");
    EXPECT_EQ(login->FontSize, "12");
    // An attribute the KEY does not give stays an empty optional, which differs from an empty
    // string.
    EXPECT_FALSE(login->FontColor);
    EXPECT_FALSE(login->FontOffset);
}

TEST(ParseOperation, LaterNodeWithTheSameKeyReplacesTheEarlier)
{
    ParseOutcome outcome = ParseFixture("duplicate.xml");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.table().size(), 2u);
    EXPECT_EQ(outcome.entry("Log In")->String, "Second");
    EXPECT_EQ(outcome.entry("Log In")->Font, "DejaVu Serif");
}

// A second KEY in the same NODE is not merged with the first: properties it does not give end up
// empty instead of keeping the earlier value.
TEST(ParseOperation, SecondKeyOverwritesAllSixProperties)
{
    ParseOutcome outcome = ParseFixture("twokeys.xml");
    const FontNode* login = outcome.entry("Log In");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->String, "Second");
    EXPECT_EQ(login->FontSize, "12");
    EXPECT_FALSE(login->Font);
    EXPECT_FALSE(login->FontColor);
    EXPECT_FALSE(login->FontOffset);
}

TEST(ParseOperation, NamesInAnotherCaseOrWithAPrefixAreIgnored)
{
    ParseOutcome outcome = ParseFixture("wrongcase.xml");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.reflashPosts, 1);
    EXPECT_EQ(outcome.table().size(), 1u);
    EXPECT_EQ(outcome.entry("List1"), nullptr);
    EXPECT_EQ(outcome.entry("List2"), nullptr);
    EXPECT_EQ(outcome.entry("List3"), nullptr);
    EXPECT_EQ(outcome.entry("Refresh"), nullptr);
    // Predefined entities and character references are resolved.
    ASSERT_NE(outcome.entry("Log In"), nullptr);
    // The three escaped bytes are U+263A in UTF-8. The <b> at the end is text that came from
    // entities, so it must arrive as characters and not as an element.
    EXPECT_EQ(outcome.entry("Log In")->String, "kept & \xE2\x98\xBA <b>");
}

// A KEY in a wrong-case <node> after a good NODE used to rewrite the entry that
// NODE had already stored, which the table holds itself.
TEST(ParseOperation, WrongCaseNodeAfterAGoodNodeLeavesItsEntryAlone)
{
    ParseOutcome outcome = ParseFixture("wrongcase_after_node.xml");
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.table().size(), 2u);
    EXPECT_EQ(outcome.entry("Log In")->String, "Log In");
    EXPECT_EQ(outcome.entry("Log In")->Font, "DejaVu Sans");
    EXPECT_EQ(outcome.entry("Log In")->FontSize, "10");
    EXPECT_EQ(outcome.entry("Refresh")->String, "Refresh");
    EXPECT_EQ(outcome.entry("Device List"), nullptr);
}

TEST(ParseOperation, BrokenOffFileReportsTheErrorAndKeepsEarlierEntries)
{
    ParseOutcome outcome = ParseFixture("broken.xml");
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.error->message.empty());
    EXPECT_GT(outcome.error->line, 0);
    // No hand-over is posted after an error, but the operation still counts as finished and its
    // table can be read. Code that waits for reflashLanguage alone would wait forever here.
    EXPECT_EQ(outcome.reflashPosts, 0);
    EXPECT_TRUE(outcome.operation->isFinished());
    EXPECT_EQ(outcome.table().size(), 2u);
    ASSERT_NE(outcome.entry("Search Time"), nullptr);
    EXPECT_EQ(outcome.entry("Search Time")->String, "Seconds:");
    EXPECT_EQ(outcome.entry("Refresh"), nullptr);
}

TEST(ParseOperation, RootOtherThanLanguageCfgBuildsTheTableWithoutHandOver)
{
    // A LanguageCFG inside another root is not the root's end either.
    ParseOutcome outcome = ParseFixture("otherroot.xml");
    // A different root is no error: the entries are stored as usual, and just the notification is
    // left out.
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.reflashPosts, 0);
    EXPECT_EQ(outcome.table().size(), 2u);
}

TEST(ParseOperation, StopsAtTheFirstError)
{
    // Two errors; the NODE between them is never seen.
    ParseOutcome outcome = Parse("<LanguageCFG><NODE><KEY KeyString='a' KeyString='b'/></NODE>"
                                 "<NODE><KEY KeyString='Log In'/></NODE><x></y></LanguageCFG>");
    ASSERT_TRUE(outcome.error);
    // The first error is the repeated KeyString attribute, the second the <x> closed by </y>.
    // Looking for the attribute's name in the message shows that it is the first one that was
    // kept.
    EXPECT_NE(outcome.error->message.find("KeyString"), std::string::npos) << outcome.error->message;
    EXPECT_EQ(outcome.entry("Log In"), nullptr);
    EXPECT_EQ(outcome.reflashPosts, 0);
}

TEST(ParseOperation, KeyBeforeAnyNodeChangesNothing)
{
    // Three ways to store nothing: a KEY outside a NODE, a NODE without a KEY, and a KEY without
    // KeyString. The parse still succeeds and hands over an empty table.
    ParseOutcome outcome = Parse("<LanguageCFG><KEY KeyString='Log In' String='x'/>"
                                 "<NODE/><NODE><KEY String='no key'/></NODE></LanguageCFG>");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.reflashPosts, 1);
    EXPECT_TRUE(outcome.table().empty());
}

TEST(ParseOperation, EmptyOrUnsupportedInputIsAnError)
{
    // In order: no bytes, an encoding the parser does not know, text without a root element, bytes
    // that are not valid UTF-8 (the default when nothing is declared), and an external entity used
    // in an attribute value, which XML forbids.
    for (const char* bytes :
         {"", "<?xml version='1.0' encoding='NO-SUCH-CODE'?><LanguageCFG/>", "not xml at all",
          "<LanguageCFG><NODE><KEY KeyString='\xFF\xFE'/></NODE></LanguageCFG>",
          // An external entity is never read, even through an attribute.
          "<!DOCTYPE LanguageCFG [<!ENTITY ext SYSTEM 'file:///etc/hostname'>]>"
          "<LanguageCFG><NODE><KEY KeyString='&ext;'/></NODE></LanguageCFG>"}) {
        ParseOutcome outcome = Parse(QByteArray(bytes));
        // The input is printed on failure because the five cases share one test body and have no
        // names of their own.
        EXPECT_TRUE(outcome.error) << bytes;
        EXPECT_TRUE(outcome.table().empty()) << bytes;
    }
}

TEST(ParseOperation, TableIsHiddenUntilHandedOverOrFinished)
{
    EnsureApplication();
    auto operation = std::make_shared<ParseOperation>(ReadFile(Fixture("eight.xml")));
    EXPECT_EQ(operation->currentParseBatchDic(), nullptr);
    QSignalSpy reflash(operation.get(), &ParseOperation::reflashLanguage);
    // On this thread, as the pool would; the table stays hidden until the
    // queued hand-off has run here.
    operation->run();
    ASSERT_TRUE(operation->isFinished());
    // The signal is queued even though run() was called on this very thread: the operation is
    // finished, but the spy sees nothing until the posted events are sent.
    EXPECT_EQ(reflash.size(), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reflash.size(), 1);
    ASSERT_NE(operation->currentParseBatchDic(), nullptr);
    EXPECT_EQ(operation->currentParseBatchDic()->size(), 8u);
}

// Names two fixtures with the same captions, one in the encoding under test and one in UTF-8. The
// UTF-16 file shares its twin with the Shift_JIS one.
struct EncodingCase {
    const char* encoded;
    const char* utf8Twin;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.encoded; }

class DeclaredEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DeclaredEncodingTest, ParsesToTheSameCaptionsAsTheUtf8Twin)
{
    ParseOutcome encoded = ParseFixture(GetParam().encoded);
    ParseOutcome twin = ParseFixture(GetParam().utf8Twin);
    // The message is streamed only when the assertion fails, that is when error holds a value, so
    // the dereference never meets an empty optional.
    ASSERT_FALSE(encoded.error) << encoded.error->message;
    ASSERT_FALSE(twin.error);
    // Guards the test itself: if both fixtures held the same bytes, equal captions would prove
    // nothing about decoding.
    EXPECT_NE(ReadFile(Fixture(GetParam().encoded)), ReadFile(Fixture(GetParam().utf8Twin)));
    // With equal sizes, finding each of the twin's keys in the encoded table is enough to show
    // that the two key sets are the same.
    ASSERT_EQ(encoded.table().size(), twin.table().size());
    ASSERT_EQ(encoded.table().size(), 2u);
    for (const auto& [key, entry] : twin.table()) {
        ASSERT_NE(encoded.entry(key), nullptr) << key;
        EXPECT_EQ(encoded.entry(key)->String, entry->String) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DeclaredEncodingTest,
                         ::testing::Values(EncodingCase{"latin1.xml", "latin1_utf8.xml"},
                                           EncodingCase{"shiftjis.xml", "shiftjis_utf8.xml"},
                                           EncodingCase{"utf16.xml", "shiftjis_utf8.xml"}));

// One language file: name is the file name without .xml and also the test's name, and language is
// the tag from which the writing system is derived.
struct ShippedFile {
    const char* name;
    const char* language;
    // The family every entry names; null: none, the desktop's font is kept.
    const char* family;
};

std::ostream& operator<<(std::ostream& out, const ShippedFile& file) { return out << file.name; }

class ShippedLanguageFileTest : public ::testing::TestWithParam<ShippedFile> {
  protected:
    // Goes through Parse, which also creates the QApplication. The font test relies on that, since
    // the font database and QApplication::font() need one.
    static ParseOutcome ParseShipped()
    {
        // The copy beside the build's executable, which is what the program reads.
        return Parse(ReadFile(QStringLiteral(NASSCOUT_BUILD_RESOURCES "/") + GetParam().name +
                              QStringLiteral(".xml")));
    }
};

TEST_P(ShippedLanguageFileTest, ParsesWithEveryKeyTheWindowReads)
{
    ParseOutcome outcome = ParseShipped();
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    EXPECT_EQ(outcome.reflashPosts, 1);
    std::vector<const char*> keys(std::begin(kAllKeys), std::end(kAllKeys));
    for (int i = 0; i < kWindowCaptionKeyCount; ++i)
        keys.push_back(kWindowCaptionKeys[i].key);
    // Checks for surplus as well as for gaps: the table must have exactly the 8 common keys plus
    // kWindowCaptionKeyCount more. A caption key added to the window therefore has to be added to
    // all four files, and a key dropped from it removed from them.
    EXPECT_EQ(outcome.table().size(), keys.size());
    for (const char* key : keys) {
        const FontNode* entry = outcome.entry(key);
        ASSERT_NE(entry, nullptr) << key;
        // A missing String and an empty one both fail here, as either would leave a control
        // without a caption.
        EXPECT_FALSE(entry->String.value_or("").empty()) << key;
        if (GetParam().family != nullptr) {
            EXPECT_EQ(entry->Font, GetParam().family) << key;
        } else {
            EXPECT_FALSE(entry->Font) << key;
        }
        // The desktop's size, the same as the table's rows.
        ASSERT_TRUE(entry->FontSize) << key;
        // 0 is what ReadFontSize returns when there is no size to apply. The attribute must still
        // be present, which the line before checks.
        EXPECT_EQ(ReadFontSize(entry->FontSize), 0) << key;
    }
}

// Not only the captions on show at start: every caption of the file is in
// the font it gets, so that none turns into boxes later.
TEST_P(ShippedLanguageFileTest, EveryCaptionIsInTheFontItGets)
{
    ParseOutcome outcome = ParseShipped();
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    const QFontDatabase::WritingSystem system = WritingSystemOfLanguage(GetParam().language);
    // Any stands for a language that needs no particular script, so it is never skipped. For the
    // others a missing font is a matter of the machine and not of the file, hence a skip instead
    // of a failure.
    if (system != QFontDatabase::Any && !QFontDatabase::writingSystems().contains(system))
        GTEST_SKIP() << "no font for the script (fonts-noto-cjk is not installed)";
    for (const auto& [key, entry] : outcome.table()) {
        // An entry that yields no font of its own is checked against the application's font, the
        // one its control would keep.
        const QFont font = FontForEntry(*entry, system).value_or(QApplication::font());
        // A QRawFont is one physical font. Drawing through QFont could borrow missing glyphs from
        // other families, which would hide that the chosen font lacks a character.
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_TRUE(raw.isValid()) << key << ": " << font.family().toStdString();
        // UTF-32 gives one value for each character; in QString's UTF-16, a character above U+FFFF
        // would be seen as two surrogates, which no font supports.
        for (char32_t c : QString::fromStdString(entry->String.value_or("")).toUcs4()) {
            // Skips the space and control characters such as line breaks, for which a font need
            // not have a glyph.
            if (c > 0x20) {
                EXPECT_TRUE(raw.supportsCharacter(c)) << key << ": U+" << std::hex << unsigned(c)
                                                      << " not in " << raw.familyName().toStdString();
            }
        }
    }
}

// A null family means the entries must not name a font at all, so English is drawn in the
// desktop's own.
INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguageFileTest,
                         ::testing::Values(ShippedFile{"XML_en", "en", nullptr},
                                           ShippedFile{"XML_ch", "zh-Hans", "Noto Sans CJK SC"},
                                           ShippedFile{"XML_tl", "zh-Hant", "Noto Sans CJK TC"},
                                           ShippedFile{"XML_ja", "ja", "Noto Sans CJK JP"}),
                         [](const ::testing::TestParamInfo<ShippedFile>& p) { return p.param.name; });

} // namespace
} // namespace nasscout::test
