// Language files that once crashed the parse (found by fuzz_language_file).
#include "ParseOperation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Posts {
    int tables = 0;
    int errors = 0;
};

Posts ParseAndDeliver(const QByteArray& bytes)
{
    static int argc = 1;
    static char name[] = "fault-language";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    Posts posts;
    auto operation = std::make_shared<ParseOperation>(bytes);
    QSignalSpy tables(operation.get(), &ParseOperation::reflashLanguage);
    QSignalSpy errors(operation.get(), &ParseOperation::earthquakesError);
    {
        QThreadPool queue;
        queue.start(operation.get());
        queue.waitForDone();
    }
    QCoreApplication::sendPostedEvents();
    posts.tables = int(tables.size());
    posts.errors = int(errors.size());
    return posts;
}

// The reader failed while switching to the declared UTF-7: stopping the parser
// from the error callback freed the input it was still reading.
TEST(LanguageFault, EncodingSwitchErrorIsReportedNotACrash)
{
    QFile file(QStringLiteral(NASSCOUT_FUZZ_REGRESSIONS "/fuzz_language_file/utf7-encoding-switch-error"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Posts posts = ParseAndDeliver(file.readAll());
    EXPECT_EQ(1, posts.errors);
    EXPECT_EQ(0, posts.tables);
}

// The same stop after an ordinary first error: nothing after it is delivered.
TEST(LanguageFault, NothingIsTakenAfterTheFirstError)
{
    Posts posts = ParseAndDeliver("<LanguageCFG><NODE><KEY KeyString=\"a\"/></NODE><x:NODE/>"
                                  "<NODE><KEY KeyString=\"b\"/></NODE></LanguageCFG>");
    EXPECT_EQ(1, posts.errors);
    EXPECT_EQ(0, posts.tables);
}

} // namespace
