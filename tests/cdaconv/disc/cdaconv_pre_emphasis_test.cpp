// A disc with one track recorded with pre-emphasis (cue FLAGS PRE): the flag
// in the listing, the tags and the rip's cue sheet; --deemphasis on that
// track alone, its level against the analogue 50/15 us curve, the log's
// checksums still the disc's.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "platform/cd_geometry.h"
#include "tests/cdaconv/cdaconv_support.h"

namespace {

// At 75 sectors a second this is 4 s, the 00:04:00 where the cue sheet in SetUp starts track 2; a
// change here needs the same change there.
constexpr uint32_t track_sectors = 300;

// `sectors` of a stereo sine of `f` Hz, amplitude 10000, as a CD holds it.
std::vector<int16_t> tone(double f, uint32_t sectors)
{
    // A sector holds 44100 / 75 = 588 stereo frames, so 300 sectors make 352,800 interleaved
    // samples.
    std::vector<int16_t> samples(size_t(sectors) * 588 * 2);
    for (size_t i = 0; i < samples.size() / 2; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<int16_t>(std::lround(10000 * std::sin(2 * std::numbers::pi * f * double(i) / 44100)));
    return samples;
}

// Mean square in decibels with no reference level, so only the difference of two results means
// anything. `from` counts interleaved samples, not frames, and must lie below the size, or the
// mean divides by zero.
double rms_db(const std::vector<int16_t>& samples, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return 10 * std::log10(sum / double(samples.size() - from));
}

std::string text_of(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// The "-" sends the tags to standard output, one NAME=value a line. The exit code is checked
// because callers also test that a tag is absent, which empty output from a failed run would
// satisfy.
std::string flac_tags(const std::string& path)
{
    const program_run run = run_program("metaflac", {"--export-tags-to=-", path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
}

// Both tracks hold the same tone and differ only in FLAGS PRE, so any difference between the
// ripped tracks comes from the flag.
class cdaconv_pre_emphasis : public cdaconv_folders {
protected:
    void SetUp() override
    {
        cdaconv_folders::SetUp();
        std::vector<int16_t> audio = tone(10000, track_sectors), second = tone(10000, track_sectors);
        audio.insert(audio.end(), second.begin(), second.end());
        // The stream is a temporary, closed at the end of the statement, so the image is complete
        // before a test starts cdaconv.
        std::ofstream(folder + "/disc.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size() * 2));
        image = audio;
        std::ofstream(folder + "/disc.cue") << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    FLAGS PRE\n"
                                               "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n";
    }
    // `number` counts from 1: track 1 is samples 0 to 352,799 of the image, track 2 the 352,800
    // after them.
    std::vector<int16_t> track_of_image(int number) const
    {
        const size_t n = size_t(track_sectors) * 588 * 2;
        return {image.begin() + std::ptrdiff_t(n * size_t(number - 1)), image.begin() + std::ptrdiff_t(n * size_t(number))};
    }
    std::vector<int16_t> image;
};

TEST_F(cdaconv_pre_emphasis, flagged_in_the_listing_the_tags_and_the_cue_sheet)
{
    const program_run info = run_program(CDACONV, {"-d", folder + "/disc.cue", "--info", "--json"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    const size_t first = info.out.find("\"pre_emphasis\": true"), second = info.out.find("\"pre_emphasis\": false");
    ASSERT_NE(first, std::string::npos) << info.out;
    EXPECT_LT(first, second);  // track 1 has it, track 2 not

    const program_run rip = run_program(CDACONV, {"-q", "-d", folder + "/disc.cue", "--all", out, "--format", "flac"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    EXPECT_NE(flac_tags(out + "/Track01.flac").find("PRE_EMPHASIS=1\n"), std::string::npos);
    EXPECT_EQ(flac_tags(out + "/Track02.flac").find("PRE_EMPHASIS"), std::string::npos);
    const std::string cue = text_of(out + "/disc.cue");
    EXPECT_NE(cue.find("TRACK 01 AUDIO\n    FLAGS PRE\n"), std::string::npos) << cue;
    // First and last match coincide, so the flag stands once, under track 1 as checked above, and
    // not under track 2.
    EXPECT_EQ(cue.find("FLAGS PRE"), cue.rfind("FLAGS PRE")) << cue;
    EXPECT_NE(text_of(out + "/rip.log").find("  pre-emphasis: yes\n"), std::string::npos);
}

TEST_F(cdaconv_pre_emphasis, deemphasis_changes_the_flagged_track_alone)
{
    const program_run rip = run_program(
        CDACONV, {"-q", "-d", folder + "/disc.cue", "--all", out, "--format", "flac", "--deemphasis"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    sound_file one, two;
    ASSERT_TRUE(read_sound_file(out + "/Track01.flac", one));
    ASSERT_TRUE(read_sound_file(out + "/Track02.flac", two));
    // FLAC is lossless, so an unfiltered track must match sample for sample.
    EXPECT_TRUE(two.samples == track_of_image(2));
    // 10 kHz: the analogue curve's -7.3 dB, within 0.5 dB, past the first
    // sector's settling.
    const double w = 2 * std::numbers::pi * 10000;
    // The squared gain of the curve, hence 10 and not 20 times the logarithm: at 10 kHz about (1 +
    // 0.89) / (1 + 9.87).
    const double analogue = 10 * std::log10((1 + std::pow(w * 15e-6, 2)) / (1 + std::pow(w * 50e-6, 2)));
    ASSERT_EQ(one.samples.size(), track_of_image(1).size());
    // 1176 is one sector of interleaved samples, 588 * 2, skipped on both sides so that the same
    // stretch is compared.
    EXPECT_NEAR(rms_db(one.samples, 1176) - rms_db(track_of_image(1), 1176), analogue, 0.5);

    // Once the curve is applied the mark has to go, or a player that honours it would de-emphasise
    // a second time.
    EXPECT_EQ(flac_tags(out + "/Track01.flac").find("PRE_EMPHASIS"), std::string::npos);
    EXPECT_EQ(text_of(out + "/disc.cue").find("FLAGS PRE"), std::string::npos);
    const std::string log = text_of(out + "/rip.log");
    const size_t one_at = log.find("D:\\Track01.cda\n"), two_at = log.find("D:\\Track02.cda\n");
    const size_t said = log.find("  de-emphasis: applied");
    // The line has to fall between the two tracks' headings. A missing line gives npos, the
    // largest size_t, and fails the second comparison.
    EXPECT_GT(said, one_at);
    EXPECT_LT(said, two_at);
    EXPECT_EQ(log.find("  de-emphasis: applied", two_at), std::string::npos);
    // The log's CRC32 is the disc's: Python's zlib over the image's bytes.
    const std::vector<int16_t> disc_one = track_of_image(1);
    // The checksum is taken over the image's samples, not the ripped file's, which the filter has
    // changed.
    std::ofstream(folder + "/one.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(disc_one.data()), std::streamsize(disc_one.size() * 2));
    const program_run crc = run_program(
        "python3", {"-c", "import sys, zlib; print('%08X' % zlib.crc32(open(sys.argv[1], 'rb').read()))",
                    folder + "/one.raw"});
    ASSERT_EQ(crc.exit_code, 0) << crc.err;
    // substr drops the newline that print adds after the eight digits.
    EXPECT_NE(log.find("  CRC32:     " + crc.out.substr(0, 8) + "\n", one_at), std::string::npos) << log;
    // Searching from track 1's heading and ending before track 2's ties the checksum to track 1's
    // entry.
    EXPECT_LT(log.find("  CRC32:     " + crc.out.substr(0, 8) + "\n", one_at), two_at) << log;
}

}  // namespace
