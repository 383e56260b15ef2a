// Different files share nothing but the two records: four tracks opened,
// read and decoded on four threads give what they give one by one.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "tests/plugin/plugin_harness.h"

namespace {

constexpr uint32_t track_sectors[] = {1201, 902, 1503, 604};

// Opens `path`, decodes every packet with cda_audio and, on the way, seeks
// back once to second 2 of the track; returns the PCM and the final result.
struct track_result {
    int open = -1;
    int end = 0;
    bytes pcm;
};

track_result decode_track(const std::string& path)
{
    track_result r;
    input_file file(path);
    r.open = file.result();
    if (r.open != 0)
        return r;
    AVCodecContext* ctx = file.stream()->codec;
    if (avcodec_open(ctx, avcodec_find_decoder(ctx->codec_id)) != 0) {
        r.open = -100;
        return r;
    }
    std::vector<int16_t> out(AVCODEC_MAX_AUDIO_FRAME_SIZE / 2);
    bytes packet;
    int packets = 0;
    while ((r.end = file.read(&packet)) == 0) {
        if (++packets == 50)  // this packet is decoded, the next is from second 2
            file.seek(2000000);
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        const int size = static_cast<int>(packet.size());
        if (avcodec_decode_audio2(ctx, out.data(), &out_size, packet.data(), size) != size) {
            r.end = -200;
            break;
        }
        const auto* first = reinterpret_cast<const uint8_t*>(out.data());
        r.pcm.insert(r.pcm.end(), first, first + out_size);
    }
    return r;
}

}  // namespace

TEST(cda_plugin_concurrency, four_tracks_on_four_threads_match_one_by_one)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const std::vector<uint32_t> lengths(std::begin(track_sectors), std::end(track_sectors));
    const test_disc d('D', marked_tracks(lengths));
    const test_disc e('E', marked_tracks(lengths));  // two drives, two tracks each

    const std::array<std::string, 4> paths = {"D:\\Track01.cda", "E:\\Track02.cda", "D:\\Track03.cda",
                                              "E:\\Track04.cda"};
    std::array<track_result, 4> alone;
    for (size_t i = 0; i < paths.size(); ++i) {
        alone[i] = decode_track(paths[i]);
        ASSERT_EQ(alone[i].open, 0) << paths[i];
        EXPECT_EQ(alone[i].end, AVERROR_EIO) << paths[i];
        // 50 packets, then from second 2 (sector 150) to the end.
        EXPECT_EQ(alone[i].pcm.size(), (50 * 4 + track_sectors[i] - 150) * 2352u) << paths[i];
    }

    for (int round = 0; round < 3; ++round) {
        std::array<track_result, 4> together;
        std::vector<std::thread> threads;
        for (size_t i = 0; i < paths.size(); ++i)
            threads.emplace_back([&, i] { together[i] = decode_track(paths[i]); });
        for (std::thread& t : threads)
            t.join();
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(together[i].open, 0) << paths[i];
            EXPECT_EQ(together[i].end, alone[i].end) << paths[i];
            EXPECT_EQ(together[i].pcm == alone[i].pcm, true) << paths[i] << " in round " << round;
        }
    }
}
