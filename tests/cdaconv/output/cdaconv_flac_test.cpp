// Whole discs as tagged FLAC and the rip log, checked with metaflac and
// against the image's bytes, Python's zlib and hashlib, and libFLAC's
// FLAC decoder.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/test_disc.h"

namespace fs = std::filesystem;

namespace {


// Python's hex digest of a file's bytes with hashlib's or zlib's algorithm.
std::string python_digest(const std::string& expression, const std::vector<uint8_t>& bytes,
                          const std::string& folder)
{
    // Each call overwrites the same input file. The stream is a temporary that closes at the end
    // of its statement, so the bytes are on disk before Python starts.
    const std::string path = folder + "/digest-input";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    // The expression is pasted into the program text, where b holds the file's bytes; with -c, the
    // path after the program is sys.argv[1].
    const program_run run = run_program(
        "python3", {"-c", "import hashlib, sys, zlib; b = open(sys.argv[1], 'rb').read(); print(" + expression + ")",
                    path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Drops the line end that print adds. Without one, find gives npos and the whole output is
    // returned.
    return run.out.substr(0, run.out.find('\n'));
}

std::string md5_of(const std::vector<uint8_t>& bytes, const std::string& folder)
{
    // hexdigest gives lower-case digits, the form in which metaflac prints the stored sum, so the
    // two compare as plain strings.
    return python_digest("hashlib.md5(b).hexdigest()", bytes, folder);
}

std::string crc32_of(const std::vector<uint8_t>& bytes, const std::string& folder)
{
    // Upper case with leading zeros, always eight digits, because the tag and the log line are
    // compared with it as text.
    return python_digest("'%08X' % zlib.crc32(b)", bytes, folder);
}

// The Vorbis comments of a FLAC file, as metaflac lists them: NAME=value.
std::vector<std::string> flac_comments(const std::string& path)
{
    const program_run run = run_program("metaflac", {"--list", "--block-type=VORBIS_COMMENT", path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> comments;
    // A dot does not match a line end here, so each match stops at the end of its own comment
    // line.
    const std::regex line(R"(comment\[\d+\]: (.*))");
    for (std::sregex_iterator m(run.out.begin(), run.out.end(), line), end; m != end; ++m)
        comments.push_back((*m)[1].str());
    // Sorting frees the callers from the order of the comments in the file, but a list compared
    // with the result must be sorted too.
    std::sort(comments.begin(), comments.end());
    return comments;
}

std::string flac_md5(const std::string& path)
{
    // This is the sum stored in the STREAMINFO block, which metaflac prints without decoding any
    // audio. The tests compare it with a sum worked out from the decoded samples.
    const program_run run = run_program("metaflac", {"--show-md5sum", path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out.substr(0, run.out.find('\n'));
}

std::vector<uint8_t> demo_track_bytes(size_t first, size_t end)
{
    // Takes the sectors from first up to but not including end, from the BIN file beside the cue
    // sheet. Track 2 is 1501 to 2252: 751 sectors of 2352 bytes, or 1,766,352 bytes. The range is
    // not checked, so end must not pass the end of the image.
    const std::vector<uint8_t> bin = read_file(fs::path(CDA_DEMO_CUE).replace_extension(".bin").string());
    return {bin.begin() + static_cast<std::ptrdiff_t>(first * cd_sector_bytes),
            bin.begin() + static_cast<std::ptrdiff_t>(end * cd_sector_bytes)};
}

// What metaflac lists of a file's metadata blocks: each block's type and
// length, and the seek table's points.
struct flac_listing {
    std::vector<std::pair<std::string, uint64_t>> blocks;  // type, length
    struct point {
        // The offset counts bytes from the first audio frame, not from the start of the file;
        // samples is the length of the frame the point leads to.
        uint64_t sample, offset, samples;
    };
    std::vector<point> points;
};

flac_listing flac_list(const std::string& path)
{
    const program_run run = run_program("metaflac", {"--list", path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    flac_listing listing;
    // The length pattern is tied to the start of the line and its two-space indent, so the word
    // elsewhere in a line is not taken for a block's length.
    const std::regex type(R"(type: \d+ \((\w+)\))"), length(R"(^  length: (\d+))"),
        point(R"(point \d+: sample_number=(\d+), stream_offset=(\d+), frame_samples=(\d+))");
    std::istringstream in(run.out);
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        // metaflac prints a block's type before its length, so a type line opens a block with
        // length 0 and the next length line fills in the last one opened. Seek points are gathered
        // apart from the blocks.
        if (std::regex_search(line, m, type))
            listing.blocks.emplace_back(m[1].str(), 0);
        else if (std::regex_search(line, m, length) && !listing.blocks.empty())
            listing.blocks.back().second = std::stoull(m[1].str());
        else if (std::regex_search(line, m, point))
            listing.points.push_back({std::stoull(m[1].str()), std::stoull(m[2].str()), std::stoull(m[3].str())});
    }
    return listing;
}

class cdaconv_flac : public cdaconv_folders {
protected:
    // A value for --drive: the letter, then the cue sheet that stands in for its disc.
    // CDA_DEMO_CUE has to be a string literal, since a test below joins it to others at compile
    // time.
    const std::string demo = std::string("D:=") + CDA_DEMO_CUE;
};

TEST_F(cdaconv_flac, demo_disc_rips_to_tagged_flac_with_its_log)
{
    const program_run rip = run_program(CDACONV, {"--drive", demo, "--all", "D:", out, "--format", "flac"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    // The full listing is compared, so a temporary file left in the folder would fail here.
    EXPECT_EQ(folder_entries(out),
              (std::vector<std::string>{"Track01.flac", "Track02.flac", "Track03.flac", "disc.cue", "rip.log"}));
    // The id comes from cdaconv's own listing, so the checks below show that the tags and the log
    // agree with it, not that the id itself is right.
    const program_run listing = run_program(CDACONV, {"--drive", demo, "--info", "D:", "--json"});
    std::smatch id;
    // The raw string needs the delimiter x because the pattern itself contains a closing
    // parenthesis followed by a quote.
    ASSERT_TRUE(std::regex_search(listing.out, id, std::regex(R"x("musicbrainz_id": "([^"]+)")x"))) << listing.out;

    // The demo disc: PCM, DTS-CD, PCM, at sectors 0, 1501, 2252, lead-out 2479.
    const size_t bounds[] = {0, 1501, 2252, 2479};
    // Both vectors are temporaries that live until the string is built, so the pointer into the
    // first stays valid while it is copied.
    const std::string log(reinterpret_cast<const char*>(read_file(out + "/rip.log").data()),
                          read_file(out + "/rip.log").size());
    EXPECT_TRUE(log.starts_with("cdaconv ")) << log;
    EXPECT_NE(log.find("Drive: D: (" CDA_DEMO_CUE ")"), std::string::npos) << log;
    // Times are minutes, seconds and sectors at 75 to the second: start 1501 is 20 s and 1 sector,
    // length 751 is 10 s and 1 sector.
    EXPECT_NE(log.find("    2  audio    1501       751   00:20.01  00:10.01  yes\n"), std::string::npos) << log;
    EXPECT_NE(log.find("MusicBrainz disc id: " + id[1].str()), std::string::npos) << log;
    EXPECT_NE(log.find("\nWarnings\n  none\n\nResult: 3 tracks, 3 written, 0 failed\nVerdict: 3 tracks not verified\n"
                       "SHA-256 of the log above: "),
              std::string::npos)
        << log;
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE("track " + std::to_string(number));
        const std::string file = out + "/Track0" + std::to_string(number) + ".flac";
        // A track ends where the next one starts; the fourth bound is the lead-out, which gives
        // track 3 its 227 sectors.
        const std::vector<uint8_t> read = demo_track_bytes(bounds[number - 1], bounds[number]);
        const std::string crc = crc32_of(read, folder);
        // Written in sorted order to match flac_comments. The channel mask sorts after all of
        // these, so appending it keeps the order.
        std::vector<std::string> expected = {"CRC32=" + crc, "MUSICBRAINZ_DISCID=" + id[1].str(),
                                             "TRACKNUMBER=" + std::to_string(number), "TRACKTOTAL=3"};
        if (number == 2)  // decoded DTS: its speakers
            expected.push_back("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x0003");
        EXPECT_EQ(flac_comments(file), expected);
        // The MD5 of the samples: the image's bytes for PCM; for the DTS
        // track what libFLAC decodes from the file.
        sound_file decoded;
        ASSERT_TRUE(read_sound_file(file, decoded));
        EXPECT_EQ(flac_md5(file), md5_of(sample_bytes(decoded.samples), folder));
        // Track 2 is left out because its file holds decoded audio, while the image holds the DTS
        // data. Its CRC32 tag is still that of the sectors as read.
        if (number != 2) {
            EXPECT_TRUE(sample_bytes(decoded.samples) == read);
        }
        // A seek point for every 10 s, each at a frame header (its sync code)
        // of the frame that holds that sample; padding left for later tags.
        const flac_listing blocks = flac_list(file);
        const uint64_t total = decoded.samples.size() / size_t(decoded.channels);
        // Divides rounding up. Track 1 has 1501 * 588 = 882,588 frames, which gives 3 points, for
        // 0, 10 and 20 seconds.
        ASSERT_EQ(blocks.points.size(), (total + 440999) / 441000);
        // Seek offsets count from the first frame, so the metadata has to be added up first: a
        // 4-byte header before each block's body.
        uint64_t audio_start = 4;  // "fLaC", then each block's header and body
        for (const auto& [block, length] : blocks.blocks)
            audio_start += 4 + length;
        const std::vector<uint8_t> bytes = read_file(file);
        for (size_t k = 0; k < blocks.points.size(); ++k) {
            const flac_listing::point& p = blocks.points[k];
            // The two checks together place the k-th 10-second mark inside the frame, whose end is
            // exclusive.
            EXPECT_LE(p.sample, k * 441000);
            EXPECT_GT(p.sample + p.samples, k * 441000);
            ASSERT_LT(audio_start + p.offset + 1, bytes.size());
            EXPECT_EQ(bytes[audio_start + p.offset], 0xFF);
            // The mask drops the lowest bit, which tells fixed from variable block size and is not
            // part of the sync code.
            EXPECT_EQ(bytes[audio_start + p.offset + 1] & 0xFE, 0xF8);
        }
        // STREAMINFO comes first in any FLAC stream, so the seek table is looked for at index 1;
        // this check keeps that index valid.
        ASSERT_GE(blocks.blocks.size(), 2u);
        EXPECT_EQ(blocks.blocks[1].first, "SEEKTABLE");
        EXPECT_EQ(blocks.blocks.back().first, "PADDING");
        EXPECT_GE(blocks.blocks.back().second, 4096u);
        // The log names the file and the CRC32 of the sectors as read.
        const std::string entry = "D:\\Track0" + std::to_string(number) + ".cda\n  file:      " + file + "\n";
        const size_t at = log.find(entry);
        ASSERT_NE(at, std::string::npos) << log;
        // Both searches start at this track's entry. Equal positions mean that the first CRC32
        // line after it carries this sum, not that a later track's line does.
        EXPECT_EQ(log.find("  CRC32:     " + crc + "\n  AccurateRip: v1 ", at), log.find("  CRC32:", at)) << log;
    }
}

TEST_F(cdaconv_flac, surround_dts_track_keeps_its_channel_mask)
{
    const std::vector<uint8_t> payload = read_file(CDA_FIXTURE_DIR "/dts_51_le14.bin");
    // Rounds up to whole sectors, so a last partial sector still counts: 2353 bytes would take 2.
    const uint32_t sectors = static_cast<uint32_t>((payload.size() + cd_sector_bytes - 1) / cd_sector_bytes);
    ASSERT_EQ(write_bin_cue(folder + "/51.cue", {bytes_track(sectors, payload)}), "");
    const program_run rip =
        run_program(CDACONV, {"--drive", "D:=" + folder + "/51.cue", "--all", "D:", out, "--format", "flac"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    sound_file decoded;
    ASSERT_TRUE(read_sound_file(out + "/Track01.flac", decoded));
    EXPECT_EQ(decoded.channels, 6);
    // Front left and right, centre, LFE, side left and right.
    const std::vector<std::string> comments = flac_comments(out + "/Track01.flac");
    // The mask is the sum of the speaker bits: 0x000F for the four front and LFE channels, 0x0600
    // for the two side ones.
    EXPECT_NE(std::find(comments.begin(), comments.end(), "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x060F"),
              comments.end());
    EXPECT_EQ(flac_md5(out + "/Track01.flac"), md5_of(sample_bytes(decoded.samples), folder));
}

TEST_F(cdaconv_flac, log_records_a_failed_track_and_is_not_replaced_without_y)
{
    // With this file in the way and no -y, track 2 must fail while tracks 1 and 3 are still
    // written.
    std::ofstream(out + "/Track02.flac") << "kept";
    const program_run rip = run_program(CDACONV, {"--drive", demo, "--all", "D:", out, "--format", "flac"});
    // One failed track is enough for exit code 1, even though the other two were written.
    EXPECT_EQ(rip.exit_code, 1);
    const std::vector<uint8_t> bytes = read_file(out + "/rip.log");
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("D:\\Track02.cda\n  file:      " + out + "/Track02.flac\n  failed:    " + out +
                       "/Track02.flac: output exists"),
              std::string::npos)
        << log;
    // The failure has to show twice, in the track's own entry and again in the list of warnings.
    EXPECT_NE(log.find("\nWarnings\n  " + out + "/Track02.flac: output exists"), std::string::npos) << log;
    EXPECT_NE(log.find("\nResult: 3 tracks, 2 written, 1 failed\nVerdict: 1 track failed, 2 tracks not verified\n"),
              std::string::npos)
        << log;

    // A second run leaves the log of the first alone and rips nothing.
    fs::remove(out + "/Track01.flac");
    // Track 1 was removed first so that its absence afterwards proves the run stopped at the
    // existing log before it wrote any track.
    const program_run again = run_program(CDACONV, {"--drive", demo, "--all", "D:", out, "--format", "flac"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.err.find(out + "/rip.log: output exists"), std::string::npos) << again.err;
    EXPECT_TRUE(read_file(out + "/rip.log") == bytes);
    EXPECT_FALSE(fs::exists(out + "/Track01.flac"));
}

}  // namespace
