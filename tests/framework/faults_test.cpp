// The test-only fault controls: which call fails, and only that one.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/framework_faults.h"
#include "framework/framework_host.h"

namespace {

// Checks that each armed fault control makes one chosen allocation call fail and leaves the others
// alone. The three helpers each make a single framework allocation, release it and reduce the
// result to a bool, so a test can arm a countdown and compare a run of outcomes.
bool packet_ok()
{
    AVPacket pkt;
    av_init_packet(&pkt);
    const bool ok = av_new_packet(&pkt, 8) == 0;
    av_free_packet(&pkt);
    return ok;
}

bool stream_ok()
{
    AVFormatContext s{};
    AVStream* st = av_new_stream(&s, 0);
    if (st == nullptr)
        return false;
    // The context is a local that is never closed here, so the stream and its codec are freed by
    // hand, codec first because it is reached through the stream.
    std::free(st->codec);
    std::free(st);
    return true;
}

bool frame_ok()
{
    AVFrame* f = avcodec_alloc_frame();
    std::free(f);
    return f != nullptr;
}

// Outcomes of the next `calls` calls.
std::vector<bool> outcomes(const std::function<bool()>& call, int calls)
{
    std::vector<bool> v;
    for (int i = 0; i < calls; ++i)
        v.push_back(call());
    return v;
}

TEST(framework_faults, countdown_fails_exactly_the_nth_call)
{
    const struct {
        const char* what;
        void (*arm)(int);
        bool (*call)();
    } controls[] = {
        {"new_packet", host_fail_new_packet, packet_ok},
        {"new_stream", host_fail_new_stream, stream_ok},
        {"alloc_frame", host_fail_alloc_frame, frame_ok},
    };
    for (const auto& c : controls) {
        // With 3 armed, calls one and two succeed and the third fails; calls four and five show
        // that the countdown does not start over.
        c.arm(3);
        EXPECT_EQ(outcomes(c.call, 5), (std::vector<bool>{true, true, false, true, true})) << c.what;
        c.arm(1);
        EXPECT_EQ(outcomes(c.call, 2), (std::vector<bool>{false, true})) << c.what;
        c.arm(2);
        c.arm(0);  // off again before it fired
        EXPECT_EQ(outcomes(c.call, 3), (std::vector<bool>{true, true, true})) << c.what;
    }
}

TEST(framework_faults, controls_are_independent)
{
    host_fail_new_stream(1);
    // The other two allocations run while the stream countdown still stands at 1; the last call
    // then uses it up.
    EXPECT_TRUE(packet_ok());
    EXPECT_TRUE(frame_ok());
    EXPECT_FALSE(stream_ok());
}

}  // namespace
