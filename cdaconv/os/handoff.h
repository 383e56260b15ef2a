// Jobs handed from the threads that make them to one worker thread that
// does them in order. At most `Slots` jobs are given and not yet done (two
// unless a user asks for more): the one the worker is doing and the next,
// so the worker goes on to the next job without waiting for the giver to
// wake. Where no thread can be had, or the caller asks for none, every job
// is done on the giving thread as it is given.
//
// What a job writes is seen by the thread that waits for it: a job is
// counted done under the lock its waiter takes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "cdaconv/os/os.h"

template <class Job, size_t Slots = 2>
class handoff {
    static_assert(Slots >= 1);

public:
    using work = std::function<void(Job&)>;

    // Starts the worker when `threaded` and a thread can be had.
    explicit handoff(work does, bool threaded = true) : does_(std::move(does))
    {
        if (!threaded)
            return;
        try {
            worker_ = os_start_worker([this] { run(); });
        } catch (const std::system_error&) {
        }
    }

    // Does the jobs given, then stops the worker.
    ~handoff()
    {
        if (!worker_.joinable())
            return;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return done_ == given_; });
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    handoff(const handoff&) = delete;
    handoff& operator=(const handoff&) = delete;

    // Whether the jobs run on a worker of their own.
    bool threaded() const { return worker_.joinable(); }

    // Gives the next job, waiting while `Slots` are given and not done.
    // Returns how many jobs were given before it.
    uint64_t give(Job job)
    {
        if (!worker_.joinable()) {
            does_(job);
            ++done_;
            return given_++;
        }
        uint64_t before = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return given_ - done_ < Slots; });
            jobs_[given_ % Slots] = std::move(job);
            before = given_++;
        }
        changed_.notify_all();
        return before;
    }

    // Waits until the first `count` jobs given are done.
    void wait_done(uint64_t count)
    {
        if (!worker_.joinable())
            return;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this, count] { return done_ >= count; });
    }

    // Waits until every job given but the last is done: the last may still
    // be running.
    void wait_all_but_last()
    {
        const uint64_t given = given_count();
        wait_done(given == 0 ? 0 : given - 1);
    }

    // Waits until every job given is done.
    void drain() { wait_done(given_count()); }

    // The jobs given so far, and those done.
    uint64_t given_count() const
    {
        if (!worker_.joinable())
            return given_;
        std::lock_guard lock(mutex_);
        return given_;
    }
    uint64_t done_count() const
    {
        if (!worker_.joinable())
            return done_;
        std::lock_guard lock(mutex_);
        return done_;
    }
    // The jobs given and not yet done.
    uint64_t pending_count() const
    {
        if (!worker_.joinable())
            return 0;
        std::lock_guard lock(mutex_);
        return given_ - done_;
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return done_ < given_ || stopping_; });
            if (done_ == given_)
                return;
            Job& job = jobs_[done_ % Slots];
            lock.unlock();
            does_(job);
            lock.lock();
            ++done_;
            changed_.notify_all();
        }
    }

    work does_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Job jobs_[Slots] = {};
    uint64_t given_ = 0;
    uint64_t done_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};
