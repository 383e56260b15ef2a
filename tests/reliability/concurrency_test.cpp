// Several tracks, of one disc image and of different ones, opened, read,
// seeked and decoded on threads of their own at the same time give the same
// bytes as the same work done one track after the other. Run under
// ThreadSanitizer by the tsan build.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/framework_host.h"
#include "tests/support/test_disc.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Opens the track, reads 40 packets, seeks to 2.5 s, reads to the end, and
// decodes every packet with the stream's decoder; the decoded bytes.
// With `open_lock`, only the open holds it.
std::vector<uint8_t> convert(const std::string& path, std::mutex* open_lock = nullptr)
{
    std::vector<uint8_t> decoded;
    AVFormatContext* ctx = nullptr;
    int opened = 0;
    if (open_lock != nullptr) {
        std::lock_guard lock(*open_lock);
        opened = av_open_input_file(&ctx, path.c_str(), nullptr, 0, nullptr);
    } else {
        opened = av_open_input_file(&ctx, path.c_str(), nullptr, 0, nullptr);
    }
    EXPECT_EQ(opened, 0) << path;
    if (opened != 0)
        return decoded;
    AVCodecContext* codec = ctx->streams[0]->codec;
    const int decoder = avcodec_open(codec, avcodec_find_decoder(codec->codec_id));
    EXPECT_EQ(decoder, 0) << path;
    if (decoder != 0) {
        av_close_input_file(ctx);
        return decoded;
    }
    std::vector<int16_t> samples(AVCODEC_MAX_AUDIO_FRAME_SIZE / 2);
    for (int n = 0;; ++n) {
        if (n == 40)
            av_seek_frame(ctx, 0, 2500000, 0);
        AVPacket pkt;
        av_init_packet(&pkt);
        if (av_read_packet(ctx, &pkt) < 0)
            break;
        int size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        if (avcodec_decode_audio2(codec, samples.data(), &size, pkt.data, pkt.size) >= 0) {
            const auto* b = reinterpret_cast<const uint8_t*>(samples.data());
            decoded.insert(decoded.end(), b, b + size);
        }
        av_free_packet(&pkt);
    }
    avcodec_close(codec);
    av_close_input_file(ctx);
    return decoded;
}

const std::vector<std::string> tracks = {"D:\\Track01.cda", "D:\\Track02.cda", "D:\\Track03.cda",
                                         "E:\\Track01.cda", "E:\\Track02.cda", "F:\\Track01.cda"};

class concurrency : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        discs.emplace_back('D', marked_tracks({900, 700, 800}));
        discs.emplace_back('E', std::vector{stream_track(900, fixture("dts_stereo_le14.bin")), marked_track(600, 900)});
        discs.emplace_back('F', std::vector{stream_track(700, fixture("dts_stereo_be16.bin"))});
        avcodec_register_all();
        host_plugin* plugin = nullptr;
        char error[512] = "";
        ASSERT_EQ(host_load_plugin(CDA_PLUGIN_PATH, &plugin, error, sizeof error), 0) << error;
        for (const std::string& t : tracks) {
            alone.push_back(convert(t));
            ASSERT_FALSE(alone.back().empty()) << t;
        }
    }
    static void TearDownTestSuite() { discs.clear(); }
    static void run_together(std::mutex* open_lock)
    {
        std::vector<std::vector<uint8_t>> together(tracks.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < tracks.size(); ++i)
            threads.emplace_back([&, i] { together[i] = convert(tracks[i], open_lock); });
        for (std::thread& t : threads)
            t.join();
        for (size_t i = 0; i < tracks.size(); ++i)
            EXPECT_EQ(together[i], alone[i]) << tracks[i];
    }
    static inline std::vector<std::vector<uint8_t>> alone;
    static inline std::list<test_disc> discs;
};

// Opened one at a time, then read, seeked and decoded all at once.
TEST_F(concurrency, tracks_read_and_decoded_at_once_give_the_same_bytes_as_one_by_one)
{
    std::mutex open_lock;
    run_together(&open_lock);
}

// Opened at once as well. The cue-sheet parser keeps its state in the
// process's globals: unless the drive backend serialises the parse for the
// whole process (the plug-in's opens and the framework's alike), two images
// opened at the same time corrupt each other's parse and an open fails (-5).
TEST_F(concurrency, tracks_opened_at_once_give_the_same_bytes_as_one_by_one)
{
    run_together(nullptr);
}

}  // namespace
