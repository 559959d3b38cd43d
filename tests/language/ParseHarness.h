// Runs one ParseOperation on a real operation queue and records what reached
// the main thread.
#pragma once

#include "NotificationCenter.h"
#include "OperationQueue.h"
#include "ParseOperation.h"
#include "QtTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace nasscout::test {

struct ParseOutcome {
    std::shared_ptr<ParseOperation> operation;
    int reflashPosts = 0;
    bool tableInNotification = false;
    std::optional<ParseError> error;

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
    NotificationCenter& center = NotificationCenter::defaultCenter();
    ParseOutcome* out = &outcome;
    int reflash = center.addObserver(kReflashLanguage, [out](const Notification& n) {
        if (n.object != out->operation.get())
            return;
        ++out->reflashPosts;
        auto it = n.userInfo.find(kEarthquakeResultsKey);
        out->tableInNotification = it != n.userInfo.end() && std::any_cast<const CaptionTable*>(it->second) ==
                                                                 out->operation->currentParseBatchDic();
    });
    int failed = center.addObserver(kEarthquakesErrorNotif, [out](const Notification& n) {
        if (n.object == out->operation.get())
            out->error = std::any_cast<ParseError>(n.userInfo.at(kEarthquakesMsgErrorKey));
    });
    OperationQueue queue;
    queue.addOperation(outcome.operation);
    EXPECT_TRUE(WaitUntil([&] { return outcome.operation->isFinished(); }));
    queue.waitUntilAllOperationsAreFinished();
    // Whatever the parse posted to the main thread arrives now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    center.removeObserver(reflash);
    center.removeObserver(failed);
    return outcome;
}

inline ParseOutcome ParseFixture(const char* name) { return Parse(ReadFile(Fixture(name))); }

} // namespace nasscout::test
