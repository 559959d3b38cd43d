// An operation queue: each added operation runs its main() once, on a thread of
// its own that the queue owns and joins.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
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
    OperationQueue() = default;
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;
    ~OperationQueue();

    void addOperation(std::shared_ptr<Operation> operation);
    void waitUntilAllOperationsAreFinished();

  private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    // Held here, not by the threads, so that an operation is released on the
    // queue owner's thread (a QObject must not die on a foreign thread).
    std::vector<std::shared_ptr<Operation>> m_operations;
};
