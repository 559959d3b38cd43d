// Where the program's resources are read from, in a tree laid out as a prefix
// (bin/ beside share/nasscout) with a system copy in the XDG data directories.
#include "ResourcePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// One arrangement of the tree: which of the three places hold a copy, and which copy has to be
// found.
struct ResourceCase {
    const char* name;
    bool prefixCopy; // prefix/share/nasscout
    bool besideCopy; // prefix/bin, as in the build tree
    bool systemCopy; // system/nasscout, in XDG_DATA_DIRS
    // The text inside the expected copy, or null when no file may be found.
    const char* found;
};

void PrintTo(const ResourceCase& c, std::ostream* out) { *out << c.name; }

class ResourcePathTest : public ::testing::TestWithParam<ResourceCase> {
  protected:
    void SetUp() override
    {
        for (const char* variable : {"XDG_DATA_DIRS", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(variable);
            // Copied into a string, since the pointer from getenv may go stale after setenv. An
            // empty optional records that the variable was not set, which differs from being set
            // to nothing.
            saved.emplace_back(variable, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        // Puts the environment back for later tests in the process, removing a variable that did
        // not exist before.
        for (const auto& [variable, value] : saved)
            value ? setenv(variable, value->c_str(), 1) : unsetenv(variable);
    }
    // A copy whose text says where it is.
    void Write(const QString& directory, const char* where)
    {
        ASSERT_TRUE(QDir(root.path()).mkpath(directory));
        QFile file(root.filePath(directory + QStringLiteral("/nasscout-resource-test.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(where);
    }

    // Removed from disk with the test object. Each case gets a new one, so copies written by one
    // case cannot be found by the next.
    QTemporaryDir root;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST_P(ResourcePathTest, TheProgramsOwnCopyWinsOverTheSystemsCopy)
{
    const ResourceCase& c = GetParam();
    // Made in every case, even without a copy in it, because the search starts from this
    // directory.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("prefix/bin")));
    if (c.prefixCopy)
        Write(QStringLiteral("prefix/share/nasscout"), "prefix");
    if (c.besideCopy)
        Write(QStringLiteral("prefix/bin"), "beside");
    if (c.systemCopy)
        Write(QStringLiteral("system/nasscout"), "system");
    setenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("system")).toLocal8Bit().constData(), 1);
    // Points to a directory that does not exist, so that a file in the tester's own data directory
    // cannot be found in place of the system copy.
    setenv("XDG_DATA_HOME", "/nonexistent-nasscout-data-home", 1);

    const QString path = PathForResourceFrom(root.filePath(QStringLiteral("prefix/bin")),
                                             QStringLiteral("nasscout-resource-test"), QStringLiteral("xml"));
    // Handled first, because the comparison further down needs a real string.
    if (c.found == nullptr) {
        EXPECT_TRUE(path.isEmpty()) << path.toStdString();
        return;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // The content tells which copy was opened, so the test need not spell out the expected path.
    EXPECT_EQ(file.readAll().toStdString(), c.found) << path.toStdString();
    // cleanPath leaves a normalised path unchanged, so equality shows that the result was already
    // clean, although share/ is reached from bin/ through its parent.
    EXPECT_EQ(path, QDir::cleanPath(path)) << "no ../ left in it";
}

// The prefix copy wins over one beside the program, and either wins over the system's: with all
// three present, "prefix" is expected.
INSTANTIATE_TEST_SUITE_P(Trees, ResourcePathTest,
                         ::testing::Values(ResourceCase{"Prefix", true, false, true, "prefix"},
                                           ResourceCase{"BuildTree", false, true, true, "beside"},
                                           ResourceCase{"PrefixBeforeBeside", true, true, true, "prefix"},
                                           ResourceCase{"SystemOnly", false, false, true, "system"},
                                           ResourceCase{"Nowhere", false, false, false, nullptr}),
                         [](const ::testing::TestParamInfo<ResourceCase>& p) { return p.param.name; });

} // namespace
