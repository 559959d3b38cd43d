/*
 * Parses address texts on threads of their own and hands the results to the thread that owns the
 * object. A detached thread stores its result in Shared under the mutex and emits finished(),
 * which queues take(); that empties the store and emits resolved(). ParseWhileHandlingEvents()
 * instead runs a nested event loop, joins its thread and returns the answer directly.
 */
#include "TargetLookup.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <mutex>
#include <thread>

// Kept alive by the lookup threads, which may outlive the object.
struct TargetLookup::Shared {
    std::mutex mutex;
    TargetLookup* owner = nullptr; // null once the object is gone
    uint64_t stored = 0;           // the lookup whose result waits below
    bool pending = false;
    std::vector<nasscout::AddressRange> ranges;
    std::vector<std::string> skipped;
};

TargetLookup::TargetLookup(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    // Queued because finished() is emitted with the mutex held: a direct call to take() would lock
    // it again on the same thread.
    connect(this, &TargetLookup::finished, this, &TargetLookup::take, Qt::QueuedConnection);
}

TargetLookup::~TargetLookup()
{
    // Waits for a thread that is just storing or emitting; those that come later see a null owner
    // and return.
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

void TargetLookup::start(const QStringList& texts)
{
    std::vector<std::string> given;
    for (const QString& text : texts)
        given.push_back(text.toStdString());
    std::thread([shared = m_shared, given = std::move(given), number = ++m_started] {
        std::vector<nasscout::AddressRange> ranges;
        std::vector<std::string> skipped;
        for (const std::string& text : given) {
            const nasscout::TargetParse parsed = nasscout::ParseTarget(text);
            if (!parsed.error.empty())
                skipped.push_back(parsed.error);
            else
                ranges.insert(ranges.end(), parsed.ranges.begin(), parsed.ranges.end());
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        // Done before the check below, so an overtaken lookup loses its ranges but its error lines
        // go out with the next result taken.
        shared->skipped.insert(shared->skipped.end(), skipped.begin(), skipped.end());
        // If lookup 2 ends first, stored is 2 and lookup 1 is then dropped, as 1 < 2.
        if (shared->owner == nullptr || number < shared->stored)
            return;
        shared->stored = number;
        shared->ranges = std::move(ranges);
        shared->pending = true;
        // Under the lock: the object cannot go away meanwhile.
        emit shared->owner->finished(QPrivateSignal());
    }).detach();
}

void TargetLookup::take()
{
    std::vector<nasscout::AddressRange> ranges;
    std::vector<std::string> skipped;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // Two lookups may finish before the first take() runs; that call empties the store and the
        // second finds nothing pending.
        if (!m_shared->pending)
            return;
        m_shared->pending = false;
        ranges.swap(m_shared->ranges);
        skipped.swap(m_shared->skipped);
    }
    emit resolved(ranges, skipped);
}

nasscout::TargetParse ParseWhileHandlingEvents(const std::string& text)
{
    nasscout::TargetParse parsed;
    QEventLoop loop;
    std::thread lookup([&] {
        parsed = nasscout::ParseTarget(text);
        // Made here, freed by Qt once delivered.
        QCoreApplication::postEvent(&loop, new QEvent(QEvent::Quit));
    });
    // An answer that comes before exec() is not lost, since the posted Quit waits in this thread's
    // queue until the loop runs.
    loop.exec();
    lookup.join();
    return parsed;
}
