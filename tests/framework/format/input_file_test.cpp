// Opening, reading, seeking and closing inputs through registered formats.
#include <gtest/gtest.h>

#include "tests/framework/format/fake_format.h"

namespace {

// Registered once, in this order, for every test of this program.
struct formats : ::testing::Environment {
    // Order matters here: picks_the_best_score_and_the_first_registered_on_a_tie expects the
    // earlier of two equal scores to win. Each number gives a format its own record and state,
    // which the tests reach through the same number.
    void SetUp() override
    {
        fake_format<0>::registered("riff_low", "RIFF", 50);
        fake_format<1>::registered("riff_high", "RIFF", 100);
        fake_format<2>::registered("riff_high_later", "RIFF", 100);
        fake_format<3>::registered("tie_first", "TIE!", 30);
        fake_format<4>::registered("tie_second", "TIE!", 30);
        fake_format<5>::registered("failing", "FAIL", 100);
        // The header makes a stream first and then reports -1234, so a failed open has something
        // to release.
        fake_format<5>::state.header_result = -1234;
        fake_format<5>::state.header_makes_stream = true;
        fake_format<6>::registered("one_stream", "STRM", 100);
    }
};
// The initializer runs before main, so googletest knows the environment before any test starts.
// Googletest takes ownership of the object, so it must not be deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new formats);

// Three formats claim RIFF with 50, 100 and 100: riff_high beats riff_low on score and
// riff_high_later on order. Both TIE! formats score 30, so order alone decides.
TEST(av_open_input_file, picks_the_best_score_and_the_first_registered_on_a_tie)
{
    scratch_folder folder("probe");
    using namespace std::string_literals;
    const struct {
        // A std::string built with the s suffix keeps the zero bytes inside the RIFF case; a plain
        // literal would end at the first one. "RIF" is one byte short of a signature, and the last
        // case is an empty file.
        std::string content;
        const char* format;  // null: nobody claims it
    } cases[] = {
        {"RIFF\x24\0\0\0CDDAfmt "s, "riff_high"},
        {"TIE! and more"s, "tie_first"},
        {"NONE of them"s, nullptr},
        {"RIF"s, nullptr},
        {""s, nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = folder.file("input.bin", c.content);
        AVFormatContext* s = nullptr;
        const int ret = av_open_input_file(&s, path.c_str(), nullptr, 0, nullptr);
        if (c.format == nullptr) {
            EXPECT_EQ(ret, AVERROR_EINVAL) << c.content.c_str();
            EXPECT_EQ(s, nullptr);
            // A failed open leaves no context, so there is nothing to close.
            continue;
        }
        ASSERT_EQ(ret, 0) << c.content.c_str();
        EXPECT_STREQ(s->iformat->name, c.format);
        av_close_input_file(s);
    }
}

TEST(av_open_input_file, hands_the_header_a_zero_filled_context_on_the_opened_file)
{
    scratch_folder folder("header");
    // 3004 bytes, more than the 2048 the probe is expected to see.
    const std::string path = folder.file("long.riff", "RIFF" + std::string(3000, '\x7F'));
    auto& st = fake_format<1>::state;
    // Earlier tests have probed this format too, so its counters are set back before the exact
    // counts below. The assignment replaces the whole state, so signature and score must be given
    // again or the format would no longer claim the file.
    st = fake_format_state{.signature = "RIFF", .score = 100};

    AVFormatContext* s = nullptr;
    ASSERT_EQ(av_open_input_file(&s, path.c_str(), nullptr, 0, nullptr), 0);
    EXPECT_EQ(st.last_probe_size, 2048);
    EXPECT_TRUE(st.probe_padding_zero);
    EXPECT_EQ(st.headers, 1);
    EXPECT_TRUE(st.priv_zero_filled);
    EXPECT_TRUE(st.had_pb);
    EXPECT_EQ(st.filename, path);
    EXPECT_EQ(s->nb_streams, 0u);
    av_close_input_file(s);
    EXPECT_EQ(st.closes, 1);

    // A short file is probed with what it has, still zero padded.
    const std::string short_path = folder.file("short.riff", "RIFF1234");
    ASSERT_EQ(av_open_input_file(&s, short_path.c_str(), nullptr, 0, nullptr), 0);
    EXPECT_EQ(st.last_probe_size, 8);
    EXPECT_TRUE(st.probe_padding_zero);
    av_close_input_file(s);
}

// The content matches no registered signature, and tie_second would lose a tie to tie_first
// anyway, so only the format argument can lead to this record.
TEST(av_open_input_file, given_format_is_used_without_probing)
{
    scratch_folder folder("given");
    const std::string path = folder.file("anything.dat", "not a signature anybody knows");
    auto& st = fake_format<4>::state;
    // The state is not reset here, so the counts are compared with their values before the call.
    const int probes_before = st.probes;
    const int headers_before = st.headers;
    AVFormatContext* s = nullptr;
    ASSERT_EQ(av_open_input_file(&s, path.c_str(), av_find_input_format("tie_second"), 0, nullptr), 0);
    EXPECT_EQ(s->iformat, &fake_format<4>::record);
    EXPECT_EQ(st.probes, probes_before);
    EXPECT_EQ(st.headers, headers_before + 1);
    av_close_input_file(s);
}

TEST(av_open_input_file, failed_header_returns_its_error_and_is_not_closed)
{
    scratch_folder folder("failing");
    const std::string path = folder.file("f.bin", "FAIL and a stream made before failing");
    auto& st = fake_format<5>::state;
    AVFormatContext* s = reinterpret_cast<AVFormatContext*>(&st);  // must be overwritten
    // The header's own code comes back unchanged, not turned into a general error.
    EXPECT_EQ(av_open_input_file(&s, path.c_str(), nullptr, 0, nullptr), -1234);
    EXPECT_EQ(s, nullptr);
    // These are totals since registration, not differences: another test that opens a FAIL file
    // would disturb them.
    EXPECT_EQ(st.headers, 1);
    EXPECT_EQ(st.closes, 0);  // the stream it made is the framework's to free (asan checks)
}

TEST(av_open_input_file, missing_file_is_an_io_error)
{
    AVFormatContext* s = nullptr;
    const char* path = "/nonexistent/folder/Track01.cda";
    EXPECT_EQ(av_open_input_file(&s, path, nullptr, 0, nullptr), AVERROR_EIO);
    // With a format given there is no probing, yet the file must still be opened, so the error is
    // the same.
    EXPECT_EQ(av_open_input_file(&s, path, &fake_format<1>::record, 0, nullptr), AVERROR_EIO);
    EXPECT_EQ(s, nullptr);
}

// Gives each test a freshly opened TIE! file without streams, held by tie_first. The tests steer
// the format by changing st after the open and must leave closing to TearDown.
class opened_input : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset before the open, since probing already needs the signature and score; counters and
        // results left by an earlier test go away with it.
        fake_format<3>::state = fake_format_state{.signature = "TIE!", .score = 30};
        path = folder.file("in.tie", "TIE! content");
        ASSERT_EQ(av_open_input_file(&s, path.c_str(), nullptr, 0, nullptr), 0);
        ASSERT_EQ(s->iformat, &fake_format<3>::record);
    }
    void TearDown() override { av_close_input_file(s); }

    fake_format_state& st = fake_format<3>::state;
    // Members are destroyed after TearDown, so the input is closed before its folder object goes.
    scratch_folder folder{"opened"};
    std::string path;
    AVFormatContext* s = nullptr;
};

TEST_F(opened_input, read_delivers_the_format_packet)
{
    st.packet_bytes = 100;
    AVPacket pkt;
    ASSERT_EQ(av_read_packet(s, &pkt), 0);
    ASSERT_NE(pkt.data, nullptr);
    EXPECT_EQ(pkt.size, 100);
    // The last of the 100 bytes, so the payload was filled to its end.
    EXPECT_EQ(pkt.data[99], 0x5A);
    av_free_packet(&pkt);
    EXPECT_EQ(pkt.data, nullptr);
}

// The payload of a failed read is the format's to give back, as in the
// generation-52 library: the framework returns the error and frees nothing,
// so a format that keeps it leaks (the plug-in's tests under asan see that).
TEST_F(opened_input, failed_read_returns_the_error_and_leaves_the_payload_to_the_format)
{
    st.packet_result = AVERROR_EIO;
    st.packet_bytes = 100;
    AVPacket pkt;
    EXPECT_EQ(av_read_packet(s, &pkt), AVERROR_EIO);
    ASSERT_NE(pkt.data, nullptr) << "the framework freed the format's payload";
    EXPECT_EQ(pkt.size, 100);
    EXPECT_EQ(pkt.data[99], 0x5A);
    av_free_packet(&pkt);  // what the format should have done
}

TEST_F(opened_input, seek_passes_everything_through)
{
    st.seek_result = -7;
    // Every argument has a different value, so a mix-up would show. The file has no stream 3: an
    // explicit index reaches the format without being checked against the streams.
    EXPECT_EQ(av_seek_frame(s, 3, 10'900'000, 1), -7);
    EXPECT_EQ(st.seeks, 1);
    EXPECT_EQ(st.seek_stream, 3);
    EXPECT_EQ(st.seek_timestamp, 10'900'000);
    EXPECT_EQ(st.seek_flags, 1);
}

// A file of one audio stream, opened with the stream's time base and
// durations a test gives.
struct one_stream_input {
    fake_format_state& st = fake_format<6>::state;
    scratch_folder folder{"one_stream"};
    AVFormatContext* s = nullptr;

    // Call it once for each object: a second call would overwrite s and lose the first context.
    // The state is set before the open because the header takes its stream and durations from it.
    int open(AVRational time_base, int64_t stream_duration, int64_t file_duration)
    {
        st = fake_format_state{.signature = "STRM", .score = 100, .header_makes_stream = true,
                               .stream_time_base = time_base, .stream_duration = stream_duration,
                               .file_duration = file_duration};
        const std::string path = folder.file("in.strm", "STRM content");
        return av_open_input_file(&s, path.c_str(), nullptr, 0, nullptr);
    }
    // Closes the input even when a failed ASSERT leaves the test early, and before the folder
    // member is destroyed.
    ~one_stream_input() { av_close_input_file(s); }
};

// The file's duration is the stream's, read in the stream's time base: a
// format that counts microseconds without saying so shows 30 s as 333 s.
TEST(av_open_input_file, takes_the_file_duration_from_the_stream_in_its_time_base)
{
    const struct {
        AVRational time_base;  // {0, 0}: the framework's own
        // Expected values are in microseconds: 18,000 ticks of 1/75 s are 240 s, so 240,000,000.
        // In the third case the format's own 12 gives way to the stream's duration.
        int64_t stream_duration, file_duration, expected;
    } cases[] = {
        {{0, 0}, 30'000'000, 30'000'000, 333'333'333},
        {{0, 0}, 2'700'000, AV_NOPTS_VALUE, 30'000'000},
        {{1, 1'000'000}, 30'000'000, 12, 30'000'000},
        {{1, 75}, 18'000, AV_NOPTS_VALUE, 240'000'000},
        // No stream duration: the format's own stays.
        {{1, 1'000'000}, AV_NOPTS_VALUE, 5'000'000, 5'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream_duration);
        // Made anew for each case, so one input is closed before the next open resets the shared
        // state.
        one_stream_input input;
        ASSERT_EQ(input.open(c.time_base, c.stream_duration, c.file_duration), 0);
        EXPECT_EQ(input.s->duration, c.expected);
        // A zero denominator marks the cases that set no time base; the stream must then keep
        // 1/90000 and 33 bits.
        if (c.time_base.den == 0) {
            EXPECT_EQ(input.s->streams[0]->time_base.num, 1);
            EXPECT_EQ(input.s->streams[0]->time_base.den, 90000);
            EXPECT_EQ(input.s->streams[0]->pts_wrap_bits, 33);
        }
    }
}

// Without a stream index the time counts AV_TIME_BASE units and reaches the
// format in the default stream's time base; with one it is passed as given.
TEST(av_seek_frame, reads_a_time_without_stream_in_the_default_stream_time_base)
{
    const struct {
        AVRational time_base;
        int stream_index;
        // 10,900,000 units are 10.9 s, which is 981,000 ticks of 1/90000 s. AV_NOPTS_VALUE is a
        // marker and not a time, so it must arrive unscaled.
        int64_t timestamp, expected;
    } cases[] = {
        {{1, 90000}, -1, 10'900'000, 981'000},
        {{1, 90000}, 0, 10'900'000, 10'900'000},
        {{1, 1'000'000}, -1, 10'900'000, 10'900'000},
        {{1, 75}, -1, 10'900'000, 818},  // 817.5, rounded away from zero
        {{1, 75}, -1, -10'900'000, -818},
        {{1, 1'000'000}, -1, AV_NOPTS_VALUE, AV_NOPTS_VALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time_base.den << " " << c.stream_index << " " << c.timestamp);
        one_stream_input input;
        ASSERT_EQ(input.open(c.time_base, AV_NOPTS_VALUE, AV_NOPTS_VALUE), 0);
        EXPECT_EQ(av_seek_frame(input.s, c.stream_index, c.timestamp, 0), 0);
        // Holds for both kinds of call: index 0 is passed on, and -1 is resolved to the only
        // stream, which is 0.
        EXPECT_EQ(input.st.seek_stream, 0);
        EXPECT_EQ(input.st.seek_timestamp, c.expected);
    }
}

TEST_F(opened_input, seek_without_stream_on_a_file_without_streams_fails)
{
    EXPECT_EQ(av_seek_frame(s, -1, 0, 0), -1);
    // With no stream to take a time base from, the call fails before it reaches the format.
    EXPECT_EQ(st.seeks, 0);
}

TEST_F(opened_input, close_releases_streams_and_open_decoders)
{
    // Static because TearDown closes the input after this body has returned, when a local record
    // would be gone. It has no close callback, so the frame made in init is left to the framework
    // to free.
    static AVCodec decoder = {
        .name = "frame_maker",
        .type = CODEC_TYPE_AUDIO,
        .priv_data_size = 8,
        .init = [](AVCodecContext* c) {
            c->coded_frame = avcodec_alloc_frame();
            return c->coded_frame != nullptr ? 0 : AVERROR_ENOMEM;
        },
    };
    AVStream* stream = av_new_stream(s, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(avcodec_open(stream->codec, &decoder), 0);
    ASSERT_NE(stream->codec->coded_frame, nullptr);
    // TearDown closes the input with the decoder still open: asan finds any leak.
}

}  // namespace
