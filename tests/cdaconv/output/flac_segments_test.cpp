// FLAC streams encoded in segments on several threads and joined: checked
// with libFLAC's decoder, `flac -t`, metaflac and md5sum, and frame for
// frame against `flac -5` encoding the same samples in one piece.
#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "cdaconv/output/flac_output.h"
#include "cdaconv/output/flac_segment_encoder.h"
#include "tests/cdaconv/cdaconv_support.h"

namespace {

// Chords and noise that change all the time, so every frame is worked for.
std::vector<int16_t> music(size_t frames, int channels, uint32_t seed)
{
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    uint32_t noise = seed;
    double phase = 0;
    for (size_t f = 0; f < frames; ++f) {
        phase += 0.02 + 0.01 * static_cast<double>((f / 20000) % 7);
        // A linear congruential generator that wraps at 32 bits, so a seed gives the same noise on
        // every run. One value serves all channels of a frame.
        noise = noise * 1664525u + 1013904223u;
        for (int c = 0; c < channels; ++c) {
            // The top 12 bits of the noise give -2048 to 2047. With the sine's 9000 the sum stays
            // within about 11,048 either way, so the cast to 16 bits never overflows. Channel c
            // runs at c + 1 times the base pitch, so no two channels are alike.
            const double v = 9000.0 * std::sin(phase * (1 + c)) + static_cast<double>(noise >> 20) - 2048.0;
            samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<int16_t>(v);
        }
    }
    return samples;
}

std::string first_line(const program_run& run)
{
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out.substr(0, run.out.find('\n'));
}

std::string metaflac_show(const std::string& what, const std::string& path)
{
    return first_line(run_program("metaflac", {"--show-" + what, path}));
}

// Where the first frame starts: behind "fLaC" and the metadata blocks.
size_t first_frame_at(const std::vector<uint8_t>& file)
{
    // Each block header has a flag for the last block in its top bit, then a 24-bit big-endian
    // length. For 80 00 00 22 the block is the last and 34 bytes long, so the frames start at 4 +
    // 4 + 34 = 42. The size check stops the walk in a file that is cut short.
    size_t at = 4;
    for (bool last = false; !last && at + 4 <= file.size();) {
        last = (file[at] & 0x80) != 0;
        at += 4 + (size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3]);
    }
    return at;
}

// The frame number a frame header at `at` carries (UTF-8-like coded).
uint64_t frame_number_at(const std::vector<uint8_t>& file, size_t at)
{
    // Four bytes come before the number: two for sync and blocking, one for block size and rate,
    // one for channels and sample size.
    const uint8_t lead = file[at + 4];
    size_t length = 1;
    // Counts the leading one bits, plus one. A lead byte below 0x80 leaves the count at 1 and is
    // the number itself.
    while (length < 7 && (lead & (0x80 >> (length - 1))) != 0)
        ++length;
    if (length == 1)
        return lead;
    --length;
    // The lead byte's low bits come first, then six bits from each following byte. For C2 80 the
    // length is 2, the lead gives 2, and 2 << 6 | 0 makes frame 128.
    uint64_t number = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i)
        number = number << 6 | (file[at + 4 + i] & 0x3F);
    return number;
}

struct decoded {
    // Interleaved, as the writer took them, so they compare directly with the input.
    std::vector<int16_t> samples;
    int channels = 0;
};

// Decodes `path` with libFLAC, MD5 checking on; after each seek target the
// next `seek_frames` are collected into `after_seek`.
bool decode_flac(const std::string& path, decoded& out, bool& md5_ok)
{
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    // Has to be set before the decoder is initialized; libFLAC then sums what it decodes and
    // compares that with the stored MD5 in finish.
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    // Without captures the lambda converts to the C callback type; the result is reached through
    // the client data pointer instead.
    auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                    void* data) {
        auto* to = static_cast<decoded*>(data);
        to->channels = static_cast<int>(frame->header.channels);
        // libFLAC hands over one buffer per channel, so the loops weave them into interleaved
        // order.
        for (uint32_t i = 0; i < frame->header.blocksize; ++i)
            for (uint32_t c = 0; c < frame->header.channels; ++c)
                to->samples.push_back(static_cast<int16_t>(buffer[c][i]));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        static_cast<decoded*>(data)->channels = -1;
    };
    bool ok = FLAC__stream_decoder_init_file(decoder, path.c_str(), write, nullptr, error, &out) ==
                  FLAC__STREAM_DECODER_INIT_STATUS_OK &&
              FLAC__stream_decoder_process_until_end_of_stream(decoder);
    // The MD5 verdict is known only now, after the last frame, so this must follow the decoding
    // and come before the delete.
    md5_ok = FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
    // A channel count still at 0 means that no frame was delivered, which counts as a failure too.
    return ok && out.channels > 0;
}

// The samples a libFLAC decoder gives after seeking to `sample`: `frames`
// of them.
std::vector<int16_t> decode_after_seek(const std::string& path, uint64_t sample, size_t frames, int channels)
{
    struct state {
        std::vector<int16_t> samples;
        size_t wanted;
    } s{{}, frames * static_cast<size_t>(channels)};
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                    void* data) {
        auto* to = static_cast<state*>(data);
        // The wanted count is a multiple of the channels and is tested once per frame, so
        // collecting stops between frames, never inside one.
        for (uint32_t i = 0; i < frame->header.blocksize && to->samples.size() < to->wanted; ++i)
            for (uint32_t c = 0; c < frame->header.channels; ++c)
                to->samples.push_back(static_cast<int16_t>(buffer[c][i]));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    // Each step runs only if the one before succeeded. The metadata is read first so that the seek
    // can use the seek table, and after the seek the decoder's output starts at the target sample
    // itself. On a failure or at the end of the stream the result is shorter than asked, which
    // callers must check.
    if (FLAC__stream_decoder_init_file(decoder, path.c_str(), write, nullptr, error, &s) ==
            FLAC__STREAM_DECODER_INIT_STATUS_OK &&
        FLAC__stream_decoder_process_until_end_of_metadata(decoder) &&
        FLAC__stream_decoder_seek_absolute(decoder, sample))
        while (s.samples.size() < s.wanted && FLAC__stream_decoder_get_state(decoder) <
                                                  FLAC__STREAM_DECODER_END_OF_STREAM &&
               FLAC__stream_decoder_process_single(decoder)) {
        }
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
    return s.samples;
}

struct seek_point {
    uint64_t sample, offset, samples;
};

std::vector<seek_point> seek_points(const std::string& path)
{
    const program_run run = run_program("metaflac", {"--list", "--block-type=SEEKTABLE", path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<seek_point> points;
    // A placeholder point is listed without these figures and does not match, so it would show as
    // a missing point in the count.
    const std::regex point(R"(point \d+: sample_number=(\d+), stream_offset=(\d+), frame_samples=(\d+))");
    for (std::sregex_iterator m(run.out.begin(), run.out.end(), point), end; m != end; ++m)
        points.push_back({std::stoull((*m)[1].str()), std::stoull((*m)[2].str()), std::stoull((*m)[3].str())});
    return points;
}

struct join_case {
    const char* name;
    size_t frames;
    int channels;
    unsigned workers;
};

// The frames in one segment. The lengths below are built from it, so they stay on the same
// boundaries if the segment size changes.
constexpr size_t segment = flac_segment_blocks * flac_block_frames;

// The lengths fall on and around the edges of blocks and segments: less than one block, whole
// segments with nothing over, a last block of 77 samples, one of 4095 and one of a single sample.
// The same odd length is run with one worker and with two, and neither may change a byte.
const join_case join_cases[] = {
    {"shorter_than_a_block", 1000, 2, 4},
    {"shorter_than_a_segment_odd_length", 100003, 2, 4},
    {"whole_segments", 2 * segment, 2, 3},
    {"many_segments_odd_tail_inline", 3 * segment + 5 * 4096 + 77, 2, 1},
    {"many_segments_odd_tail_two_workers", 3 * segment + 5 * 4096 + 77, 2, 2},
    {"many_segments_odd_tail_more_workers_than_segments", 6 * segment + 4095, 2, 8},
    {"six_channels", segment + 4097, 6, 3},
};

class flac_segments : public testing::TestWithParam<join_case> {
protected:
    // Each case works in a folder of its own name, so cases do not meet in each other's files.
    void SetUp() override { folder = fresh_folder(std::string("flac_segments_") + GetParam().name); }
    std::string folder;
};

TEST_P(flac_segments, joined_stream_is_the_one_flac_writes)
{
    const join_case c = GetParam();
    const std::vector<int16_t> samples = music(c.frames, c.channels, static_cast<uint32_t>(c.frames));
    const std::string raw = folder + "/samples.raw", ours = folder + "/ours.flac", theirs = folder + "/theirs.flac";
    const std::vector<uint8_t> bytes = sample_bytes(samples);
    // The stream closes at the end of this statement, so md5sum and flac later read a complete
    // file.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    std::string error;
    audio_format format;
    format.channels = c.channels;
    std::unique_ptr<audio_output> out = flac_output_create(ours.c_str(), format, c.workers, error);
    ASSERT_NE(out, nullptr) << error;
    // Writes of every size: a packet's, a single frame, more than a segment.
    const size_t sizes[] = {2352, 1, 300001, 4095, 588};
    // Counts in frames and cuts the last write to what is left. For 100,003 frames the writes are
    // 2352, 1 and 97,650.
    for (size_t at = 0, k = 0; at < c.frames; ++k) {
        const size_t n = std::min(sizes[k % 5], c.frames - at);
        ASSERT_TRUE(out->write(samples.data() + at * size_t(c.channels), n, error)) << error;
        at += n;
    }
    // Set after all the audio is written, though the comment block stands before the frames in the
    // file, so this also covers tags that arrive late.
    out->tag("TITLE", "joined");
    ASSERT_TRUE(out->finish(error)) << error;

    // libFLAC decodes exactly the samples, and its MD5 check passes.
    decoded back;
    bool md5_ok = false;
    ASSERT_TRUE(decode_flac(ours, back, md5_ok));
    EXPECT_TRUE(md5_ok);
    EXPECT_EQ(back.channels, c.channels);
    EXPECT_TRUE(back.samples == samples) << back.samples.size() << " samples for " << samples.size();
    const program_run test = run_program("flac", {"-t", "-s", ours});
    EXPECT_EQ(test.exit_code, 0) << test.err;
    EXPECT_EQ(metaflac_show("total-samples", ours), std::to_string(c.frames));
    // FLAC's MD5 covers the interleaved little-endian samples, which is just what the raw file
    // holds. md5sum prints 32 digits and then the file name, hence the cut.
    EXPECT_EQ(metaflac_show("md5sum", ours), first_line(run_program("md5sum", {raw})).substr(0, 32));

    // flac -5 on the same samples writes the same frames, byte for byte, and
    // says the same of their sizes.
    const program_run reference =
        run_program("flac", {"-5", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                             "--channels=" + std::to_string(c.channels), "--bps=16", "--sample-rate=44100",
                             "--no-seektable", "--no-padding", "-o", theirs, raw});
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    const std::vector<uint8_t> file = read_file(ours), ref = read_file(theirs);
    // The metadata differs, since the reference has no seek table, padding or title, so the
    // comparison starts at the first frame of each file.
    const size_t audio = first_frame_at(file), ref_audio = first_frame_at(ref);
    EXPECT_EQ(file.size() - audio, ref.size() - ref_audio);
    // With both ends given, streams of unequal length compare as different instead of being read
    // past the end.
    EXPECT_TRUE(std::equal(file.begin() + std::ptrdiff_t(audio), file.end(), ref.begin() + std::ptrdiff_t(ref_audio),
                           ref.end()));
    // These figures describe the stream as a whole, so the smallest and largest frame must be
    // found across all the segments.
    for (const char* figure : {"min-blocksize", "max-blocksize", "min-framesize", "max-framesize"})
        EXPECT_EQ(metaflac_show(figure, ours), metaflac_show(figure, theirs)) << figure;

    // A seek point for every 10 s, each at the start of the frame that holds
    // that sample; a decoder that seeks there finds the samples.
    const std::vector<seek_point> points = seek_points(ours);
    ASSERT_EQ(points.size(), (c.frames + 440999) / 441000);
    for (size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE("seek point " + std::to_string(k));
        const seek_point& p = points[k];
        // Integer division rounds down to the start of a frame: for k = 1, 441000 / 4096 is 107,
        // and 107 * 4096 = 438,272.
        EXPECT_EQ(p.sample, k * 441000 / 4096 * 4096);
        // The last frame of the stream may be shorter than a block; with 1000 frames in all, the
        // only point covers 1000.
        EXPECT_EQ(p.samples, std::min<uint64_t>(4096, c.frames - p.sample));
        ASSERT_LT(audio + p.offset + 5, file.size());
        EXPECT_EQ(file[audio + p.offset], 0xFF);
        // The exact byte is required here: its low bit is clear for fixed-size blocks, where the
        // header carries a frame number and not a sample number. The next check relies on that.
        EXPECT_EQ(file[audio + p.offset + 1], 0xF8);
        EXPECT_EQ(frame_number_at(file, audio + p.offset), p.sample / 4096);
        // Lies 1234 samples past the 10-second mark, so the decoder has to find a place other than
        // the seek point itself. A short stream is held to its last sample: 999 for 1000 frames.
        const uint64_t target = std::min<uint64_t>(k * 441000 + 1234, c.frames - 1);
        const std::vector<int16_t> seeked = decode_after_seek(ours, target, 1, c.channels);
        ASSERT_EQ(seeked.size(), size_t(c.channels));
        EXPECT_TRUE(std::equal(seeked.begin(), seeked.end(), samples.begin() + std::ptrdiff_t(target * size_t(c.channels))));
    }
}

// A track's file completed on a thread of its own while the next one is
// written, as --all does: the two share the store of segments, and both
// come out whole.
TEST(flac_segments_shared, stream_finished_behind_the_next_one)
{
    const std::string folder = fresh_folder("flac_segments_shared");
    // The first holds every segment of the store when it is finished.
    const size_t frames[2] = {36 * segment + 1001, 5 * segment + 17};
    std::vector<int16_t> samples[2];
    std::unique_ptr<audio_output> outs[2];
    std::string errors[2];
    audio_format format;
    for (int k = 0; k < 2; ++k) {
        // The seeds differ, so a segment that ended up in the wrong stream would show in the
        // samples.
        samples[k] = music(frames[k], 2, 7u + static_cast<uint32_t>(k));
        const std::string path = folder + "/" + std::to_string(k) + ".flac";
        outs[k] = flac_output_create(path.c_str(), format, 4, errors[k]);
        ASSERT_NE(outs[k], nullptr) << errors[k];
    }
    // The whole first stream is handed over in one write before the thread starts, so the thread
    // has only finish to do.
    ASSERT_TRUE(outs[0]->write(samples[0].data(), frames[0], errors[0])) << errors[0];
    bool finished = false;
    // The thread touches only the first stream, its error text and the flag, while this one works
    // on the second. The results of the first may be read only after the join.
    std::thread behind([&] { finished = outs[0]->finish(errors[0]); });
    for (size_t at = 0; at < frames[1]; at += 2352)
        ASSERT_TRUE(outs[1]->write(samples[1].data() + 2 * at, std::min<size_t>(2352, frames[1] - at), errors[1]))
            << errors[1];
    behind.join();
    EXPECT_TRUE(finished) << errors[0];
    // The second stream is finished after the first, so its last segments are completed when the
    // other no longer needs the store.
    ASSERT_TRUE(outs[1]->finish(errors[1])) << errors[1];
    for (int k = 0; k < 2; ++k) {
        decoded back;
        bool md5_ok = false;
        ASSERT_TRUE(decode_flac(folder + "/" + std::to_string(k) + ".flac", back, md5_ok));
        EXPECT_TRUE(md5_ok);
        EXPECT_TRUE(back.samples == samples[k]) << k;
    }
}

// The case names become test names, so they keep to letters, digits and underscores and must
// differ from each other.
INSTANTIATE_TEST_SUITE_P(lengths, flac_segments, testing::ValuesIn(join_cases),
                         [](const testing::TestParamInfo<join_case>& param) { return std::string(param.param.name); });

}  // namespace
