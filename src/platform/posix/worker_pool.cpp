/*
 * Runs one job across several threads by sharing a single atomic counter. `ForEach` publishes the
 * job under the mutex, raises the job number and draws indexes itself; each woken worker draws
 * from the same counter, and the last to leave wakes the caller.
 */
#include "platform/posix/worker_pool.h"

namespace tvx::platform {

WorkerPool::WorkerPool(unsigned workers) {
  m_threads.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) m_threads.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_job_given.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void WorkerPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& job) {
  if (count == 0) return;
  {
    const std::lock_guard lock(m_mutex);
    m_job = &job;
    m_count = count;
    m_next = 0;
    // Counts every worker, even with fewer indexes: with 3 workers and count 2, at least one draws
    // nothing but still counts down.
    m_busy = static_cast<unsigned>(m_threads.size());
    ++m_jobs;
  }
  m_job_given.notify_all();
  TakeIndexes(job, count);
  std::unique_lock lock(m_mutex);
  // Late wakers must leave too, since they use the caller's `job` and the shared counter.
  m_job_done.wait(lock, [this] { return m_busy == 0; });
  m_job = nullptr;
}

void WorkerPool::Work() {
  std::uint64_t seen = 0;
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_job_given.wait(lock, [&] { return m_stopping || m_jobs != seen; });
    if (m_stopping) return;
    seen = m_jobs;
    const std::function<void(std::size_t)>& job = *m_job;
    const std::size_t count = m_count;
    lock.unlock();
    TakeIndexes(job, count);
    lock.lock();
    if (--m_busy == 0) m_job_done.notify_one();
  }
}

void WorkerPool::TakeIndexes(const std::function<void(std::size_t)>& job, std::size_t count) {
  // The index is reset before the job is given, under the mutex that every taker has passed.
  for (std::size_t index = m_next++; index < count; index = m_next++) job(index);
}

}  // namespace tvx::platform
