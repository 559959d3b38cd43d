// The nasscout executable itself, offscreen in this test's namespace: it loads
// its layout and the language file beside it, and counts down.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <vector>

#include "../language/QtTestSupport.h"

#include "CommandLine.h"

namespace nasscout::test {
namespace {

// What a run left behind: log is the whole stderr up to the kill, or the reason why the process
// did not start.
struct FirstTick {
    bool ticked = false;
    QByteArray log;
};

// Starts the window, reads its stderr until the countdown's first tick (or its
// end), and kills it.
FirstTick RunUntilFirstTick(QProcessEnvironment environment, const QStringList& arguments)
{
    // Only read by a ThreadSanitizer build of the executable.
    const QString tsan = environment.value(QStringLiteral("TSAN_OPTIONS"));
    // Options in this variable are separated by colons, so those already set by the caller stay in
    // force.
    environment.insert(QStringLiteral("TSAN_OPTIONS"),
                       tsan + QStringLiteral(":suppressions=" NASSCOUT_QT_TSAN_SUPPRESSIONS));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(NASSCOUT_EXECUTABLE), arguments);
    FirstTick run;
    if (!process.waitForStarted(10000)) {
        // Put in the log because the tests print it when ticked is false.
        run.log = "not started: " + process.errorString().toUtf8();
        return run;
    }
    run.ticked = WaitUntil([&] {
        // Each read returns only what has arrived since the last one. The search goes over the
        // collected log, as the marker may come in two pieces.
        run.log += process.readAllStandardError();
        // An early exit ends the wait too, so that a failed start does not use up the whole time.
        // ticked is then true as well, and the log tells the two apart.
        return run.log.contains("vListDevice.size() = ") || process.state() == QProcess::NotRunning;
    });
    process.kill();
    // Waits for the killed process to be gone before the QProcess object is destroyed.
    process.waitForFinished(10000);
    return run;
}

TEST(Executable, StartsTheWindowWithTheLanguageFileBesideIt)
{
    EnsureApplication();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No copy in the XDG data directories.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/nonexistent-nasscout-data"));
    // With both variables pointing nowhere, the only copy left to find is the one beside the
    // executable.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/nonexistent-nasscout-data"));
    const auto [ticked, log] =
        RunUntilFirstTick(environment, {QStringLiteral("--language"), QStringLiteral("zh-Hant")});
    ASSERT_TRUE(ticked) << log.toStdString();
    EXPECT_TRUE(log.contains("application awakeFromNib........\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("current=zh-Hant\n")) << log.toStdString();
    // The build tree is laid out like an installed prefix: share/ beside the executable's directory.
    EXPECT_TRUE(log.contains("fileToOpen = " NASSCOUT_BUILD_SHARE "/nasscout/XML_tl.xml\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("applicationDidFinishLaunching........\n")) << log.toStdString();
    // ticked also covers an early exit; this line proves that the countdown really ran.
    EXPECT_TRUE(log.contains("vListDevice.size() = ")) << log.toStdString();
}

// A machine without a CJK font, as fontconfig is told to see it: Japanese
// would be boxes, so the window shows English and says why, once.
TEST(Executable, ShowsEnglishWhenNoFontHasTheLanguagesScript)
{
    EnsureApplication();
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu");
    // The configuration below names this directory alone. Without it there would be no font at
    // all, which is a different case from having no Japanese one.
    if (!QDir(dejavu).exists())
        GTEST_SKIP() << "no DejaVu fonts to keep";
    // Holds the configuration and also the font cache, so that the run neither uses nor changes
    // the user's own cache.
    QTemporaryDir fonts;
    QFile config(fonts.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                       "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
            .arg(dejavu, fonts.filePath(QStringLiteral("cache")))
            .toUtf8());
    // Closed before the start, so that everything written is on disk when the child process reads
    // it.
    config.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Replaces the system's fontconfig configuration for the child only; this process keeps its
    // own fonts.
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
    const auto [ticked, log] =
        RunUntilFirstTick(environment, {QStringLiteral("--language"), QStringLiteral("ja")});
    ASSERT_TRUE(ticked) << log.toStdString();
    const QByteArray warning =
        "nasscout: no font for Japanese is installed (fonts-noto-cjk); showing English\n";
    // Counted and not just searched for, so that a second warning would fail too.
    EXPECT_EQ(log.count(warning), 1) << log.toStdString();
    // The fallback decides which file is loaded as well: ja was asked for, yet en is current and
    // XML_en.xml is opened.
    EXPECT_TRUE(log.contains("current=en\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("/nasscout/XML_en.xml\n")) << log.toStdString();
}

// A build (or a prefix of its own) reads its own language files, not those of
// an installed package that differ from them.
TEST(Executable, ItsOwnLanguageFileWinsOverAnInstalledCopy)
{
    EnsureApplication();
    QTemporaryDir system;
    ASSERT_TRUE(QDir(system.path()).mkpath(QStringLiteral("nasscout")));
    // The same file name that zh-Hant loads from the build's share directory, so the two copies
    // compete.
    QFile installed(system.filePath(QStringLiteral("nasscout/XML_tl.xml")));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    // Well-formed but without a single caption. The path in the log shows which copy was opened.
    installed.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LanguageCFG>\n</LanguageCFG>\n");
    installed.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The data directories of an installed package are simulated here, with the copy just written
    // as the only one in them.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), system.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/nonexistent-nasscout-data"));
    const auto [ticked, log] =
        RunUntilFirstTick(environment, {QStringLiteral("--language"), QStringLiteral("zh-Hant")});
    ASSERT_TRUE(ticked) << log.toStdString();
    EXPECT_TRUE(log.contains("fileToOpen = " NASSCOUT_BUILD_SHARE "/nasscout/XML_tl.xml\n"))
        << log.toStdString();
}

// A code without captions of its own gets the English ones, and one line says so.
TEST(Executable, AnUnknownLanguageIsSaidOnceAndEnglishIsUsed)
{
    EnsureApplication();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A language the program does have. If the unknown code were simply dropped and the
    // environment asked, the window would be Japanese; the check for XML_en.xml rules that out.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ja"));
    // The form with an equals sign; the tests above pass the code as an argument of its own.
    const auto [ticked, log] = RunUntilFirstTick(environment, {QStringLiteral("--language=fr")});
    ASSERT_TRUE(ticked) << log.toStdString();
    const QByteArray line =
        "nasscout: unknown language 'fr', using English (languages: en, zh-Hans, zh-Hant, ja)\n";
    EXPECT_EQ(log.count(line), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("/nasscout/XML_en.xml\n")) << log.toStdString();
}

// DesktopTest.cpp has a different struct of this name. Both are in unnamed namespaces, which keeps
// them apart when the tests are linked together.
struct LanguageCase {
    const char* code;
    bool said;
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.code; }

class LanguageOptionTest : public ::testing::TestWithParam<LanguageCase> {};

// Codes are compared exactly, as the choice of the language file compares them.
TEST_P(LanguageOptionTest, OnlyACodeWithoutCaptionsIsSaid)
{
    // The first element stands for the program's name, as in argv, and is not an option.
    const WindowCommandLine line = ParseWindowCommandLine(
        {QStringLiteral("nasscout"), QStringLiteral("--language"), QString::fromUtf8(GetParam().code)});
    EXPECT_EQ(line.action, WindowCommandLine::Run);
    // An unknown code is passed on as it was typed and the action is still Run: xx gives the
    // language xx and a warning. Turning it into English is left to a later step.
    EXPECT_EQ(line.language, QString::fromUtf8(GetParam().code));
    EXPECT_EQ(!line.warning.isEmpty(), GetParam().said) << line.warning.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Codes, LanguageOptionTest,
                         ::testing::Values(LanguageCase{"en", false}, LanguageCase{"zh-Hans", false},
                                           LanguageCase{"zh-Hant", false}, LanguageCase{"ja", false},
                                           LanguageCase{"xx", true}, LanguageCase{"zh", true},
                                           LanguageCase{"ja_JP", true}),
                         [](const ::testing::TestParamInfo<LanguageCase>& p) {
                             // Characters that googletest does not allow in a name become
                             // underscores: zh-Hans gives zh_Hans, and ja_JP stays as it is. Two
                             // codes differing only in such a character would get the same name,
                             // which is not allowed.
                             std::string name;
                             for (const char* c = p.param.code; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Executable, SaysSoWithoutADisplay)
{
    EnsureApplication();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The first would name a platform, possibly one that needs no display; the other two name the
    // display servers. With all three gone there is nothing to open a window on.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(NASSCOUT_EXECUTABLE), {});
    // The program has to end by itself here; one that waited for a display would run into the
    // limit.
    ASSERT_TRUE(process.waitForFinished(10000));
    // Checked first because the exit code means something only after a normal exit.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("no display"));
}

// status is the exit code, or -1 after a crash, a value that no normal exit gives on Linux.
struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the executable to its end without a display. The arguments used with it must all be settled
// before a window is opened.
Outcome RunWindow(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(NASSCOUT_EXECUTABLE), arguments);
    // EXPECT and not ASSERT, as googletest's fatal checks return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE(process.waitForFinished(10000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Help and version need no display.
TEST(Executable, HelpAndVersion)
{
    EnsureApplication();
    for (const char* option : {"--help", "-h"}) {
        Outcome help = RunWindow({QString::fromLatin1(option)});
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_TRUE(help.out.startsWith("Usage: nasscout [options]\n")) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--language CODE")) << help.out.toStdString();
        // Help that was asked for goes to stdout alone; usage errors go to stderr alone.
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    }
    Outcome version = RunWindow({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    // Compared as a whole, so scripts can rely on exactly one line with the name and the version.
    EXPECT_EQ(version.out, "nasscout " NASSCOUT_VERSION "\n");
}

// Each case is a whole argument list, since some errors need more than one argument to show.
class UsageErrorTest : public ::testing::TestWithParam<std::vector<const char*>> {};

TEST_P(UsageErrorTest, IsOneLineAndStatusTwo)
{
    EnsureApplication();
    QStringList arguments;
    for (const char* argument : GetParam())
        arguments.append(QString::fromLatin1(argument));
    Outcome outcome = RunWindow(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(outcome.err.startsWith("nasscout: ")) << outcome.err.toStdString();
    // One line break, together with the ending checked next, means exactly one complete line.
    EXPECT_EQ(outcome.err.count('\n'), 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.endsWith("(try --help)\n")) << outcome.err.toStdString();
}

// Covers unknown options, a stray word, a missing value and a value that is no number. In the last
// case Qt takes -style with Fusion, and --bogus must still be noticed after it.
INSTANTIATE_TEST_SUITE_P(Arguments, UsageErrorTest,
                         ::testing::Values(std::vector<const char*>{"--bogus"},
                                           std::vector<const char*>{"-x"}, std::vector<const char*>{"stray"},
                                           std::vector<const char*>{"--language"},
                                           std::vector<const char*>{"--search-interval", "soon"},
                                           std::vector<const char*>{"-style", "Fusion", "--bogus"}),
                         // The arguments as the case's name, not the addresses of their texts.
                         [](const ::testing::TestParamInfo<std::vector<const char*>>& param) {
                             // Runs of other characters become one underscore and leading ones are
                             // dropped. The last case, with index 5, becomes style_Fusion_bogus_5:
                             // each argument adds an underscore at its end, and the dashes of
                             // --bogus then add no more.
                             std::string name;
                             for (const char* argument : param.param) {
                                 for (const char* c = argument; *c; ++c)
                                     if (std::isalnum(static_cast<unsigned char>(*c)))
                                         name += *c;
                                     else if (!name.empty() && name.back() != '_')
                                         name += '_';
                                 if (!name.empty() && name.back() != '_')
                                     name += '_';
                             }
                             // The index keeps the names distinct even if two lists reduce to the
                             // same letters.
                             return name + std::to_string(param.index);
                         });

// Qt's own options are Qt's: -platform picks the platform and -style is taken
// with its value, and the window runs.
TEST(Executable, QtsOwnOptionsKeepWorking)
{
    EnsureApplication();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With the variable gone, only the -platform argument can make the window run without a
    // display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    const auto [ticked, log] = RunUntilFirstTick(
        environment, {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style"),
                      QStringLiteral("Fusion"), QStringLiteral("--language=ja")});
    EXPECT_TRUE(ticked) << log.toStdString();
    // The program's own option still counts when it follows those that Qt takes.
    EXPECT_TRUE(log.contains("current=ja\n")) << log.toStdString();
}

} // namespace
} // namespace nasscout::test
