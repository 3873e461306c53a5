#pragma once
// WorkerPool: threads started once and handed one job after another, so
// that a run that splits several steps over the cores pays for starting its
// threads once.
//
//     WorkerPool pool(availableCores());    // returns at once; see below
//     pool.awaitStarted();                  // where a job should have every thread
//     pool.run([&](unsigned worker) {       // on every thread of the pool at once,
//         ...                               // the caller's as worker 0
//     });                                   // back when every thread is done
//
// The caller is worker 0 and takes part in every job; the other size() - 1
// threads are started by the first of them, in the background, so the
// constructor costs the caller one thread start whatever the size. A job is
// run by the caller and by every thread already started when it is handed
// out (a thread that starts later, or that the system refuses, takes no
// part in it): the jobs share their items through counters, and their
// results depend on the items alone, never on how many threads took part.
// run() is the barrier between steps. The first exception a job throws on
// any thread is thrown again by run() once every thread is done with it.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hysgraf {

// The cores this process may run on (its affinity mask: one under
// `taskset -c 0`), at least 1.
unsigned availableCores();

class WorkerPool {
public:
    // threads: the size, the caller included; 0 is taken as 1.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return size_; }
    void run(const std::function<void(unsigned worker)>& job);
    // Back once every thread of the pool has started (or been refused):
    // the jobs after it are shared by all of them.
    void awaitStarted();

private:
    void serve(unsigned worker);
    void startOthers();
    void runShare(const std::function<void(unsigned)>& job, unsigned worker);

    unsigned size_;
    std::mutex mutex_;
    std::condition_variable jobReady_, jobDone_, started_;
    const std::function<void(unsigned)>* job_ = nullptr;
    unsigned long generation_ = 0; // jobs handed out so far
    unsigned serving_ = 0;         // threads of the pool started and waiting for jobs
    unsigned expected_ = 0;        // threads that will serve once started: size_ - 1 less those refused
    unsigned busy_ = 0;            // of those, the ones still on the current job
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread starter_;               // worker 1: starts the rest, then serves
    std::vector<std::thread> workers_;  // workers 2 and on, started by worker 1
};

} // namespace hysgraf
