// Runs one ParseOperation on a real thread pool and records what its signals
// brought to the main thread.
#pragma once

#include "ParseOperation.h"
#include "QtTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace nasscout::test {

struct ParseOutcome {
    // Shared ownership keeps the table readable after Parse returns, since table() and entry() go
    // through the operation.
    std::shared_ptr<ParseOperation> operation;
    int reflashPosts = 0;
    // Set by comparing the signal's argument with the operation that was started; the table itself
    // is not looked at.
    bool tableInNotification = false;
    std::optional<ParseError> error;

    // Dereferences without a check: the pointer is null before a parse, so call this only on an
    // outcome that Parse returned.
    const CaptionTable& table() const { return *operation->currentParseBatchDic(); }
    const FontNode* entry(const std::string& key) const
    {
        auto it = table().find(key);
        return it == table().end() ? nullptr : it->second.get();
    }
};

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline QString Fixture(const char* name) { return QStringLiteral(NASSCOUT_LANGUAGE_FIXTURES "/") + name; }

inline ParseOutcome Parse(const QByteArray& bytes)
{
    EnsureApplication();
    ParseOutcome outcome;
    outcome.operation = std::make_shared<ParseOperation>(bytes);
    ParseOperation* operation = outcome.operation.get();
    // Both spies are connected before the pool starts, so that no signal of a quick parse is
    // missed.
    QSignalSpy reflash(operation, &ParseOperation::reflashLanguage);
    QSignalSpy failed(operation, &ParseOperation::earthquakesError);
    QThreadPool queue;
    queue.start(operation);
    EXPECT_TRUE(WaitUntil([&] { return operation->isFinished(); }));
    // isFinished() can turn true while run() is still returning; this waits until the worker
    // thread has let go of the operation.
    queue.waitForDone();
    // Whatever the parse sent to the main thread arrives now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    outcome.reflashPosts = int(reflash.size());
    for (const QList<QVariant>& arguments : reflash)
        outcome.tableInNotification = arguments.at(0).value<ParseOperation*>() == operation;
    // Without such a signal, error stays empty, which the tests read as success.
    if (!failed.isEmpty() && failed.front().at(0).value<ParseOperation*>() == operation)
        outcome.error = failed.front().at(1).value<ParseError>();
    return outcome;
}

inline ParseOutcome ParseFixture(const char* name) { return Parse(ReadFile(Fixture(name))); }

} // namespace nasscout::test
