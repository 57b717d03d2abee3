// A few threads kept for the host's read-ahead: `ForEach` hands out the indexes of one job to
// them and to the calling thread, and returns when every index is done. The threads wait
// between jobs and end with the pool. One job at a time, given by one thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tvx::platform {

class WorkerPool {
 public:
  /// A pool of `workers` threads beside the caller's (0: the caller does every index).
  explicit WorkerPool(unsigned workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Calls `job(i)` once for every i below `count`, on any of the threads, in any order; `job`
  /// must not throw.
  void ForEach(std::size_t count, const std::function<void(std::size_t)>& job);

 private:
  void Work();
  /// Takes indexes of the current job until none is left.
  void TakeIndexes(const std::function<void(std::size_t)>& job, std::size_t count);

  std::mutex m_mutex;
  std::condition_variable m_job_given;  // a new job, or the end
  std::condition_variable m_job_done;   // the last worker has left the job
  const std::function<void(std::size_t)>* m_job = nullptr;
  std::size_t m_count = 0;
  std::atomic<std::size_t> m_next = 0;  // the next index to take
  std::uint64_t m_jobs = 0;             // jobs given so far
  unsigned m_busy = 0;                  // workers still in the current job
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace tvx::platform
