// The WAV writer, read back by the tests' own RIFF reader and by ffprobe;
// the table of outputs that picks it.
#include <gtest/gtest.h>

#include "abi/framework.h"
#include "cdaconv/output/output.h"
#include "tests/cdaconv/cdaconv_support.h"

namespace {

struct wav_case {
    const char* name;
    audio_format format;
    uint32_t frames;
    sound_container expected;
    uint32_t expected_mask;  // WAVE_FORMAT_EXTENSIBLE's speakers
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is shown by its
// name instead of a dump of its bytes.
void PrintTo(const wav_case& c, std::ostream* os)
{
    *os << c.name;
}

class wav_writer : public testing::TestWithParam<wav_case> {};

TEST_P(wav_writer, writes_what_a_riff_reader_reads_back)
{
    const wav_case& c = GetParam();
    const std::string path = fresh_folder(std::string("wav-") + c.name) + "/out.wav";
    std::vector<int16_t> samples(static_cast<size_t>(c.frames) * c.format.channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i * 7919) ^ (i >> 3));

    std::string error;
    std::unique_ptr<audio_output> out = audio_output_create(audio_container::wav, path.c_str(), c.format, error);
    ASSERT_NE(out, nullptr) << error;
    // In two writes, so the header's sizes must cover both.
    const size_t first = c.frames / 3;
    ASSERT_TRUE(out->write(samples.data(), first, error)) << error;
    ASSERT_TRUE(out->write(samples.data() + first * c.format.channels, c.frames - first, error)) << error;
    out->tag("TITLE", "Caf\xC3\xA9 Song");
    out->tag("ARTIST", "A Band");
    out->tag("ALBUM", "An Album");
    out->tag("TRACKNUMBER", "7");
    out->tag("ISRC", "USABC0100001");  // no INFO field
    ASSERT_TRUE(out->finish(error)) << error;

    sound_file back;
    ASSERT_TRUE(read_sound_file(path, back));
    EXPECT_EQ(back.container, c.expected);
    EXPECT_EQ(back.bits_per_sample, 16);
    EXPECT_EQ(back.channels, c.format.channels);
    EXPECT_EQ(back.sample_rate, c.format.sample_rate);
    EXPECT_EQ(back.samples, samples);
    EXPECT_EQ(back.channel_mask, c.expected_mask);
    // RIFF size field: the whole file but its first 8 bytes.
    const std::vector<uint8_t> bytes = read_file(path);
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24, bytes.size() - 8);
    // In one or two channels the samples begin where the table of outputs
    // says, behind the data chunk's header.
    const size_t header = audio_output_kind_of(audio_container::wav).header_bytes;
    if (c.format.channels <= 2) {
        EXPECT_EQ(std::string(bytes.begin() + ptrdiff_t(header) - 8, bytes.begin() + ptrdiff_t(header) - 4), "data");
    }
    // The INFO strings as ffprobe reads them.
    const program_run probe =
        run_program("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path});
    EXPECT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_EQ(probe.out, "TAG:title=Caf\xC3\xA9 Song\nTAG:artist=A Band\nTAG:album=An Album\nTAG:track=7\n");
}

INSTANTIATE_TEST_SUITE_P(
    layouts, wav_writer,
    testing::Values(
        wav_case{"stereo", {2, 44100, CH_FRONT_LEFT | CH_FRONT_RIGHT}, 9408 / 4 * 3 + 1, sound_container::wav, 0},
        // An odd number of data bytes gets its pad byte.
        wav_case{"mono_odd", {1, 48000, 0}, 1001, sound_container::wav, 0},
        wav_case{"surround_51_side",
                 {6, 44100,
                  CH_FRONT_LEFT | CH_FRONT_RIGHT | CH_FRONT_CENTER | CH_LOW_FREQUENCY | CH_SIDE_LEFT | CH_SIDE_RIGHT},
                 2048,
                 sound_container::wav_extensible,
                 0x60F},  // SPEAKER_FRONT_LEFT ... SPEAKER_SIDE_RIGHT
        wav_case{"quad_back",
                 {4, 44100, CH_FRONT_LEFT | CH_FRONT_RIGHT | CH_BACK_LEFT | CH_BACK_RIGHT},
                 100,
                 sound_container::wav_extensible,
                 0x033}),  // front and back, left and right
    [](const testing::TestParamInfo<wav_case>& param) { return std::string(param.param.name); });

// FLAC files come from libFLAC through the same call.
TEST(wav_writer, hands_flac_to_libflac)
{
    const std::string path = fresh_folder("wav-flac") + "/out.flac";
    std::vector<int16_t> samples(2 * 1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 31);
    std::string error;
    std::unique_ptr<audio_output> out = audio_output_create(audio_container::flac, path.c_str(), {}, error);
    ASSERT_NE(out, nullptr) << error;
    ASSERT_TRUE(out->write(samples.data(), 1000, error)) << error;
    ASSERT_TRUE(out->finish(error)) << error;
    sound_file back;
    ASSERT_TRUE(read_sound_file(path, back));
    EXPECT_EQ(back.container, sound_container::flac);
    EXPECT_EQ(back.samples, samples);
}

TEST(wav_writer_refusals, refuses_unwritable_paths)
{
    std::string error;
    const std::string folder = fresh_folder("wav-refusals");
    EXPECT_EQ(audio_output_create(audio_container::wav, (folder + "/missing/x.wav").c_str(), {}, error), nullptr);
    EXPECT_EQ(error, "No such file or directory");
}

// A write that would take the data past what the RIFF sizes can hold is
// refused before any of it is written (it is never read from the caller).
TEST(wav_writer_refusals, refuses_data_past_4_gib)
{
    const std::string path = fresh_folder("wav-limit") + "/big.wav";
    std::string error;
    std::unique_ptr<audio_output> out = audio_output_create(audio_container::wav, path.c_str(), {}, error);
    ASSERT_NE(out, nullptr) << error;
    const std::vector<int16_t> block(2 * 1000, 0x1234);
    ASSERT_TRUE(out->write(block.data(), 1000, error)) << error;
    EXPECT_FALSE(out->write(block.data(), size_t{1} << 30, error));  // 2^30 stereo frames: 4 GiB
    EXPECT_NE(error.find("4 GiB"), std::string::npos) << error;
    ASSERT_TRUE(out->finish(error)) << error;
    sound_file back;
    ASSERT_TRUE(read_sound_file(path, back));
    EXPECT_EQ(back.samples, block);
}

// Which container a file name or --format picks, and what the rows say.
TEST(output_table, picks_the_container_by_extension_and_name)
{
    const struct {
        const char* output;
        const audio_output_kind* expected;
    } cases[] = {
        {"a.wav", &audio_output_kind_of(audio_container::wav)},
        {"dir.x/A.WAV", &audio_output_kind_of(audio_container::wav)},
        {"t.Flac", &audio_output_kind_of(audio_container::flac)},
        {"-", &audio_output_kind_of(audio_container::raw)},
        {"a.mp3", nullptr},
        {"noext", nullptr},
        {"dir.wav/noext", nullptr},
        {"dir.wav\\noext", nullptr},
        {"a.", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audio_output_kind_for_file(c.output), c.expected) << c.output;
    EXPECT_EQ(audio_output_kind_named("flac"), &audio_output_kind_of(audio_container::flac));
    EXPECT_EQ(audio_output_kind_named("wav"), &audio_output_kind_of(audio_container::wav));
    EXPECT_EQ(audio_output_kind_named("raw"), nullptr);
    EXPECT_EQ(audio_output_kind_named("WAV"), nullptr);
    for (audio_container c : {audio_container::wav, audio_container::flac, audio_container::raw})
        EXPECT_EQ(audio_output_kind_of(c).container, c);
}

}  // namespace
