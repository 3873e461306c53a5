// The pool that the FORC run keeps for its steps: the caller and the threads
// started run each job, run() returns when all have, and a failure on any
// thread comes back from run() with the pool still usable.

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "curves/WorkerPool.h"

namespace hysgraf {
namespace {

// Every job runs once on the caller and at most once on each thread (a
// thread still starting takes no part), and the items shared through a
// counter are all done whoever took part.
TEST(WorkerPool, EveryJobDoneOnceByWhoeverIsThere)
{
    for (const unsigned size : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(size);
        WorkerPool pool(size);
        ASSERT_EQ(pool.size(), size == 0 ? 1u : size);
        for (int job = 0; job < 5; ++job) {
            std::mutex mutex;
            std::vector<int> runs(pool.size(), 0);
            std::atomic<int> items{0}, done{0};
            pool.run([&](unsigned worker) {
                {
                    const std::lock_guard lock(mutex);
                    ++runs.at(worker);
                }
                while (items++ < 1000)
                    ++done;
            });
            EXPECT_EQ(runs[0], 1);
            for (const int r : runs)
                EXPECT_LE(r, 1);
            EXPECT_EQ(done.load(), 1000);
        }
        // Once every thread has started, every number takes part.
        pool.awaitStarted();
        std::mutex mutex;
        std::vector<int> runs(pool.size(), 0);
        pool.run([&](unsigned worker) {
            const std::lock_guard lock(mutex);
            ++runs.at(worker);
        });
        EXPECT_EQ(runs, std::vector<int>(pool.size(), 1));
    }
}

TEST(WorkerPool, FailureComesBackFromRun)
{
    const struct {
        const char* name;
        bool (*fails)(unsigned worker);
    } cases[] = {
        {"the caller", [](unsigned worker) { return worker == 0; }},
        {"every worker", [](unsigned) { return true; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        WorkerPool pool(4);
        EXPECT_THROW(pool.run([&](unsigned worker) {
            if (row.fails(worker))
                throw std::runtime_error("failed");
        }),
            std::runtime_error);
        std::atomic<int> items{0}, done{0};
        pool.run([&](unsigned) {
            while (items++ < 100)
                ++done;
        });
        EXPECT_EQ(done.load(), 100);
    }
}

// A run under `taskset -c N` counts one core, not the machine's.
TEST(WorkerPool, AvailableCoresFollowTheAffinity)
{
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned counted = availableCores();
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(counted, 1u);
    EXPECT_EQ(availableCores(), static_cast<unsigned>(CPU_COUNT(&original)));
}

} // namespace
} // namespace hysgraf
