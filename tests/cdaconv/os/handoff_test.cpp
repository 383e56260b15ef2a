// The hand-off between threads: jobs done once each and in order, what they
// write seen by the thread that waits for them (ThreadSanitizer runs this),
// never more than its slots given and not done, and the giving thread doing
// them itself where it asks for no worker.
#include "cdaconv/os/handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Jobs that write what they were given into memory only the worker touches
// until the giver has waited for them.
template <size_t Slots>
void check_order(bool threaded)
{
    std::vector<int> seen;
    std::thread::id ran_on;
    {
        handoff<int, Slots> h([&](int& job) {
            seen.push_back(job);
            ran_on = std::this_thread::get_id();
        }, threaded);
        EXPECT_EQ(h.threaded(), threaded);
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(h.give(i), uint64_t(i));
            if (i % 97 == 0) {
                h.wait_done(uint64_t(i) + 1);
                ASSERT_EQ(seen.size(), size_t(i) + 1);
                EXPECT_EQ(seen.back(), i);
            }
        }
        for (int i = 1000; i < 1010; ++i)
            h.give(i);
        // The destructor does what is given before it stops.
    }
    ASSERT_EQ(seen.size(), 1010u);
    for (int i = 0; i < 1010; ++i)
        ASSERT_EQ(seen[size_t(i)], i);
    EXPECT_EQ(ran_on == std::this_thread::get_id(), !threaded);
}

TEST(handoff_concurrency, does_each_job_once_in_order_and_shows_what_it_wrote)
{
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "on a worker" : "on the giving thread");
        check_order<1>(threaded);
        check_order<2>(threaded);
        check_order<4>(threaded);
    }
}

// A job that runs until it is let go.
struct gate {
    std::atomic<bool> open{false};
    std::atomic<int> started{0};
    void pass()
    {
        started.fetch_add(1);
        while (!open.load())
            std::this_thread::yield();
    }
};

TEST(handoff_concurrency, holds_two_jobs_at_most_and_lets_the_last_run_on)
{
    gate g;
    std::atomic<int> finished{0};
    handoff<int> h([&](int&) {
        g.pass();
        finished.fetch_add(1);
    });
    ASSERT_TRUE(h.threaded());
    std::atomic<int> given{0};
    std::thread giver([&] {
        for (int i = 0; i < 3; ++i) {
            h.give(i);
            given.fetch_add(1);
        }
    });
    // The first job is held; the second waits in its slot; the third may
    // not be given until the first is done.
    while (given.load() < 2 || g.started.load() < 1)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(given.load(), 2);
    EXPECT_EQ(finished.load(), 0);
    g.open = true;
    giver.join();
    h.drain();
    EXPECT_EQ(finished.load(), 3);

    // The last job given may still run while the giver goes on.
    gate last;
    handoff<int> one([&](int&) { last.pass(); });
    one.give(0);
    one.wait_all_but_last();
    while (last.started.load() < 1)
        std::this_thread::yield();
    last.open = true;
    one.drain();
}

}  // namespace
