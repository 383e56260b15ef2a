// cdaconv's checksums and disc identifiers against references computed here
// from the published algorithms and against Python's zlib and hashlib.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/accuraterip_reference.h"
#include "tests/support/test_disc.h"

namespace fs = std::filesystem;

namespace {

// Python's answer to `script` run with `args`, its output trimmed.
std::string python(const std::string& script, const std::vector<std::string>& args = {})
{
    // With -c the script sees the first of `args` as sys.argv[1].
    std::vector<std::string> all{"-c", script};
    all.insert(all.end(), args.begin(), args.end());
    const program_run run = run_program("python3", all);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string out = run.out;
    // Strips line ends of either style, so the result can be compared directly.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Computes the CRC with Python's zlib, independently of the program under test, as eight
// upper-case hex digits. The bytes go through a file, which each call overwrites.
std::string zlib_crc32(const std::vector<uint8_t>& bytes, const std::string& folder)
{
    const std::string path = folder + "/crc-input";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return python("import sys, zlib; print('%08X' % zlib.crc32(open(sys.argv[1], 'rb').read()))", {path});
}

// The string value of `key` in a flat JSON text.
std::string json_string(const std::string& json, const std::string& key)
{
    // Finds quoted values only, not numbers or booleans. A missing key yields a text such as "(no
    // crc32)", which makes the caller's comparison fail with a readable reason. The key goes into
    // the pattern unescaped, so it must not hold regex characters.
    std::smatch m;
    const std::regex pattern("\"" + key + "\": \"([^\"]*)\"");
    return std::regex_search(json, m, pattern) ? m[1].str() : "(no " + key + ")";
}

// Writes a disc of five tracks for each test and keeps where its tracks start, so that references
// can be computed from the image itself.
class cdaconv_checksums : public cdaconv_folders {
protected:
    void SetUp() override
    {
        // Must come first, as the image below is written into the folder set up by the base class.
        cdaconv_folders::SetUp();
        // Odd lengths; the second track is shorter than the five sectors
        // the edge tracks leave out.
        uint32_t first = 0;
        // A running sum gives the starts 0, 611, 614, 1851 and 1853, and the lead-out at sector
        // 2200. The numbers expected by the listing test depend on these.
        for (uint32_t sectors : lengths) {
            starts.push_back(first);
            first += sectors;
        }
        lead_out = first;
        ASSERT_EQ(write_bin_cue(folder + "/odd.cue", noise_tracks(lengths)), "");
        drive = "D:=" + folder + "/odd.cue";
    }

    // Counts tracks from 0, so index 2 is Track03. It seeks to the track and reads no more than
    // its sectors.
    std::vector<uint8_t> track_bytes(size_t index) const
    {
        std::ifstream in(folder + "/odd.bin", std::ios::binary);
        std::vector<uint8_t> bytes(lengths[index] * cd_sector_bytes);
        in.seekg(static_cast<std::streamoff>(starts[index] * cd_sector_bytes));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    // Puts the drive in front of the arguments, so the tests name just what they are about.
    program_run cdaconv(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--drive", drive});
        return run_program(CDACONV, args);
    }

    const std::vector<uint32_t> lengths = {611, 3, 1237, 2, 347};
    std::vector<uint32_t> starts;
    uint32_t lead_out = 0;
    std::string drive;
};

TEST_F(cdaconv_checksums, track_checksums_match_the_references)
{
    const program_run rip = cdaconv({"--all", "D:", out});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    // The tracks of 3 and 2 sectors are ripped with the others, but their sums are not compared.
    for (const size_t index : {size_t{0}, size_t{2}, size_t{4}}) {
        const int number = static_cast<int>(index) + 1;
        SCOPED_TRACE("track " + std::to_string(number));
        const std::vector<uint8_t> bytes = track_bytes(index);
        const std::string crc = zlib_crc32(bytes, folder);
        // The flags mark the disc's first and last track, whose outer edges AccurateRip leaves out
        // of its sums.
        const reference_ar_sums ar = reference_accuraterip(bytes, index == 0, index + 1 == lengths.size());
        const std::string expected =
            "CRC32 " + crc + ", AccurateRip v1 " + sum_hex(ar.v1) + " v2 " + sum_hex(ar.v2) + "\n";
        // The summary line of the rip and --info's JSON give the same.
        const std::string track = "D:\\Track0" + std::to_string(number) + ".cda";
        const size_t line = rip.err.find(track + " -> ");
        ASSERT_NE(line, std::string::npos) << rip.err;
        // Takes the line with its line end, which `expected` also has, so nothing may follow the
        // sums.
        const std::string summary = rip.err.substr(line, rip.err.find('\n', line) + 1 - line);
        EXPECT_TRUE(summary.ends_with(expected)) << summary << "expected " << expected;
        // Reads the track a second time, on its own, so the sums must not depend on ripping the
        // whole disc.
        const program_run info = cdaconv({"--info", "--json", track});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        EXPECT_EQ(json_string(info.out, "crc32"), crc);
        EXPECT_EQ(json_string(info.out, "accuraterip_v1"), sum_hex(ar.v1));
        EXPECT_EQ(json_string(info.out, "accuraterip_v2"), sum_hex(ar.v2));
    }
}

TEST_F(cdaconv_checksums, cut_gives_the_crc32_of_its_samples_only)
{
    const std::string wav = out + "/cut.wav";
    const program_run run = cdaconv({"-ss", "0:01.5", "-t", "2", "D:\\Track03.cda", wav});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<uint8_t> bytes = track_bytes(2);
    // The cut starts at 1.5 * 44,100 = 66,150 frames and lasts 2 * 44,100 = 88,200, each frame
    // being 4 bytes.
    const std::vector<uint8_t> cut(bytes.begin() + 66150 * 4, bytes.begin() + (66150 + 88200) * 4);
    EXPECT_TRUE(run.err.ends_with(", CRC32 " + zlib_crc32(cut, folder) + " of the samples written\n")) << run.err;
    // AccurateRip sums are defined over whole tracks, so a cut must not report any.
    EXPECT_EQ(run.err.find("AccurateRip"), std::string::npos) << run.err;
}

TEST_F(cdaconv_checksums, disc_ids_match_their_published_formulas)
{
    const program_run run = cdaconv({"--info", "D:", "--json"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Goes through Python's parser first, because json_string would also find values in a text
    // that is not valid JSON.
    std::ofstream(folder + "/disc.json") << run.out;
    const program_run parsed = run_program("python3", {"-m", "json.tool", folder + "/disc.json"});
    EXPECT_EQ(parsed.exit_code, 0) << parsed.err << run.out;

    // freedb: digit sums of the tracks' start seconds (lead-in counted),
    // the disc's length in seconds, the number of tracks.
    const auto digits = [](uint32_t n) {
        uint32_t sum = 0;
        for (; n > 0; n /= 10)
            sum += n % 10;
        return sum;
    };
    // For this disc the start seconds are 2, 10, 10, 26 and 26, with digit sums 2 + 1 + 1 + 8 + 8
    // = 20.
    uint32_t n = 0, id1 = 0, id2 = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        n += digits((starts[i] + 150) / 75);
        id1 += starts[i];
        // A track starting at sector 0 counts as 1 here, so the first track adds 1 and not 0.
        id2 += std::max(starts[i], 1u) * static_cast<uint32_t>(i + 1);
    }
    id1 += lead_out;
    id2 += lead_out * static_cast<uint32_t>(starts.size() + 1);
    // Both times are cut to whole seconds before the subtraction: 31 - 2 = 29. With n = 20 and 5
    // tracks the id becomes 14001d05.
    const uint32_t seconds = (lead_out + 150) / 75 - (starts[0] + 150) / 75;
    const uint32_t freedb = (n % 255) << 24 | seconds << 8 | static_cast<uint32_t>(starts.size());
    char freedb_text[9], accuraterip[40];
    std::snprintf(freedb_text, sizeof freedb_text, "%08x", freedb);
    std::snprintf(accuraterip, sizeof accuraterip, "%03zu-%08x-%08x-%08x", starts.size(), id1, id2, freedb);
    EXPECT_EQ(json_string(run.out, "freedb_id"), freedb_text);
    EXPECT_EQ(json_string(run.out, "accuraterip_id"), accuraterip);

    // MusicBrainz: SHA-1 of the first and last track numbers (two hex digits
    // each) and 100 offsets (eight each: the lead-out, then the tracks,
    // lead-in counted, zeros after the last), in base64 with "._-".
    std::vector<std::string> args{"1", std::to_string(starts.size()), std::to_string(lead_out + 150)};
    for (uint32_t start : starts)
        args.push_back(std::to_string(start + 150));
    const std::string musicbrainz = python(
        "import base64, hashlib, sys\n"
        "v = [int(a) for a in sys.argv[1:]]\n"
        "offsets = v[2:] + [0] * (100 - len(v[2:]))\n"
        "text = '%02X%02X' % (v[0], v[1]) + ''.join('%08X' % o for o in offsets)\n"
        "digest = base64.b64encode(hashlib.sha1(text.encode()).digest()).decode()\n"
        "print(digest.replace('+', '.').replace('/', '_').replace('=', '-'))\n",
        args);
    EXPECT_EQ(json_string(run.out, "musicbrainz_id"), musicbrainz);
    // SHA-1 gives 20 bytes, which base64 turns into 28 characters including the padding.
    EXPECT_EQ(musicbrainz.size(), 28u);
}

TEST_F(cdaconv_checksums, disc_listing_names_tracks_lengths_and_dts)
{
    const program_run text = cdaconv({"--info", "D:"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // 611 sectors: 8 s and 11 frames; track 3 starts at sector 614, 8 s 14 frames.
    EXPECT_NE(text.out.find("    1  audio       0       611   00:00.00  00:08.11  no\n"), std::string::npos)
        << text.out;
    // 1237 sectors are 16 * 75 + 37, hence 00:16.37; the lead-out at 2200 is 29 * 75 + 25. The
    // column spacing is part of what is compared.
    EXPECT_NE(text.out.find("    3  audio     614      1237   00:08.14  00:16.37  no\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("lead-out        2200             00:29.25\n"), std::string::npos) << text.out;
}

// Random bytes, a generator seeded by the track and the sector, so that no
// pattern of the bytes can hide a fault of the sums.
disc_image_track random_track(uint32_t sectors, uint64_t seed)
{
    // The seed is captured by value because the generator is called after this function has
    // returned.
    return {sectors, [seed](uint32_t index, uint8_t* sector) {
                // The state depends on nothing but the seed and the sector's index, so a sector
                // has the same bytes in whatever order sectors are asked for.
                uint64_t state = seed * 0x9E3779B97F4A7C15u + index + 1;
                // A sector's 2,352 bytes are 294 steps of 8, so the last write ends exactly at its
                // end.
                for (size_t at = 0; at < cd_sector_bytes; at += 8) {
                    state += 0x9E3779B97F4A7C15u;
                    uint64_t z = state;
                    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
                    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
                    z ^= z >> 31;
                    std::memcpy(sector + at, &z, 8);
                }
            }};
}

// A long disc of random bytes: sums carried over many blocks of the rip,
// frames split across them, positions far past 2^16, tracks that start and
// end at odd places in the image.
using cdaconv_long_disc = cdaconv_folders;

TEST_F(cdaconv_long_disc, random_bytes_sum_as_the_references_give)
{
    // The first track alone has 24,011 * 588 = 14,118,468 sample frames.
    const std::vector<uint32_t> lengths = {24011, 7, 31337, 1999};
    std::vector<disc_image_track> tracks;
    for (size_t t = 0; t < lengths.size(); ++t)
        tracks.push_back(random_track(lengths[t], t + 1));
    ASSERT_EQ(write_bin_cue(folder + "/long.cue", tracks), "");
    const program_run rip = run_program(CDACONV, {"--drive", "D:=" + folder + "/long.cue", "--all", "D:", out});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    // Opened once and read straight through, one track after the other. Each track must therefore
    // be read even if it is not compared, or the later ones would get the wrong bytes.
    std::ifstream bin(folder + "/long.bin", std::ios::binary);
    for (size_t t = 0; t < lengths.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t + 1));
        std::vector<uint8_t> bytes(size_t(lengths[t]) * cd_sector_bytes);
        bin.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(bin) << "the image is shorter than its tracks";
        // Skips track 2 with its 7 sectors, but after the read above, so that the stream stands at
        // track 3.
        if (lengths[t] < 10)
            continue;  // shorter than the edges the first and last tracks leave out
        const reference_ar_sums ar = reference_accuraterip(bytes, t == 0, t + 1 == lengths.size());
        const std::string expected =
            "CRC32 " + zlib_crc32(bytes, folder) + ", AccurateRip v1 " + sum_hex(ar.v1) + " v2 " + sum_hex(ar.v2) +
            "\n";
        const size_t line = rip.err.find("D:\\Track0" + std::to_string(t + 1) + ".cda -> ");
        ASSERT_NE(line, std::string::npos) << rip.err;
        const std::string summary = rip.err.substr(line, rip.err.find('\n', line) + 1 - line);
        EXPECT_TRUE(summary.ends_with(expected)) << summary << "expected " << expected;
    }
}

TEST(cdaconv_demo_checksums, dts_track_is_summed_as_read_and_listed_as_dts)
{
    // This test has no fixture, so it makes its own folder.
    const std::string folder = fresh_folder("demo-checksums");
    const std::string drive = std::string("D:=") + CDA_DEMO_CUE;
    const program_run info = run_program(CDACONV, {"--drive", drive, "--info", "--json", "D:\\Track02.cda"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("\"dts\": true"), std::string::npos) << info.out;
    // One JSON object; the path's backslash escaped.
    std::ofstream(folder + "/track.json") << info.out;
    // The parser must turn the escaped path back into one with a single backslash.
    const program_run parsed = run_program(
        "python3", {"-c", "import json, sys; print(json.load(open(sys.argv[1]))['track'])", folder + "/track.json"});
    EXPECT_EQ(parsed.out, "D:\\Track02.cda\n") << parsed.err << info.out;
    // Track 2 of the demo disc: sectors 1501 to 2251, the DTS stream as read.
    const std::vector<uint8_t> bin = read_file(fs::path(CDA_DEMO_CUE).replace_extension(".bin").string());
    // The end is exclusive, so 2252 includes sector 2251 and gives 751 sectors.
    const std::vector<uint8_t> bytes(bin.begin() + 1501 * cd_sector_bytes, bin.begin() + 2252 * cd_sector_bytes);
    // Track 2 is neither the first nor the last of the disc's three, so no edge is left out.
    const reference_ar_sums ar = reference_accuraterip(bytes, false, false);
    // The sums cover the bytes as they lie on the disc, not the samples decoded from them.
    EXPECT_EQ(json_string(info.out, "crc32"), zlib_crc32(bytes, folder));
    EXPECT_EQ(json_string(info.out, "accuraterip_v1"), sum_hex(ar.v1));
    EXPECT_EQ(json_string(info.out, "accuraterip_v2"), sum_hex(ar.v2));
    const program_run listing = run_program(CDACONV, {"--drive", drive, "--info", "D:", "--json"});
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    EXPECT_NE(listing.out.find("\"number\": 2, \"type\": \"audio\", \"start\": 1501"), std::string::npos);
    // [^}]* can't cross the end of an object, so the flag found belongs to the track with this
    // number.
    EXPECT_EQ(std::regex_search(listing.out, std::regex(R"("number": 2, [^}]*"dts": true)")), true) << listing.out;
    EXPECT_EQ(std::regex_search(listing.out, std::regex(R"("number": 1, [^}]*"dts": false)")), true) << listing.out;
}

}  // namespace
