// cdaconv on disc images as other tools write them: per-track WAVE files
// rip to their own samples; a damaged image or a FIFO ends the run at once
// with one line.
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The 16-bit samples of a track of `sectors` sectors starting at disc sector `first`.
std::vector<int16_t> track_samples(uint32_t first, uint32_t sectors)
{
    return samples_of(marked_sectors(first, sectors));
}

// A 44.1 kHz stereo 16-bit WAV file: RIFF, a 16-byte fmt chunk, the data.
void write_wave(const std::string& path, const std::vector<int16_t>& samples)
{
    const std::vector<uint8_t> data = sample_bytes(samples);
    std::vector<uint8_t> file;
    auto tag = [&file](const char* t) { file.insert(file.end(), t, t + 4); };
    auto le = [&file](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    tag("RIFF");
    le(uint32_t(36 + data.size()), 4);
    tag("WAVE");
    tag("fmt ");
    le(16, 4);
    le(1, 2);           // PCM
    le(2, 2);           // channels
    le(44100, 4);       // sample rate
    le(44100 * 4, 4);   // bytes a second
    le(4, 2);           // bytes a frame
    le(16, 2);          // bits a sample
    tag("data");
    le(uint32_t(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
    std::ofstream out(path, std::ios::binary);
    ASSERT_TRUE(out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size())).flush().good());
}

TEST(cdaconv_images, wave_per_track_rips_each_tracks_samples)
{
    const std::string folder = fresh_folder("wave_per_track"), out = fresh_folder("wave_per_track-out");
    const uint32_t lengths[2] = {700, 650};
    const std::vector<int16_t> source[2] = {track_samples(0, lengths[0]), track_samples(700, lengths[1])};
    write_wave(folder + "/Track 1.wav", source[0]);
    write_wave(folder + "/Track 2.wav", source[1]);
    std::ofstream(folder + "/album.cue") << "FILE \"Track 1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            "FILE \"Track 2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t + 1);
        const std::string wav = out + "/" + std::to_string(t + 1) + ".wav";
        const program_run run = run_program(
            CDACONV, {"--drive", "D:=" + folder + "/album.cue", "D:\\Track0" + std::to_string(t + 1) + ".cda", wav});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        sound_file got;
        ASSERT_TRUE(read_sound_file(wav, got));
        EXPECT_EQ(got.samples, source[t]);  // every sector, the last one included
    }
}

// Each run must end (the test's own time limit is generous), exit 1 with
// one line, and leave nothing behind.
TEST(cdaconv_images, damaged_image_or_fifo_ends_at_once_with_one_line)
{
    const std::string folder = fresh_folder("refused_sources"), out = fresh_folder("refused_sources-out");
    std::ofstream(folder + "/bad.nrg", std::ios::binary)
        << std::string(64, 'x') + std::string("NER5\xFF\xFF\xFF\xFF\0\0\0\x10", 12);
    ASSERT_EQ(::mkfifo((folder + "/fifo.cue").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder + "/D:\\Track01.cda").c_str(), 0600), 0);
    ASSERT_EQ(write_bin_cue(folder + "/good.cue", {{400, nullptr}}), "");
    const struct {
        const char* label;
        std::string drive;
        std::string track;
        const char* cause;
    } cases[] = {
        {"damaged NRG footer", folder + "/bad.nrg", "D:\\Track01.cda", "damaged NRG image"},
        {"FIFO as the drive", folder + "/fifo.cue", "D:\\Track01.cda", "is a FIFO"},
        {"FIFO as the track file", folder + "/good.cue", folder + "/D:\\Track01.cda", "is a FIFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const program_run run = run_program(CDACONV, {"--drive", "D:=" + c.drive, c.track, out + "/t.wav"});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
    }
}

}  // namespace

namespace {

// Another machine's absolute name is read beside the sheet, and the one
// line that says so reaches the terminal and the rip log.
TEST(cdaconv_images, foreign_absolute_name_noted_on_stderr_and_in_the_log)
{
    const std::string folder = fresh_folder("foreign_name"), out = fresh_folder("foreign_name-out") + "/rip";
    ASSERT_EQ(write_bin_cue(folder + "/disc.cue", {{400, nullptr}}), "");
    std::ofstream(folder + "/disc.cue") << "FILE \"C:\\Rips\\Album\\disc.bin\" BINARY\n"
                                           "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    const program_run run = run_program(CDACONV, {"--drive", "D:=" + folder + "/disc.cue", "--all", "D:", out});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string line = "note: FILE \"C:\\Rips\\Album\\disc.bin\" read as disc.bin beside the sheet";
    EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(line), run.err.rfind(line)) << "once";
    const std::vector<uint8_t> log = read_file(out + "/rip.log");
    EXPECT_NE(std::string(log.begin(), log.end()).find(line), std::string::npos);
}

}  // namespace
