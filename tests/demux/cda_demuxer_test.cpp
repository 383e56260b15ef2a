// The "CDA" input format through the framework: opens, packets, seeks and
// failed opens, on BIN/CUE images that drive letters name.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>

#include "framework/framework_faults.h"
#include "tests/demux/failing_new.h"
#include "tests/plugin/plugin_harness.h"

namespace {

constexpr int packet_bytes = 9408;

// Disc D: a 240-second first track, then tracks whose lengths are not
// multiples of four sectors.
constexpr uint32_t d_tracks[] = {18000, 1001, 302, 3, 1};

class cda_disc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        uint32_t at = 0;
        for (uint32_t sectors : d_tracks) {
            starts.push_back(at);
            at += sectors;
        }
        disc.emplace('D', marked_tracks({std::begin(d_tracks), std::end(d_tracks)}));
    }
    static void TearDownTestSuite() { disc.reset(); }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(load_cda_plugin()); }

    static uint32_t first_word(const bytes& packet)
    {
        uint32_t word = 0;
        if (packet.size() >= 4)
            std::memcpy(&word, packet.data(), 4);
        return word;
    }

    static bytes bin_sectors(uint32_t first, uint32_t count) { return disc->bin_sectors(first, count); }

    // The next two packets are disc sectors 0 to 7.
    static void expect_packets_from_sector_0(input_file& file)
    {
        bytes packet;
        ASSERT_EQ(file.read(&packet), 0);
        EXPECT_EQ(packet, bin_sectors(0, 4));
        ASSERT_EQ(file.read(&packet), 0);
        EXPECT_EQ(packet, bin_sectors(4, 4));
    }

    static inline std::optional<test_disc> disc;
    static inline std::vector<uint32_t> starts;
};

void expect_cda_stream(const input_file& file, int64_t seconds, CodecID id)
{
    const AVFormatContext* s = file.context();
    ASSERT_EQ(s->nb_streams, 1u);
    const AVStream* st = s->streams[0];
    EXPECT_EQ(st->id, 1);
    EXPECT_EQ(st->start_time, 0);
    EXPECT_EQ(st->duration, seconds * 1000000);
    EXPECT_EQ(s->duration, seconds * 1000000);
    // The framework reads every time of the stream in its time base.
    EXPECT_EQ(st->time_base.num, 1);
    EXPECT_EQ(st->time_base.den, 1000000);
    EXPECT_EQ(st->pts_wrap_bits, 64);
    const AVCodecContext* c = st->codec;
    EXPECT_EQ(c->codec_type, CODEC_TYPE_AUDIO);
    EXPECT_EQ(c->codec_id, id);
    EXPECT_STREQ(c->codec_name, "CDA");
    EXPECT_EQ(c->channels, 2);
    EXPECT_EQ(c->sample_rate, 44100);
    // Left for the decoder's init or not the input format's to set.
    EXPECT_EQ(c->frame_size, 0);
    EXPECT_EQ(c->block_align, 0);
    EXPECT_EQ(c->bit_rate, 0);
    EXPECT_EQ(c->coded_frame, nullptr);
}

}  // namespace

TEST_F(cda_disc, opens_a_240_second_track_as_one_cda_stream)
{
    input_file file("D:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    EXPECT_STREQ(file.context()->iformat->name, "CDA");
    expect_cda_stream(file, 240, CODEC_ID_CDA);

    // Reading starts at the track's first sector, four sectors a packet.
    expect_packets_from_sector_0(file);
}

TEST_F(cda_disc, reads_whole_tracks_to_their_last_sector)
{
    for (size_t t = 0; t < std::size(d_tracks); ++t) {
        const std::string path = std::string("D:/Track0") + char('1' + t) + ".cda";
        SCOPED_TRACE(path);
        input_file file(path);
        ASSERT_EQ(file.result(), 0);
        bytes got;
        EXPECT_EQ(file.read_to_end(got), AVERROR_EIO);
        EXPECT_EQ(got == bin_sectors(starts[t], d_tracks[t]), true)
            << got.size() << " bytes read of " << d_tracks[t] * 2352;
        // After the end every read ends the stream again.
        EXPECT_EQ(file.read(), AVERROR_EIO);
        EXPECT_EQ(file.read(), AVERROR_EIO);
    }
}

TEST_F(cda_disc, last_packet_holds_the_sectors_that_remain)
{
    input_file file("D:\\Track02.cda");  // 1001 sectors: 250 packets and one sector
    ASSERT_EQ(file.result(), 0);
    EXPECT_EQ(file.stream()->duration, 13000000);
    bytes packet;
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(file.read(&packet), 0);
    ASSERT_EQ(file.read(&packet), 0);
    EXPECT_EQ(packet, bin_sectors(starts[1] + 1000, 1));
    EXPECT_EQ(file.read(), AVERROR_EIO);
}

TEST_F(cda_disc, seeks_to_whole_seconds_and_stamps_the_exact_time)
{
    // Track 2 starts at sector 18,000, so positions before it are on the disc.
    const uint32_t first = starts[1];
    struct seek_case {
        int64_t timestamp;
        uint32_t sector;  // where data resumes
    } cases[] = {
        {10900000, first + 750},
        {0, first},
        {999999, first},
        {1000000, first + 75},
        {-500000, first},
        {-2000000, first - 150},
        {-1000001, first - 75},
    };
    input_file file("D:\\Track02.cda");
    ASSERT_EQ(file.result(), 0);
    for (const seek_case& c : cases) {
        SCOPED_TRACE(c.timestamp);
        // -1: the framework reads the time in AV_TIME_BASE units and hands
        // it on in the stream's time base.
        for (int stream_index : {-1, 0, 3}) {
            EXPECT_EQ(file.seek(c.timestamp, stream_index, stream_index), 0);
            EXPECT_EQ(file.stream()->cur_dts, c.timestamp);
            bytes packet;
            ASSERT_EQ(file.read(&packet), 0);
            EXPECT_EQ(first_word(packet), sector_mark(c.sector));
            EXPECT_EQ(packet.size(), size_t(packet_bytes));
        }
    }
}

// The end of the track releases the drive; a seek opens it again, so the
// track reads again from the new position: a second pass after the end, and
// a rewind after a seek before the disc's first sector.
TEST_F(cda_disc, seek_back_after_the_end_reads_the_track_again)
{
    input_file file("D:\\Track03.cda");  // 302 sectors from sector 19,001
    ASSERT_EQ(file.result(), 0);
    const bytes track = bin_sectors(starts[2], d_tracks[2]);
    bytes first_pass;
    ASSERT_EQ(file.read_to_end(first_pass), AVERROR_EIO);
    ASSERT_EQ(first_pass == track, true);

    EXPECT_EQ(file.seek(0), 0);
    EXPECT_EQ(file.stream()->cur_dts, 0);
    bytes second_pass;
    EXPECT_EQ(file.read_to_end(second_pass), AVERROR_EIO);
    EXPECT_EQ(second_pass == track, true) << second_pass.size();

    EXPECT_EQ(file.seek(300000000), 0);  // 300 s on a 4 s track
    EXPECT_EQ(file.read(), AVERROR_EIO);
    EXPECT_EQ(file.seek(1000000), 0);
    bytes tail;
    EXPECT_EQ(file.read_to_end(tail), AVERROR_EIO);
    EXPECT_EQ(tail == bin_sectors(starts[2] + 75, d_tracks[2] - 75), true) << tail.size();
}

TEST_F(cda_disc, seek_before_the_disc_start_then_back_to_zero_reads_the_first_sectors)
{
    input_file file("D:\\Track01.cda");  // starts at sector 0
    ASSERT_EQ(file.result(), 0);
    EXPECT_EQ(file.seek(-2000000), 0);  // 150 sectors before the disc's first
    EXPECT_EQ(file.read(), AVERROR_EIO);
    EXPECT_EQ(file.seek(0), 0);
    expect_packets_from_sector_0(file);
}

// A seek that must open the drive again and cannot fails with AVERROR(EIO).
TEST(cda_seek, seek_after_the_end_fails_when_the_drive_is_gone)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const test_disc disc('H', marked_tracks({300}));
    input_file file("H:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    bytes all;
    ASSERT_EQ(file.read_to_end(all), AVERROR_EIO);
    std::filesystem::remove(disc.cue());
    EXPECT_EQ(file.seek(0), AVERROR_EIO);
    EXPECT_EQ(file.read(), AVERROR_EIO);
}

TEST_F(cda_disc, seek_to_the_last_second_reads_on_to_the_end)
{
    input_file file("D:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    EXPECT_EQ(file.seek(239500000), 0);
    bytes rest;
    EXPECT_EQ(file.read_to_end(rest), AVERROR_EIO);
    EXPECT_EQ(rest == bin_sectors(239 * 75, 75), true) << rest.size();
}

// Times whose byte offsets do not fit 32 bits are past either end of this
// track: 24,348 s would wrap to sector 8 in 32-bit arithmetic.
TEST_F(cda_disc, seek_times_beyond_32_bits_end_the_stream)
{
    const int64_t cases[] = {INT64_MAX, INT64_MIN, 24348000000, -24348000000, 12174000000,
                             -12174000000, 4294967296000000, AV_NOPTS_VALUE};
    for (int64_t timestamp : cases) {
        SCOPED_TRACE(timestamp);
        input_file file("D:\\Track01.cda");
        ASSERT_EQ(file.result(), 0);
        EXPECT_EQ(file.seek(timestamp), 0);
        EXPECT_EQ(file.stream()->cur_dts, timestamp);
        EXPECT_EQ(file.read(), AVERROR_EIO);
    }
}

TEST_F(cda_disc, failed_packet_allocation_ends_nothing)
{
    input_file file("D:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    // The format's own answer is -5; the framework, knowing its allocation
    // failed, reports that read as ENOMEM.
    host_fail_new_packet(1);
    AVPacket pkt;
    av_init_packet(&pkt);
    EXPECT_EQ(file.context()->iformat->read_packet(file.context(), &pkt), AVERROR_EIO);
    av_free_packet(&pkt);
    host_fail_new_packet(1);
    EXPECT_EQ(file.read(), AVERROR_ENOMEM);
    // The reader was not touched: the next packet is the first.
    bytes packet;
    ASSERT_EQ(file.read(&packet), 0);
    EXPECT_EQ(packet, bin_sectors(0, 4));
}

TEST(cda_long_track, a_75_minute_track_lasts_4500_seconds)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const test_disc disc('L', {{337500, nullptr}});
    input_file file("L:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    expect_cda_stream(file, 4500, CODEC_ID_CDA);
    EXPECT_GT(file.stream()->duration, int64_t(INT32_MAX));

    // Seeking near its end lands on the sparse image's zeros, then the end.
    EXPECT_EQ(file.seek(4499000000), 0);
    bytes rest;
    EXPECT_EQ(file.read_to_end(rest), AVERROR_EIO);
    EXPECT_EQ(rest, bytes(75 * 2352, 0));
}

// Each way a track cannot be served fails the open with AVERROR(EIO): no
// context, no stream, nothing left behind (the leak checker watches).
TEST(cda_failed_open, tracks_that_cannot_be_served)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const test_disc disc('E', marked_tracks({400, 400}));
    // A disc whose second track lies beyond the end of its BIN file.
    const test_disc short_disc('S', marked_tracks({400, 400}));
    std::filesystem::resize_file(short_disc.bin(), 300 * 2352);
    const no_drive q('Q');
    // Mixed mode (data track 1, audio 2-3) and Enhanced CD (audio 1-3, data 4).
    std::vector<disc_image_track> mixed = marked_tracks({400, 400, 400});
    mixed[0].data = true;
    const test_disc mixed_disc('M', mixed);
    std::vector<disc_image_track> enhanced = marked_tracks({400, 400, 400, 400});
    enhanced[3] = {400, nullptr, true};
    const test_disc enhanced_disc('N', enhanced);

    const char* const paths[] = {
        "Q:/Track01.cda",  // the drive does not open
        "S:/Track02.cda",  // the track ends before it starts
        "E:/Track.cda",    // no track number
        "E:/Track00.cda",
        "E:/Track03.cda",  // not on the disc
        "E:/Track99.cda",
        "M:/Track01.cda",  // a data track
        "N:/Track04.cda",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        make_track_file(path);
        for (AVInputFormat* format : {static_cast<AVInputFormat*>(nullptr), av_find_input_format("CDA")}) {
            AVFormatContext* context = reinterpret_cast<AVFormatContext*>(&context);
            EXPECT_EQ(av_open_input_file(&context, path, format, 0, nullptr), AVERROR_EIO);
            EXPECT_EQ(context, nullptr);
        }
    }
    // The same discs serve their audio tracks.
    for (const char* path : {"E:/Track02.cda", "M:/Track02.cda", "M:/Track03.cda", "N:/Track03.cda"}) {
        SCOPED_TRACE(path);
        make_track_file(path);
        input_file good(path);
        EXPECT_EQ(good.result(), 0);
    }
}

// A disc whose first track is 3: its tracks are 3 and 4, read from their own sectors.
TEST(cda_first_track, a_disc_numbered_from_track_3)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const test_disc disc('P', marked_tracks({400, 303}), 3);
    for (const char* path : {"P:/Track01.cda", "P:/Track02.cda", "P:/Track05.cda"}) {
        SCOPED_TRACE(path);
        make_track_file(path);
        AVFormatContext* context = nullptr;
        EXPECT_EQ(av_open_input_file(&context, path, nullptr, 0, nullptr), AVERROR_EIO);
    }
    input_file fourth("P:\\Track04.cda");
    ASSERT_EQ(fourth.result(), 0);
    bytes got;
    EXPECT_EQ(fourth.read_to_end(got), AVERROR_EIO);
    EXPECT_EQ(got == disc.bin_sectors(400, 303), true) << got.size();
}

TEST(cda_failed_open, no_stream_gives_enomem_and_releases_the_reader)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const test_disc disc('F', marked_tracks({400}));
    host_fail_new_stream(1);
    AVFormatContext* context = nullptr;
    EXPECT_EQ(av_open_input_file(&context, "F:\\Track01.cda", nullptr, 0, nullptr), AVERROR_ENOMEM);
    EXPECT_EQ(context, nullptr);
    input_file again("F:\\Track01.cda");
    EXPECT_EQ(again.result(), 0);
}

// Either reader's allocation failing fails the open with AVERROR(ENOMEM).
TEST(cda_failed_open, no_reader_gives_enomem)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const test_disc disc('G', marked_tracks({400}));
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        AVFormatContext* context = nullptr;
        {
            failing_nothrow_new fail(nth);
            EXPECT_EQ(av_open_input_file(&context, "G:\\Track01.cda", nullptr, 0, nullptr), AVERROR_ENOMEM);
            EXPECT_TRUE(fail.failed());
        }
        EXPECT_EQ(context, nullptr);
    }
}
