// An operation queue: each added operation runs its main() once, on a thread of
// its own that ends with it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class Operation {
  public:
    virtual ~Operation() = default;
    virtual void main() = 0;
    // True once main() has returned; everything main() wrote is visible then.
    bool isFinished() const { return m_finished.load(std::memory_order_acquire); }

  private:
    friend class OperationQueue;
    std::atomic<bool> m_finished{false};
};

class OperationQueue {
  public:
    OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;
    // Waits for the operations still running.
    ~OperationQueue();

    void addOperation(std::shared_ptr<Operation> operation);
    void waitUntilAllOperationsAreFinished();

  private:
    // Shared with the threads, which may still be leaving after the queue is gone.
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };
    std::shared_ptr<State> m_state;
    // Held here, not by the threads, so that an operation is released on the
    // queue owner's thread (a QObject must not die on a foreign thread).
    std::vector<std::shared_ptr<Operation>> m_operations;
};
