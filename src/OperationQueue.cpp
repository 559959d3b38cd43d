#include "OperationQueue.h"

#include <thread>

OperationQueue::OperationQueue() : m_state(std::make_shared<State>()) {}

OperationQueue::~OperationQueue() { waitUntilAllOperationsAreFinished(); }

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    Operation* raw = operation.get();
    std::shared_ptr<State> state = m_state;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        ++state->running;
    }
    m_operations.push_back(std::move(operation));
    // Detached: a finished operation leaves no thread behind to be joined, even
    // when the process ends with the window still open.
    std::thread([raw, state] {
        raw->main();
        raw->m_finished.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (--state->running == 0)
            state->idle.notify_all();
    }).detach();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->idle.wait(lock, [this] { return m_state->running == 0; });
    }
    m_operations.clear();
}
