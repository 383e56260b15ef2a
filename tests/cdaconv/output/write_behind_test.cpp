// Writes handed to a second thread: every sample reaches the file in order
// though the caller reuses its buffer as soon as the next write returns,
// and a failed write is told by the next call (ThreadSanitizer runs this).
#include "cdaconv/output/write_behind.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// An output that keeps what it is given and refuses the write numbered
// `fail_at` (counted from 0), and every one after it.
struct kept_output final : audio_output {
    std::vector<int16_t>& kept;
    size_t fail_at;
    size_t writes = 0;
    bool finished = false;
    kept_output(std::vector<int16_t>& into, size_t fail) : kept(into), fail_at(fail) {}
    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        if (writes++ >= fail_at) {
            error = "No space left on device";
            return false;
        }
        kept.insert(kept.end(), samples, samples + 2 * frames);
        return true;
    }
    bool finish(std::string&) override { return finished = true; }
};

struct writes_result {
    bool all_written = true;
    size_t refused_at = 0;  // the write that told of the failure
    std::string error;
    bool finished = false;
};

// 200 writes of 1,000 stereo frames from two buffers in turn, each filled
// with its write's numbers and overwritten once the next write returns.
writes_result write_through(std::unique_ptr<audio_output> out, std::vector<int16_t>& expected)
{
    writes_result r;
    std::vector<int16_t> buffers[2] = {std::vector<int16_t>(2000), std::vector<int16_t>(2000)};
    for (size_t k = 0; k < 200; ++k) {
        std::vector<int16_t>& b = buffers[k % 2];
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<int16_t>(k * 31 + i);
        if (!out->write(b.data(), 1000, r.error)) {
            r.all_written = false;
            r.refused_at = k;
            return r;
        }
        expected.insert(expected.end(), b.begin(), b.end());
        std::fill(buffers[(k + 1) % 2].begin(), buffers[(k + 1) % 2].end(), int16_t{-1});
    }
    r.finished = out->finish(r.error);
    return r;
}

TEST(write_behind_concurrency, writes_every_sample_in_order_from_reused_buffers)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: the writes are not put behind";
    std::vector<int16_t> kept, expected;
    auto inner = std::make_unique<kept_output>(kept, SIZE_MAX);
    kept_output* seen = inner.get();
    std::unique_ptr<audio_output> out = write_behind_output(std::move(inner));
    ASSERT_NE(out.get(), seen);  // wrapped
    const writes_result r = write_through(std::move(out), expected);
    EXPECT_TRUE(r.all_written) << r.error;
    EXPECT_TRUE(r.finished) << r.error;
    EXPECT_TRUE(kept == expected);
}

TEST(write_behind_concurrency, a_failed_write_is_told_by_a_later_call)
{
    std::vector<int16_t> kept, expected;
    const writes_result r = write_through(write_behind_output(std::make_unique<kept_output>(kept, 57)), expected);
    ASSERT_FALSE(r.all_written);
    // Told by the write after the failed one at the latest, with its message.
    EXPECT_GE(r.refused_at, 57u);
    EXPECT_LE(r.refused_at, 59u);
    EXPECT_EQ(r.error, "No space left on device");
    EXPECT_EQ(kept.size(), 57u * 2000);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), expected.begin()));
}

}  // namespace
