// Faults on the whole road of a track: the real cda.plg loaded into the
// framework, reading BIN/CUE images through the platform's drive, with the
// drive, the framework's allocations, the reader allocation and libdca made
// to fail. Every case also checks that each drive handle opened is released
// once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/framework_faults.h"
#include "framework/framework_host.h"
#include "tests/reliability/interpose.h"
#include "tests/support/test_disc.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t track1_sectors = 1000;  // disc sectors 0..999
constexpr uint32_t track2_sectors = 601;   // 1000..1600: a short last packet

struct track_run {
    int open = 0;
    CodecID codec = CODEC_ID_NONE;
    std::vector<uint8_t> bytes;  // every packet delivered, in order
    int packets = 0;
    int end = 0;                 // the read result that ended the stream
    int again = 0;               // the read after that
};

track_run run_track(const char* path)
{
    track_run run;
    AVFormatContext* ctx = nullptr;
    run.open = av_open_input_file(&ctx, path, nullptr, 0, nullptr);
    if (run.open < 0)
        return run;
    run.codec = ctx->streams[0]->codec->codec_id;
    for (;;) {
        AVPacket pkt;
        av_init_packet(&pkt);
        const int ret = av_read_packet(ctx, &pkt);
        if (ret < 0) {
            run.end = ret;
            break;
        }
        run.bytes.insert(run.bytes.end(), pkt.data, pkt.data + pkt.size);
        ++run.packets;
        av_free_packet(&pkt);
    }
    AVPacket pkt;
    av_init_packet(&pkt);
    run.again = av_read_packet(ctx, &pkt);
    if (run.again >= 0)
        av_free_packet(&pkt);
    av_close_input_file(ctx);
    return run;
}

class fault_road : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        disc_d.emplace('D', marked_tracks({track1_sectors, track2_sectors}));
        disc_e.emplace('E', std::vector{stream_track(900, fixture("dts_stereo_le14.bin"))});
        avcodec_register_all();
        host_plugin* plugin = nullptr;
        char error[512] = "";
        ASSERT_EQ(host_load_plugin(CDA_PLUGIN_PATH, &plugin, error, sizeof error), 0) << error;
    }
    static void TearDownTestSuite()
    {
        disc_d.reset();
        disc_e.reset();
    }
    void SetUp() override { fault_reset({}); }
    void TearDown() override
    {
        const fault_counts c = fault_counts_now();
        EXPECT_GT(c.drive_opens, 0);
        EXPECT_EQ(c.drive_releases, c.drive_opens) << "drive handles released";
    }
    static inline std::optional<test_disc> disc_d, disc_e;
};

// The drive refuses or goes away at a sector of track 1 (0..999): the packets
// before it arrive intact, then the read fails with -1, and keeps failing.
struct drive_fault {
    const char* name;
    fault_plan plan;
    int packets_before;
};

TEST_F(fault_road, drive_faults_end_the_stream_with_minus_one_after_the_good_packets)
{
    const drive_fault cases[] = {
        {"refused at the first sector", {.refuse_sector = 0}, 0},
        {"refused in the middle", {.refuse_sector = 501}, 125},
        {"refused at the last sector", {.refuse_sector = 999}, 249},
        {"gone from the middle on", {.gone_from = 600}, 150},
    };
    for (const drive_fault& c : cases) {
        SCOPED_TRACE(c.name);
        fault_reset(c.plan);
        const track_run run = run_track("D:\\Track01.cda");
        ASSERT_EQ(run.open, 0);
        EXPECT_EQ(run.codec, CODEC_ID_CDA);
        EXPECT_EQ(run.packets, c.packets_before);
        EXPECT_EQ(run.end, -1);
        EXPECT_EQ(run.again, -1);
        EXPECT_EQ(run.bytes, marked_sectors(0, uint32_t(c.packets_before) * 4));
        const fault_counts counts = fault_counts_now();
        EXPECT_EQ(counts.drive_releases, counts.drive_opens);
    }
}

TEST_F(fault_road, a_whole_track_without_faults_is_every_sector_then_minus_five)
{
    const track_run run = run_track("D:\\Track02.cda");
    ASSERT_EQ(run.open, 0);
    EXPECT_EQ(run.packets, 151);  // 150 of four sectors, one of a single sector
    EXPECT_EQ(run.end, AVERROR_EIO);
    EXPECT_EQ(run.bytes, marked_sectors(track1_sectors, track2_sectors));
}

TEST_F(fault_road, failed_packet_allocation_reads_nothing_from_the_drive)
{
    AVFormatContext* ctx = nullptr;
    ASSERT_EQ(av_open_input_file(&ctx, "D:\\Track01.cda", nullptr, 0, nullptr), 0);
    const int reads_after_open = fault_counts_now().reads;
    host_fail_new_packet(3);
    int results[4];
    for (int& r : results) {
        AVPacket pkt;
        av_init_packet(&pkt);
        r = av_read_packet(ctx, &pkt);
        if (r >= 0)
            av_free_packet(&pkt);
    }
    EXPECT_GE(results[0], 0);
    EXPECT_GE(results[1], 0);
    // The plug-in gives -5 without touching the drive; the framework, which
    // knows its allocation failed, reports that as ENOMEM.
    EXPECT_EQ(results[2], AVERROR_ENOMEM);
    EXPECT_GE(results[3], 0);
    EXPECT_EQ(fault_counts_now().reads - reads_after_open, 3);
    av_close_input_file(ctx);
}

TEST_F(fault_road, failed_stream_creation_fails_the_open_with_enomem)
{
    host_fail_new_stream(1);
    const track_run run = run_track("D:\\Track01.cda");
    EXPECT_EQ(run.open, AVERROR_ENOMEM);
}

TEST_F(fault_road, failed_reader_allocation_fails_the_open_with_enomem)
{
    for (int n : {1, 2}) {  // the scan reader, the streaming reader
        SCOPED_TRACE(n);
        fault_reset({.plugin_new = n});
        const track_run run = run_track("D:\\Track01.cda");
        EXPECT_EQ(run.open, AVERROR_ENOMEM);
        const fault_counts c = fault_counts_now();
        EXPECT_EQ(c.failed_news, 1);
        EXPECT_EQ(c.drive_releases, c.drive_opens);
    }
}

TEST_F(fault_road, failed_dca_init_opens_a_dts_track_as_the_pass_through_codec)
{
    EXPECT_EQ(run_track("E:\\Track01.cda").codec, CODEC_ID_DTS);
    fault_reset({.dca_init = 1});
    const track_run run = run_track("E:\\Track01.cda");
    EXPECT_EQ(fault_counts_now().failed_dca_inits, 1);
    ASSERT_EQ(run.open, 0);
    EXPECT_EQ(run.codec, CODEC_ID_CDA);
    EXPECT_EQ(run.end, AVERROR_EIO);
    EXPECT_EQ(run.packets, 225);
}

// A BIN file shorter than its cue sheet says, cut inside a sector of track 2:
// what is delivered is the file's own bytes, its partial last sector padded
// with zeros, never stale or unwritten ones.
TEST_F(fault_road, bin_shorter_than_its_cue_sheet_delivers_only_its_bytes)
{
    const test_disc disc('F', marked_tracks({track1_sectors, track2_sectors}));
    const uint64_t kept = (uint64_t(track1_sectors) + 300) * cd_sector_bytes + 1000;
    fs::resize_file(disc.bin(), kept);
    const track_run run = run_track("F:\\Track02.cda");
    if (run.open == 0) {
        EXPECT_TRUE(run.end == AVERROR_EIO || run.end == -1) << run.end;
        ASSERT_LE(run.bytes.size(), 301u * cd_sector_bytes);
        EXPECT_EQ(run.bytes.size() % cd_sector_bytes, 0u);
        std::vector<uint8_t> expected = marked_sectors(track1_sectors, uint32_t(run.bytes.size() / cd_sector_bytes));
        if (expected.size() > 300u * cd_sector_bytes)
            std::fill(expected.begin() + 300 * cd_sector_bytes + 1000, expected.end(), uint8_t(0));
        EXPECT_EQ(run.bytes, expected);
    } else {
        EXPECT_TRUE(run.open == AVERROR_EIO || run.open == AVERROR_EINVAL) << run.open;
    }
    const track_run first = run_track("F:\\Track01.cda");
    ASSERT_EQ(first.open, 0);
    EXPECT_EQ(first.bytes, marked_sectors(0, track1_sectors));
}

}  // namespace
