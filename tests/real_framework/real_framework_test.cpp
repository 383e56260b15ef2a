// cda.plg inside the real generation-52 framework (libavformat 52.31.1,
// libavcodec 52.21.0), driven as a converter drives it: every sector of every
// track against the image, the durations the framework reports, seeks, the
// DTS-CD track through the framework's own DTS parser and decoder against
// ffmpeg's decoding, the plug-in's two records, and the drive's opens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/real_framework/plugin_library.h"
#include "tests/real_framework/real_converter.h"
#include "tests/real_framework/real_disc.h"
#include "tests/support/test_disc.h"

namespace {

constexpr int64_t us_per_second = 1000000;

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A 16-bit PCM WAV file as ffmpeg writes it; `layout` is the speaker mask
// of WAVE_FORMAT_EXTENSIBLE, 0 for a plain format chunk.
struct wav_pcm {
    int channels = 0;
    uint64_t layout = 0;
    std::vector<int16_t> samples;
};

std::string read_wav(const std::string& path, wav_pcm& out)
{
    const std::vector<uint8_t> bytes = file_bytes(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4))
        return path + ": not a WAV file";
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const uint8_t* body = bytes.data() + at + 8;
        if (at + 8 + size > bytes.size())
            return path + ": a chunk ends early";
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            out.channels = body[2];
            if (size >= 24 && body[0] == 0xFE && body[1] == 0xFF)
                out.layout = uint64_t(body[20]) | uint64_t(body[21]) << 8 | uint64_t(body[22]) << 16;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            out.samples.resize(size / 2);
            std::memcpy(out.samples.data(), body, out.samples.size() * 2);
            return out.channels > 0 ? "" : path + ": data before the format";
        }
        at += 8 + size + (size & 1);
    }
    return path + ": no data chunk";
}

// Where each of the decoder's channels sits in the reference: both order
// their channels by the speaker mask's bits, so the same speaker is the
// same bit. Without masks, in the order given.
std::vector<int> channel_match(uint64_t decoded_layout, uint64_t reference_layout, int channels)
{
    std::vector<int> match;
    for (int c = 0; c < channels; ++c)
        match.push_back(c);
    if (decoded_layout == 0 || reference_layout == 0)
        return match;
    match.clear();
    for (uint64_t bit = 1; bit != 0; bit <<= 1) {
        if ((decoded_layout & bit) == 0)
            continue;
        if ((reference_layout & bit) == 0)
            return {};
        match.push_back(__builtin_popcountll(reference_layout & (bit - 1)));
    }
    return match;
}

// Signal-to-noise ratio of `got` (interleaved, `match` says where each of its
// channels is in the reference) over every sample of every channel, in dB.
double snr_db(const wav_pcm& reference, const std::vector<int16_t>& got, const std::vector<int>& match)
{
    const size_t channels = match.size();
    double signal = 0, noise = 0;
    for (size_t frame = 0; frame * channels < got.size(); ++frame)
        for (size_t c = 0; c < channels; ++c) {
            const double e = reference.samples[frame * channels + size_t(match[c])];
            const double d = e - got[frame * channels + c];
            signal += e * e;
            noise += d * d;
        }
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// The plug-in's two records, as the framework left them after registration.
struct registered_records {
    AVInputFormat* demuxer = nullptr;
    AVCodec* decoder = nullptr;
    AVInputFormat demuxer_copy{};
    AVCodec decoder_copy{};

    // What the records hold now is what they should hold from here on.
    void take_copies()
    {
        std::memcpy(&demuxer_copy, demuxer, sizeof demuxer_copy);
        std::memcpy(&decoder_copy, decoder, sizeof decoder_copy);
    }
};

registered_records& records()
{
    static registered_records r = [] {
        registered_records found;
        const std::vector<AVInputFormat*> formats = formats_named("CDA");
        const std::vector<AVCodec*> codecs = codecs_named("cda_audio");
        if (formats.size() == 1 && codecs.size() == 1) {
            found.demuxer = formats[0];
            found.decoder = codecs[0];
            found.take_copies();
        }
        return found;
    }();
    return r;
}

// No member of either record changed since registration.
void expect_records_unchanged(const char* when)
{
    const registered_records& r = records();
    ASSERT_NE(r.demuxer, nullptr);
    EXPECT_EQ(std::memcmp(r.demuxer, &r.demuxer_copy, sizeof r.demuxer_copy), 0) << "cda_demuxer " << when;
    EXPECT_EQ(std::memcmp(r.decoder, &r.decoder_copy, sizeof r.decoder_copy), 0) << "cda_audio_decoder " << when;
}

class real_framework : public ::testing::Test {
protected:
    void SetUp() override
    {
        const loaded_plugin& plugin = load_plugin_once();
        ASSERT_EQ(plugin.error, "");
        ASSERT_EQ(plugin.open_result, 0);
        ASSERT_EQ(check_real_framework(plugin.library), "");
        ASSERT_NE(records().demuxer, nullptr) << "CDA and cda_audio are not each listed once";
    }

    // Opens track `track`, checks what the open declares and the drive's two
    // opens, reads it to the end through the stream's decoder and checks the
    // packets against the image; the drive's two releases once it is closed.
    void rip_track(int track, CodecID codec, const char* decoder, std::vector<uint8_t>& packets,
                   std::vector<int16_t>& pcm, int& channels, uint64_t& layout)
    {
        SCOPED_TRACE(disc.track_path(track));
        disc.reset_drive_use();
        const int64_t seconds = disc.track_sectors(track) / cd_sectors_per_second;
        {
            converter_track file(disc.track_path(track));
            ASSERT_EQ(file.open_result(), 0);
            EXPECT_EQ(file.context()->iformat, records().demuxer);
            ASSERT_GE(file.stream_info_result(), 0);
            EXPECT_EQ(file.file_duration_opened, seconds * us_per_second);
            EXPECT_EQ(file.stream_duration_opened, seconds * us_per_second);
            EXPECT_EQ(file.file_duration_found, seconds * us_per_second);
            EXPECT_EQ(file.stream_duration_found, seconds * us_per_second);
            EXPECT_EQ(file.stream()->codec->codec_id, codec);
            EXPECT_EQ(disc.drive_use_now().opens, 2);
            expect_records_unchanged("after an open");

            ASSERT_EQ(file.open_decoder(), 0);
            EXPECT_STREQ(file.decoder_name(), decoder);
            EXPECT_EQ(file.read_to_end(packets, &pcm), AVERROR_EIO);
            EXPECT_EQ(file.decode_errors, 0);
            channels = file.stream()->codec->channels;
            layout = file.stream()->codec->channel_layout;
            EXPECT_EQ(file.read_one(packets), AVERROR_EIO) << "a read after the end";
        }
        const drive_use use = disc.drive_use_now();
        EXPECT_EQ(use.opens, 2);
        EXPECT_EQ(use.releases, 2);
        expect_records_unchanged("after a close");
        EXPECT_TRUE(packets == disc.track_bytes(track)) << "the packets differ from the image's sectors";
    }

    // A DTS-CD track: declared CODEC_ID_DTS, cut into frames by the
    // framework's parser, decoded by its "dca" to ffmpeg's channels and samples.
    void rip_dts_track(int track, const std::string& ffmpeg_wav)
    {
        wav_pcm reference;
        ASSERT_EQ(read_wav(ffmpeg_wav, reference), "");
        std::vector<uint8_t> packets;
        std::vector<int16_t> pcm;
        int channels = 0;
        uint64_t layout = 0;
        ASSERT_NO_FATAL_FAILURE(rip_track(track, CODEC_ID_DTS, "dca", packets, pcm, channels, layout));
        ASSERT_EQ(channels, reference.channels);
        const std::vector<int> match = channel_match(layout, reference.layout, channels);
        ASSERT_EQ(match.size(), size_t(channels)) << std::hex << "layout 0x" << layout << ", ffmpeg's 0x"
                                                  << reference.layout;
        ASSERT_EQ(pcm.size(), reference.samples.size()) << "samples, all channels";
        EXPECT_GE(snr_db(reference, pcm, match), 40.0);
    }

    real_disc disc;
};

// Tracks whose last packets are short (1, 2 and 3 sectors) and a 4 s one.
const std::vector<uint32_t> pcm_tracks = {3001, 1502, 303, 2253};

std::vector<uint8_t> fixture(const char* name)
{
    return file_bytes(std::string(CDA_FIXTURE_DIR) + "/" + name);
}

// A track holding `stream` from its first byte, zeros in its last sectors.
disc_image_track dts_track(const std::vector<uint8_t>& stream)
{
    const uint32_t sectors = uint32_t((stream.size() + cd_sector_bytes - 1) / cd_sector_bytes) + 10;
    return bytes_track(sectors, stream);
}

}  // namespace

TEST_F(real_framework, registration_lists_each_record_once_as_the_plugin_filled_it)
{
    const registered_records& r = records();
    EXPECT_STREQ(r.demuxer->long_name, "CDA format");
    EXPECT_EQ(r.demuxer->priv_data_size, 16);
    EXPECT_EQ(r.demuxer->flags, 0);
    EXPECT_EQ(r.demuxer->extensions, nullptr);
    EXPECT_EQ(r.demuxer->read_seek2, nullptr);
    EXPECT_EQ(r.demuxer->metadata_conv, nullptr);
    EXPECT_EQ(r.demuxer->next, nullptr) << "registered last";
    EXPECT_EQ(r.decoder->type, CODEC_TYPE_AUDIO);
    EXPECT_EQ(r.decoder->id, CODEC_ID_CDA);
    EXPECT_EQ(r.decoder->next, nullptr) << "registered last";
    EXPECT_EQ(avcodec_find_decoder(CODEC_ID_CDA), r.decoder);
    EXPECT_STREQ(avcodec_find_decoder(CODEC_ID_DTS)->name, "dca");
    // The close callback reads nothing and changes nothing.
    EXPECT_EQ(load_plugin_once().close(nullptr), 0);
    expect_records_unchanged("after the close callback");
}

TEST_F(real_framework, every_track_reads_whole_with_its_duration)
{
    ASSERT_EQ(disc.insert(marked_tracks(pcm_tracks)), "");
    for (int track = 1; track <= int(pcm_tracks.size()); ++track) {
        std::vector<uint8_t> packets;
        std::vector<int16_t> pcm;
        int channels = 0;
        uint64_t layout = 0;
        rip_track(track, CODEC_ID_CDA, "cda_audio", packets, pcm, channels, layout);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(pcm.size() * 2, packets.size());
        EXPECT_EQ(std::memcmp(pcm.data(), packets.data(), packets.size()), 0) << "cda_audio changed the bytes";
    }
}

// 10.9 s asked in AV_TIME_BASE units (stream -1) and in the stream's own
// time base (stream 0): reading resumes at the 10 s sector.
TEST_F(real_framework, a_seek_resumes_at_the_whole_second)
{
    ASSERT_EQ(disc.insert(marked_tracks({600, 2400})), "");
    for (int stream_index : {-1, 0}) {
        SCOPED_TRACE(stream_index);
        converter_track file(disc.track_path(2));
        ASSERT_EQ(file.open_result(), 0);
        ASSERT_GE(file.stream_info_result(), 0);
        const AVRational tb = file.stream()->time_base;
        const int64_t target = stream_index < 0 ? 10900000 : int64_t(10.9 * tb.den / tb.num + 0.5);
        std::vector<uint8_t> head;
        ASSERT_EQ(file.read_one(head), 0);
        ASSERT_EQ(file.seek(stream_index, target, AVSEEK_FLAG_BACKWARD), 0);
        std::vector<uint8_t> after;
        ASSERT_EQ(file.read_one(after), 0);
        EXPECT_TRUE(after == disc.image_sectors(disc.track_start(2) + 750, 4)) << "not the 10 s sector";
    }
}

// The drive released at the end of the track opens again for a seek back,
// once, and is released again at the next end.
TEST_F(real_framework, a_track_read_again_after_its_end_reopens_the_drive_once)
{
    ASSERT_EQ(disc.insert(marked_tracks({1502})), "");
    disc.reset_drive_use();
    {
        converter_track file(disc.track_path(1));
        ASSERT_EQ(file.open_result(), 0);
        ASSERT_GE(file.stream_info_result(), 0);
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            if (pass > 0) {
                ASSERT_EQ(file.seek(-1, 0, AVSEEK_FLAG_BACKWARD), 0);
            }
            std::vector<uint8_t> packets;
            EXPECT_EQ(file.read_to_end(packets), AVERROR_EIO);
            EXPECT_TRUE(packets == disc.track_bytes(1));
            const drive_use use = disc.drive_use_now();
            EXPECT_EQ(use.opens, 2 + pass) << "the scan reader's, the streaming reader's, each seek back's";
            EXPECT_EQ(use.releases, 2 + pass) << "the scan reader's and each end's";
        }
    }
    const drive_use use = disc.drive_use_now();
    EXPECT_EQ(use.opens, 4);
    EXPECT_EQ(use.releases, 4);
    expect_records_unchanged("after a close");
}

class real_framework_dts : public real_framework, public ::testing::WithParamInterface<const char*> {};

TEST_P(real_framework_dts, a_dts_cd_track_decodes_in_the_real_dca_as_in_ffmpeg)
{
    const std::string name = GetParam();
    const std::vector<uint8_t> stream = fixture((name + ".bin").c_str());
    ASSERT_GT(stream.size(), 100000u) << "fixture " << name << " missing";
    ASSERT_EQ(disc.insert({marked_track(300, 0), dts_track(stream)}), "");
    rip_dts_track(2, std::string(CDA_REFERENCE_DIR) + "/" + name + ".ffmpeg.wav");
}

INSTANTIATE_TEST_SUITE_P(packings, real_framework_dts, ::testing::Values("dts_stereo_le14", "dts_51_le14"));

// The demo disc (./run demo) in the real framework: its PCM tracks byte for
// byte, its DTS-CD track decoded by the real "dca" against ffmpeg.
TEST_F(real_framework, the_demo_disc_rips_byte_for_byte)
{
    ASSERT_EQ(disc.insert_image(std::string(CDA_DEMO_DIR) + "/demo.cue"), "");
    for (int track : {1, 3}) {
        std::vector<uint8_t> packets;
        std::vector<int16_t> pcm;
        int channels = 0;
        uint64_t layout = 0;
        rip_track(track, CODEC_ID_CDA, "cda_audio", packets, pcm, channels, layout);
        EXPECT_EQ(std::memcmp(pcm.data(), packets.data(), packets.size()), 0);
    }
    rip_dts_track(2, std::string(CDA_DEMO_DIR) + "/track02.ffmpeg.wav");
}

// The real lists append a record at their end and clear its `next`, so a
// record registered again while others follow it cuts them off.
TEST_F(real_framework, a_record_registered_again_cuts_off_the_records_after_it)
{
    static AVInputFormat first{}, second{};
    first.name = "first_again";
    second.name = "second_after";
    av_register_input_format(&first);
    av_register_input_format(&second);
    av_register_input_format(&first);
    EXPECT_EQ(formats_named("first_again").size(), 1u);
    EXPECT_EQ(formats_named("second_after").size(), 0u) << "cut off";
    EXPECT_EQ(first.next, nullptr);
    EXPECT_EQ(second.next, &first);
    // The framework linked them behind the plug-in's records.
    records().take_copies();
}

// A second plugin_open, with the plug-in's records last and with a format
// and a codec registered after them: each name stays listed once and no
// other record is cut off.
TEST_F(real_framework, a_repeated_plugin_open_keeps_every_record_listed_once)
{
    const loaded_plugin& plugin = load_plugin_once();
    plugin_close_fn close = nullptr;
    ASSERT_EQ(plugin.open(&close), 0);
    EXPECT_EQ(close, plugin.close);
    EXPECT_EQ(formats_named("CDA").size(), 1u);
    EXPECT_EQ(codecs_named("cda_audio").size(), 1u);
    expect_records_unchanged("after a second plugin_open");

    static AVInputFormat later_format{};
    later_format.name = "later";
    av_register_input_format(&later_format);
    static AVCodec later_codec{};
    later_codec.name = "later_audio";
    later_codec.type = CODEC_TYPE_AUDIO;
    register_avcodec(&later_codec);
    // The framework linked them behind the plug-in's records.
    records().take_copies();
    ASSERT_EQ(plugin.open(&close), 0);
    EXPECT_EQ(formats_named("later").size(), 1u);
    EXPECT_EQ(codecs_named("later_audio").size(), 1u);
    EXPECT_EQ(formats_named("CDA").size(), 1u);
    EXPECT_EQ(codecs_named("cda_audio").size(), 1u);
    expect_records_unchanged("after a plugin_open with records registered behind them");
}
