/*
 * Keeps a set of threads asleep between jobs and wakes them for each one. run() publishes a job by
 * raising generation_ under mutex_; each serve() loop sees the change, runs the job once through
 * runShare() and lowers busy_, whose 0 lets run() return. Calls to run() must not overlap or nest,
 * since they share job_, busy_ and failure_.
 */
#include "curves/WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace hysgraf {

unsigned availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    // hardware_concurrency() may return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(unsigned threads)
    : size_(std::max(1u, threads))
{
    if (size_ == 1)
        return;
    // Set before the thread exists, because serve() compares serving_ with it.
    expected_ = size_ - 1;
    try {
        starter_ = std::thread([this] {
            startOthers();
            serve(1);
        });
    } catch (const std::system_error&) {
        // No thread: the caller does every job alone.
        expected_ = 0;
    }
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobReady_.notify_all();
    // Joined first: this thread fills workers_, so the vector is final only once it has ended.
    if (starter_.joinable())
        starter_.join();
    for (std::thread& worker : workers_)
        worker.join();
}

void WorkerPool::startOthers()
{
    for (unsigned worker = 2; worker < size_; ++worker) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        try {
            workers_.emplace_back([this, worker] { serve(worker); });
        } catch (const std::system_error&) {
            // The pool works on with the threads it has.
            const std::lock_guard lock(mutex_);
            // With size_ 8 and worker 5 refused, 5 to 7 are given up: expected_ falls from 7 to 4.
            expected_ -= size_ - worker;
            started_.notify_all();
            return;
        }
    }
}

void WorkerPool::runShare(const std::function<void(unsigned)>& job, unsigned worker)
{
    // An exception leaving a thread's function would end the process.
    try {
        job(worker);
    } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
    }
}

void WorkerPool::serve(unsigned worker)
{
    std::unique_lock lock(mutex_);
    // The jobs handed out before this thread started are not its own.
    unsigned long seen = generation_;
    if (++serving_ == expected_)
        started_.notify_all();
    for (;;) {
        jobReady_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        // Woken only to stop; a job not yet seen is run first.
        if (generation_ == seen)
            return;
        seen = generation_;
        const std::function<void(unsigned)>* job = job_;
        lock.unlock();
        runShare(*job, worker);
        lock.lock();
        if (--busy_ == 0)
            jobDone_.notify_all();
    }
}

void WorkerPool::awaitStarted()
{
    std::unique_lock lock(mutex_);
    started_.wait(lock, [&] { return serving_ >= expected_; });
}

void WorkerPool::run(const std::function<void(unsigned worker)>& job)
{
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        // Counted under the same lock as the new generation_, so a thread registering later
        // neither runs this job nor is waited for.
        busy_ = serving_;
        failure_ = nullptr;
        ++generation_;
    }
    jobReady_.notify_all();
    runShare(job, 0);
    std::unique_lock lock(mutex_);
    // Even after a failure, job must outlive every worker's use of its pointer.
    jobDone_.wait(lock, [&] { return busy_ == 0; });
    if (failure_) {
        const std::exception_ptr failure = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
}

} // namespace hysgraf
