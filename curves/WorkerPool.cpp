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
    return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(unsigned threads)
    : size_(std::max(1u, threads))
{
    if (size_ == 1)
        return;
    try {
        starter_ = std::thread([this] {
            startOthers();
            serve(1);
        });
    } catch (const std::system_error&) {
        // Not even one thread: the caller does everything, as worker 0 and
        // then as every other number.
        for (unsigned worker = 1; worker < size_; ++worker)
            refused_.push_back(worker);
    }
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobReady_.notify_all();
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
            refused_.push_back(worker);
        }
    }
}

void WorkerPool::runShares(const std::function<void(unsigned)>& job, unsigned worker)
{
    unsigned shares = 0;
    try {
        job(worker);
    } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
    }
    ++shares;
    if (worker == 1)
        for (const unsigned other : refused_) {
            try {
                job(other);
            } catch (...) {
                const std::lock_guard lock(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
            ++shares;
        }
    if (worker == 0)
        return;
    const std::lock_guard lock(mutex_);
    busy_ -= shares;
    if (busy_ == 0)
        jobDone_.notify_all();
}

void WorkerPool::serve(unsigned worker)
{
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(unsigned)>* job = nullptr;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (generation_ == seen)
                return;
            seen = generation_;
            job = job_;
        }
        runShares(*job, worker);
    }
}

void WorkerPool::run(const std::function<void(unsigned worker)>& job)
{
    // Without a started thread every number is the caller's.
    if (!starter_.joinable()) {
        std::exception_ptr failure;
        for (unsigned worker = 0; worker < size_; ++worker) {
            try {
                job(worker);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        busy_ = size_ - 1;
        failure_ = nullptr;
        ++generation_;
    }
    jobReady_.notify_all();
    runShares(job, 0);
    std::unique_lock lock(mutex_);
    jobDone_.wait(lock, [&] { return busy_ == 0; });
    if (failure_) {
        const std::exception_ptr failure = failure_;
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
}

} // namespace hysgraf
