// The framework's DTS decoder against ffmpeg's decoding of the same streams:
// every packing a disc can carry, fed in CD packets and in odd sizes, the
// 5.1 channel order, and input that is not (or not wholly) DTS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/framework_host.h"
#include "tests/framework/codec/dts_noise.h"
#include "tests/support/test_files.h"

namespace {

using bytes = std::vector<uint8_t>;
using pcm = std::vector<int16_t>;

constexpr int kPacketBytes = 9408;
constexpr int kFrameSamples = 512;  // per channel, in every fixture

// ffmpeg's decoding of the fixture `name`, interleaved 16-bit samples.
const pcm& reference(const std::string& name)
{
    static std::map<std::string, pcm> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        const bytes raw = read_file(std::string(DTS_REFERENCE_DIR) + "/" + name + ".s16");
        EXPECT_FALSE(raw.empty()) << "no reference decoding of " << name;
        pcm samples(raw.size() / 2);
        std::memcpy(samples.data(), raw.data(), samples.size() * 2);
        it = cache.emplace(name, std::move(samples)).first;
    }
    return it->second;
}

// One opened decoder of the framework for CODEC_ID_DTS, on a context that
// declares `channels` (0: none) as a format's stream would.
class dts_decoder {
public:
    explicit dts_decoder(int channels = 0)
    {
        ctx_.channels = channels;
        avcodec_register_all();
        codec_ = avcodec_find_decoder(CODEC_ID_DTS);
        open_result_ = codec_ ? avcodec_open(&ctx_, codec_) : -1;
    }
    ~dts_decoder() { avcodec_close(&ctx_); }
    dts_decoder(const dts_decoder&) = delete;
    dts_decoder& operator=(const dts_decoder&) = delete;

    bool opened() const { return open_result_ == 0; }
    const AVCodec* codec() const { return codec_; }
    const AVCodecContext& context() const { return ctx_; }

    void flush() { codec_->flush(&ctx_); }

    // Decodes one packet with `capacity` bytes of room, appending to `out`.
    // Returns the bytes consumed.
    int decode(const uint8_t* data, int size, pcm& out, int capacity = AVCODEC_MAX_AUDIO_FRAME_SIZE)
    {
        buffer_.resize(std::max(buffer_.size(), static_cast<size_t>(capacity) / 2 + 1));
        int out_size = capacity;
        const int used = avcodec_decode_audio2(&ctx_, buffer_.data(), &out_size, data, size);
        EXPECT_GE(out_size, 0);
        EXPECT_LE(out_size, capacity);
        EXPECT_EQ(out_size % 2, 0);
        if (out_size > 0)
            out.insert(out.end(), buffer_.begin(), buffer_.begin() + out_size / 2);
        return used;
    }

    // Feeds `stream` in packets of `packet` bytes; every packet must be
    // consumed whole.
    pcm decode_all(const bytes& stream, size_t packet)
    {
        pcm out;
        for (size_t at = 0; at < stream.size(); at += packet) {
            const int size = static_cast<int>(std::min(packet, stream.size() - at));
            EXPECT_EQ(decode(stream.data() + at, size, out), size) << "at byte " << at;
        }
        // Frames held back for want of room come out on calls without input.
        for (size_t before = 0; before != out.size();) {
            before = out.size();
            decode(nullptr, 0, out);
        }
        return out;
    }

private:
    AVCodecContext ctx_{};
    AVCodec* codec_ = nullptr;
    int open_result_ = -1;
    std::vector<int16_t> buffer_;
};

// Signal-to-noise ratio of `got` against `expected` in dB.
double snr_db(const pcm& expected, const pcm& got, size_t count)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < count; ++i) {
        const double e = expected[i], d = e - got[i];
        signal += e * e;
        noise += d * d;
    }
    return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

void expect_matches_reference(const pcm& expected, const pcm& got)
{
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_FALSE(got.empty());
    const double snr = snr_db(expected, got, got.size());
    EXPECT_GE(snr, 50.0);
    testing::Test::RecordProperty("snr_db", std::to_string(snr));
}

TEST(dts_decoder, is_registered_as_the_framework_dca_decoder)
{
    dts_decoder decoder;
    ASSERT_NE(decoder.codec(), nullptr);
    EXPECT_STREQ(decoder.codec()->name, "dca");
    EXPECT_EQ(decoder.codec()->type, CODEC_TYPE_AUDIO);
    EXPECT_EQ(decoder.codec()->id, CODEC_ID_DTS);
    EXPECT_TRUE(decoder.opened());
}

struct packing_case {
    const char* file;
    size_t packet;
};

void PrintTo(const packing_case& c, std::ostream* os)
{
    *os << c.file << " in packets of " << c.packet << " bytes";
}

class dts_decoder_packings : public testing::TestWithParam<packing_case> {};

TEST_P(dts_decoder_packings, decodes_like_ffmpeg)
{
    const packing_case& c = GetParam();
    dts_decoder decoder;
    ASSERT_TRUE(decoder.opened());
    const pcm got = decoder.decode_all(fixture(c.file), c.packet);
    expect_matches_reference(reference(c.file), got);
    EXPECT_EQ(decoder.context().channels, 2);
    EXPECT_EQ(decoder.context().sample_rate, 44100);
    EXPECT_EQ(decoder.context().channel_layout, CH_FRONT_LEFT | CH_FRONT_RIGHT);
    EXPECT_EQ(decoder.context().sample_fmt, SAMPLE_FMT_S16);
    EXPECT_EQ(decoder.context().frame_size, kFrameSamples);
}

// CD packets for all four packings, odd sizes (frames and sync words split
// anywhere) for the 16-bit big-endian and 14-bit little-endian ones.
INSTANTIATE_TEST_SUITE_P(all, dts_decoder_packings,
                         testing::Values(packing_case{"dts_stereo_be16.bin", kPacketBytes},
                                         packing_case{"dts_stereo_le16.bin", kPacketBytes},
                                         packing_case{"dts_stereo_be14.bin", kPacketBytes},
                                         packing_case{"dts_stereo_le14.bin", kPacketBytes},
                                         packing_case{"dts_stereo_be16.bin", 1},
                                         packing_case{"dts_stereo_be16.bin", 4097},
                                         packing_case{"dts_stereo_le14.bin", 1},
                                         packing_case{"dts_stereo_le14.bin", 100},
                                         packing_case{"dts_stereo_le14.bin", 4097},
                                         packing_case{"dts_stereo_le14.bin", 1 << 20}),
                         [](const testing::TestParamInfo<packing_case>& param) {
                             std::string name = param.param.file;
                             name = name.substr(0, name.find('.')) + "_" + std::to_string(param.param.packet);
                             return name;
                         });

// Power of `tone` Hz in one channel of interleaved 44.1 kHz samples (Goertzel).
double tone_power(const pcm& samples, int channels, int channel, double tone)
{
    const double w = 2.0 * M_PI * tone / 44100.0, k = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += static_cast<size_t>(channels)) {
        const double s0 = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

int dominant_tone(const pcm& samples, int channels, int channel)
{
    static const double tones[] = {220, 330, 440, 60, 550, 770};  // FL FR FC LFE SL SR as encoded
    int best = 0;
    for (int t = 1; t < 6; ++t)
        if (tone_power(samples, channels, channel, tones[t]) > tone_power(samples, channels, channel, tones[best]))
            best = t;
    return best;
}

TEST(dts_decoder, surround_channels_come_in_wav_order)
{
    for (const char* file : {"dts_51_le14.bin", "dts_51.dts"}) {
        SCOPED_TRACE(file);
        dts_decoder decoder;
        ASSERT_TRUE(decoder.opened());
        const pcm got = decoder.decode_all(fixture(file), kPacketBytes);
        EXPECT_EQ(decoder.context().channels, 6);
        EXPECT_EQ(decoder.context().channel_layout, CH_FRONT_LEFT | CH_FRONT_RIGHT | CH_FRONT_CENTER |
                                                        CH_LOW_FREQUENCY | CH_SIDE_LEFT | CH_SIDE_RIGHT);
        const pcm& expected = reference(file);
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(dominant_tone(expected, 6, c), c) << "ffmpeg's channel " << c;
            EXPECT_EQ(dominant_tone(got, 6, c), c) << "channel " << c;
        }
        expect_matches_reference(expected, got);
    }
}

// Like the generation-52 "dca", the decoder sets the context's channel
// count only where none is declared; its output is the stream's own
// channels whatever the count says. So a stream must be declared with the
// channels its frames carry (the CDA format reads them from the header).
TEST(dts_decoder, keeps_a_channel_count_it_is_given)
{
    const struct {
        const char* file;
        int given, kept;
    } cases[] = {
        {"dts_51_le14.bin", 0, 6},
        {"dts_51_le14.bin", 6, 6},
        {"dts_51_le14.bin", 2, 2},
        {"dts_stereo_le14.bin", 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " declared with " << c.given);
        dts_decoder decoder(c.given);
        ASSERT_TRUE(decoder.opened());
        const pcm got = decoder.decode_all(fixture(c.file), kPacketBytes);
        EXPECT_EQ(decoder.context().channels, c.kept);
        EXPECT_EQ(got.size(), reference(c.file).size());
    }
}

TEST(dts_decoder, input_without_frames_gives_no_output)
{
    const bytes noise = dts_noise(20 * kPacketBytes);
    // Noise with sync words sprinkled in: headers that are refused, and
    // headers that announce frames the noise then fails to be.
    const bytes sprinkled = dts_sprinkle_syncs(noise);
    const bytes wav = fixture("pcm_stereo_source.wav");

    for (const bytes* input : std::initializer_list<const bytes*>{&noise, &sprinkled, &wav}) {
        dts_decoder decoder;
        ASSERT_TRUE(decoder.opened());
        EXPECT_TRUE(decoder.decode_all(*input, kPacketBytes).empty());
        pcm rest;
        EXPECT_EQ(decoder.decode(nullptr, 0, rest), 0);
        EXPECT_TRUE(rest.empty());
    }
}

TEST(dts_decoder, truncated_last_frame_gives_no_partial_output)
{
    const size_t frame_bytes = 2048;  // 14-bit packing
    bytes stream = fixture("dts_stereo_le14.bin");
    ASSERT_GT(stream.size(), 10 * frame_bytes);
    stream.resize(stream.size() - frame_bytes / 2);

    dts_decoder decoder;
    ASSERT_TRUE(decoder.opened());
    pcm got = decoder.decode_all(stream, kPacketBytes);
    decoder.decode(nullptr, 0, got);

    const pcm& full = reference("dts_stereo_le14.bin");
    const size_t frame_values = kFrameSamples * 2;
    ASSERT_EQ(got.size(), full.size() - frame_values);
    const pcm expected(full.begin(), full.end() - static_cast<long>(frame_values));
    expect_matches_reference(expected, got);
}

// A damaged frame in the middle of a stream becomes one frame of silence in
// the stream's layout; decoding resyncs at the next frame, so the length is
// kept and the rest is ffmpeg's decoding of the undamaged stream.
TEST(dts_decoder, damaged_frame_becomes_silence_and_decoding_goes_on)
{
    // Frame 40 of the 16-bit big-endian stream (channel arrangement 2, its
    // six bits straddling bytes 7 and 8) gets another arrangement.
    const size_t frame_bytes = 1792, bad = 40;
    const struct {
        const char* name;
        void (*damage)(uint8_t* header);
    } cases[] = {
        // Arrangement 10 (4F2R): the header passes, libdca refuses the frame.
        {"arrangement libdca refuses", [](uint8_t* h) { h[7] |= 0x02; }},
        // Arrangement 0 (mono): a header that no longer fits the stream.
        {"arrangement changed to mono", [](uint8_t* h) { h[8] &= 0x3F; }},
        // The sync word itself: no frame starts there at all.
        {"sync word lost", [](uint8_t* h) { h[1] = 0x00; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes stream = fixture("dts_stereo_be16.bin");
        uint8_t* header = &stream[bad * frame_bytes];
        ASSERT_EQ(header[0], 0x7F);
        ASSERT_EQ(header[7] & 0x0F, 0x00);
        ASSERT_EQ(header[8] >> 6, 2);
        c.damage(header);

        dts_decoder decoder;
        ASSERT_TRUE(decoder.opened());
        const pcm got = decoder.decode_all(stream, kPacketBytes);
        EXPECT_EQ(decoder.context().channels, 2);
        const pcm& full = reference("dts_stereo_be16.bin");
        const size_t frame_values = kFrameSamples * 2;
        ASSERT_EQ(got.size(), full.size());
        const size_t before = bad * frame_values;
        EXPECT_GE(snr_db(full, got, before), 50.0);
        EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(before),
                                got.begin() + static_cast<long>(before + frame_values), [](int16_t v) { return v == 0; }));
        // Once the synthesis filter has forgotten the gap (a frame), the
        // output is ffmpeg's again.
        const auto settled = static_cast<long>(before + 2 * frame_values);
        const pcm after_expected(full.begin() + settled, full.end());
        const pcm after_got(got.begin() + settled, got.end());
        EXPECT_GE(snr_db(after_expected, after_got, after_got.size()), 50.0);

        host_dts_report report{};
        ASSERT_EQ(host_dts_decode_report(&decoder.context(), &report), 0);
        EXPECT_EQ(report.frames_concealed, 1);
        EXPECT_EQ(report.first_concealed_sample, int64_t(bad * kFrameSamples));
        EXPECT_EQ(report.frames_decoded * int64_t(frame_values), int64_t(full.size() - frame_values));
    }
}

// Hand-made 16-bit big-endian stereo frames of 1,024 bytes, kept as inputs of
// the fuzz target fuzz_dts_decoder (a byte, then each packet's length, two
// bytes little-endian, and its bytes): a good frame, one with a field that
// indexes a table of libdca's out of its range, the good frame again. ffmpeg
// refuses each of those middle frames too. The frame is damaged: it is
// concealed, the frames around it decode.
TEST(dts_decoder, frame_with_an_index_past_its_table_is_damaged)
{
    const struct {
        const char* input;
        int64_t frame_samples;
    } cases[] = {
        {"lfe_scale_index_past_128", 512},     // 8 bits for 128 scale factors
        {"scale_sum_past_64", 256},            // Huffman differences summing to 64
        {"scale_sum_below_0", 256},            // ... to -1
        {"transient_scale_sum_past_64", 256},  // ... for the second scale factor
        {"joint_source_channel_past_5", 256},  // joint intensity from channel 7 of 2
        {"joint_source_channel_absent", 256},  // ... from channel 3 of 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const bytes input = read_file(std::string(DTS_FUZZ_CORPUS_DIR) + "/" + c.input);
        ASSERT_EQ(input.size(), 1 + 3 * (2 + 1024u));
        dts_decoder decoder;
        ASSERT_TRUE(decoder.opened());
        pcm got;
        for (size_t at = 1; at < input.size();) {
            const int size = input[at] | input[at + 1] << 8;
            EXPECT_EQ(decoder.decode(&input[at + 2], size, got), size);
            at += 2 + static_cast<size_t>(size);
        }
        host_dts_report report{};
        ASSERT_EQ(host_dts_decode_report(&decoder.context(), &report), 0);
        EXPECT_EQ(report.frames_decoded, 2);
        EXPECT_EQ(report.frames_concealed, 1);
        EXPECT_EQ(report.first_concealed_sample, c.frame_samples);
        EXPECT_EQ(int64_t(got.size()), 3 * c.frame_samples * decoder.context().channels);
    }
}

TEST(dts_decoder, frames_that_do_not_fit_wait_for_the_next_call)
{
    const bytes stream = fixture("dts_stereo_be14.bin");
    const int frame_out = kFrameSamples * 2 * 2;
    // Room for one frame and a half, in packets of several frames.
    const int capacity = frame_out + frame_out / 2;

    dts_decoder decoder;
    ASSERT_TRUE(decoder.opened());
    pcm got;
    for (size_t at = 0; at < stream.size(); at += kPacketBytes) {
        const int size = static_cast<int>(std::min<size_t>(kPacketBytes, stream.size() - at));
        const size_t before = got.size();
        ASSERT_EQ(decoder.decode(stream.data() + at, size, got, capacity), size);
        EXPECT_EQ((got.size() - before) * 2, static_cast<size_t>(frame_out));
    }
    // What was held back comes out on calls without input, a frame each.
    for (size_t before = 0; before != got.size();) {
        before = got.size();
        decoder.decode(nullptr, 0, got, capacity);
    }
    expect_matches_reference(reference("dts_stereo_be14.bin"), got);

    // A call with too little room for any frame writes nothing.
    dts_decoder small;
    ASSERT_TRUE(small.opened());
    pcm none;
    EXPECT_EQ(small.decode(stream.data(), kPacketBytes, none, frame_out - 2), kPacketBytes);
    EXPECT_TRUE(none.empty());
    small.decode(nullptr, 0, none);
    EXPECT_EQ(none.size() * 2, static_cast<size_t>(4 * frame_out));  // the packet's whole frames
}

TEST(dts_decoder, flush_forgets_the_partial_frame)
{
    const bytes stream = fixture("dts_stereo_le16.bin");
    for (const bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "flushed" : "not flushed");
        dts_decoder decoder;
        ASSERT_TRUE(decoder.opened());
        // Half of frame 10, then, as after a seek back, the stream again.
        pcm got;
        decoder.decode(stream.data() + 10 * 1792, 896, got);
        if (flush)
            decoder.flush();
        const pcm rest = decoder.decode_all(stream, kPacketBytes);
        got.insert(got.end(), rest.begin(), rest.end());
        const pcm& expected = reference("dts_stereo_le16.bin");
        if (flush)
            expect_matches_reference(expected, got);
        else  // the half frame and the stream's start make one bogus frame
            EXPECT_LT(snr_db(expected, got, kFrameSamples * 2), 20.0);
    }
}

}  // namespace
