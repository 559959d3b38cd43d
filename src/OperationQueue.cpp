#include "OperationQueue.h"

OperationQueue::~OperationQueue() {
    waitUntilAllOperationsAreFinished();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    Operation* raw = operation.get();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_operations.push_back(std::move(operation));
    m_threads.emplace_back([raw] {
        raw->main();
        raw->m_finished.store(true, std::memory_order_release);
    });
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<Operation>> operations;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
        operations.swap(m_operations);
    }
    for (std::thread& thread : threads)
        thread.join();
}
