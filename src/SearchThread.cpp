#include "SearchThread.h"

#include "DiagnosticLog.h"

#include "DeviceSearchInterface.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Sends of the sweep between two looks at the requests and at stop, so a
// request posted during a long sweep is not held behind it.
constexpr std::size_t kSendsPerTurn = 16;

// The library forbids overlapping client calls: held around each turn, so two
// windows of one process (tests make several) take turns too.
std::mutex& LibraryCalls()
{
    static std::mutex calls;
    return calls;
}

} // namespace

// Kept alive by the thread, which may outlive the object after a stop that timed out.
struct SearchThread::State {
    CDeviceSearchInterface& registry;
    std::string memoryPath;

    std::mutex mutex;
    std::condition_variable wake;  // a request, or stop
    std::condition_variable ended; // the thread is leaving
    std::deque<Request> requests;
    bool stopping = false;
    bool done = false;

    uint64_t posted = 0; // under mutex
    std::atomic<uint64_t> ran{0};
    std::atomic<uint64_t> sent{0};
    std::atomic<std::size_t> passesWaiting{0};

    State(CDeviceSearchInterface& r, std::string path) : registry(r), memoryPath(std::move(path)) {}

    void run();
    std::unique_ptr<nasscout::SearchSession> open();
};

std::unique_ptr<nasscout::SearchSession> SearchThread::State::open()
{
    // Once per process: a later window uses the library as the first one
    // started it; a second start would add workers again.
    static std::once_flag libraryStarted;
    std::call_once(libraryStarted, [this] { registry.DeviceSearchDllInit(nullptr, false, nullptr, true); });
    nasscout::SearchHooks hooks = nasscout::LibrarySearchHooks(registry);
    hooks.warn = [](const std::string& line) { DiagnosticLine(line); };
    nasscout::SearchSession::Options options;
    options.rate = nasscout::kDefaultSweepRate;
    options.memoryPath = memoryPath;
    // A search started while another's repeats are pending adds its own.
    options.repeats = nasscout::SearchSession::Repeats::Add;
    return std::make_unique<nasscout::SearchSession>(registry, std::move(hooks), std::move(options));
}

void SearchThread::State::run()
{
    std::unique_ptr<nasscout::SearchSession> session;
    {
        std::lock_guard<std::mutex> calls(LibraryCalls());
        session = open();
    }
    Clock::time_point due = Clock::time_point::max();
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        const auto woken = [this] { return stopping || !requests.empty(); };
        if (due == Clock::time_point::max())
            wake.wait(lock, woken);
        else
            wake.wait_until(lock, due, woken);
        if (stopping)
            break;
        std::deque<Request> taken;
        taken.swap(requests);
        lock.unlock();
        {
            std::lock_guard<std::mutex> calls(LibraryCalls());
            for (Request& request : taken)
                request(*session, Clock::now());
            session->Poll(Clock::now(), kSendsPerTurn);
            due = session->NextDue();
            sent.store(session->Sent(), std::memory_order_relaxed);
            passesWaiting.store(session->PassesWaiting(), std::memory_order_relaxed);
            // Last: settled() then sees the counters of what it ran.
            ran.fetch_add(taken.size(), std::memory_order_release);
        }
        lock.lock();
    }
    lock.unlock();
    session.reset();
    lock.lock();
    done = true;
    ended.notify_all();
}

SearchThread::SearchThread(CDeviceSearchInterface& registry, std::string memoryPath)
    : m_state(std::make_shared<State>(registry, std::move(memoryPath)))
{
    m_thread = std::thread([state = m_state] { state->run(); });
}

SearchThread::~SearchThread() { stop(); }

void SearchThread::post(Request request)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->stopping)
            return;
        m_state->requests.push_back(std::move(request));
        ++m_state->posted;
    }
    m_state->wake.notify_one();
}

bool SearchThread::stop(std::chrono::milliseconds bound)
{
    if (!m_thread.joinable())
        return true;
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        m_state->requests.clear();
        m_state->wake.notify_one();
        ended = m_state->ended.wait_for(lock, bound, [this] { return m_state->done; });
    }
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
    return ended;
}

uint64_t SearchThread::sent() const { return m_state->sent.load(std::memory_order_relaxed); }

std::size_t SearchThread::passesWaiting() const
{
    return m_state->passesWaiting.load(std::memory_order_relaxed);
}

bool SearchThread::settled() const
{
    const uint64_t ran = m_state->ran.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return ran == m_state->posted;
}
