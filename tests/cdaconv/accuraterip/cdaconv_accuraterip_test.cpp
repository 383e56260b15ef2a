// Rips checked against AccurateRip response files that the test builds
// from the disc image's own bytes with the published algorithm (and the
// disc ids from their published formulas), never from cdaconv's figures;
// the rip log's SHA-256 line against sha256sum, --verify-log, and the JSON
// report read back by Python's json module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/accuraterip_reference.h"
#include "tests/support/accuraterip_response.h"
#include "tests/support/test_disc.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a three-track disc image, the reference sums of its tracks and its disc ids. The
// helpers below build response files from these and run cdaconv on the image, so expected figures
// come from the reference code and not from the program under test.
class cdaconv_accuraterip : public cdaconv_folders {
protected:
    void SetUp() override
    {
        cdaconv_folders::SetUp();
        // An empty string means success. A fatal failure here keeps the test body from running on
        // a missing image.
        ASSERT_EQ(write_bin_cue(folder + "/disc.cue", noise_tracks(lengths)), "");
        const std::vector<uint8_t> bin = read_file(folder + "/disc.bin");
        uint32_t at = 0;
        for (size_t i = 0; i < lengths.size(); ++i) {
            // Sectors from the start of the image: the tracks start at 0, 611 and 1848.
            starts.push_back(at);
            // The image holds 2352 bytes a sector. The two flags mark the disc's first and last
            // track, at whose outer edges the published algorithm leaves samples out of the sums.
            track_sums.push_back(reference_accuraterip(bin.data() + size_t(at) * 2352, lengths[i] * 2352,
                                                            i == 0, i + 1 == lengths.size()));
            at += lengths[i];
        }
        // After the loop, at is the sector behind the last track, 2195, and serves as the
        // lead-out.
        ids = reference_ids(starts, at);
    }

    // A response of two pressings: the first holds track 1's v1, track 2's
    // v2 and track 3's v1 (confidences 11, 12, 13); the second other sums.
    // `change` alters the sums of that track (1-based) in every pressing.
    std::string response(int change = 0, uint32_t id1_change = 0) const
    {
        std::vector<uint8_t> bytes;
        reference_disc_ids filed = ids;
        // Changes the id in a copy and leaves the sums correct, so that such a file can be refused
        // only for its disc id.
        filed.id1 += id1_change;
        for (int pressing = 0; pressing < 2; ++pressing) {
            std::vector<reference_entry> entries;
            for (size_t i = 0; i < lengths.size(); ++i) {
                uint32_t crc = i == 1 ? track_sums[i].v2 : track_sums[i].v1;
                // One flipped bit is enough for a sum to match nothing. The second pressing is
                // always spoilt; the first only for the track in change, and a change of 0 names
                // no track.
                if (pressing == 1 || static_cast<int>(i) + 1 == change)
                    crc ^= 0x00010000u;
                // The spoilt pressing has the highest confidence, 40, so a result that took its
                // confidence from an entry that does not match would show up.
                entries.push_back({static_cast<uint8_t>(pressing == 0 ? 11 + i : 40), crc});
            }
            reference_chunk(bytes, filed, entries);
        }
        // The name depends on change alone: response() and response(0, 1) write the same path, and
        // the later call replaces the earlier file.
        const std::string path = folder + "/dBAR-" + std::to_string(change) + ".bin";
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before cdaconv opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string disc_id(uint32_t id1_change = 0) const
    {
        // Shifts the id exactly as response() does, so disc_id(1) is the text for the disc that
        // response(0, 1) is filed under.
        reference_disc_ids filed = ids;
        filed.id1 += id1_change;
        return filed.text();
    }

    program_run cdaconv(std::vector<std::string> args) const
    {
        // Puts the image in place of drive D: ahead of the test's own arguments. args is a copy,
        // so the insertion stays local.
        args.insert(args.begin(), {"--drive", "D:=" + folder + "/disc.cue"});
        return run_program(CDACONV, args);
    }

    // Fields of --all --json, read by Python: a line a track, then the result.
    std::string json_fields(const std::string& json) const
    {
        std::ofstream(folder + "/rip.json") << json;
        // Python prints JSON's null as None and its booleans as True and False, which is how the
        // expected texts spell them.
        const program_run run = run_program(
            "python3", {"-c",
                        "import json, sys\n"
                        "r = json.load(open(sys.argv[1]))\n"
                        "for t in r['tracks']:\n"
                        "    a = t['accuraterip']\n"
                        "    print(t['number'], t['status'], a['v1'], a['v2'], a['verdict'], a['confidence'],"
                        " a['version'])\n"
                        "print(r['result']['written'], r['result']['failed'], r['result']['inaccurate'],"
                        " r['offset'], r['mode']['retries'], r['mode']['test'], r['disc']['accuraterip_id'],"
                        " r['drive']['image'])\n",
                        folder + "/rip.json"});
        // Not fatal: if Python rejects the report, the caller gets what was printed so far, and
        // its comparison fails as well.
        EXPECT_EQ(run.exit_code, 0) << run.err << json;
        return run.out;
    }

    // Sectors a track. All three differ, so using one track's length for another reads other
    // bytes.
    const std::vector<uint32_t> lengths = {611, 1237, 347};
    std::vector<uint32_t> starts;
    std::vector<reference_ar_sums> track_sums;
    reference_disc_ids ids;
};

TEST_F(cdaconv_accuraterip, sums_of_the_image_give_accurate)
{
    const program_run rip = cdaconv({"--all", "--json", "--accuraterip", response(), "D:", out});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    EXPECT_NE(rip.err.find("D:\\Track02.cda: AccurateRip: accurate (v2, confidence 12)\n"), std::string::npos)
        << rip.err;
    EXPECT_TRUE(rip.err.ends_with("D: AccurateRip: All tracks accurately ripped\n")) << rip.err;
    std::string expected;
    // Track 1 ends in "accurate 11 1" and track 2 in "accurate 12 2", because response() files v2
    // for the second track and v1 for the others.
    for (size_t i = 0; i < lengths.size(); ++i)
        expected += std::to_string(i + 1) + " written " + sum_hex(track_sums[i].v1) + " " + sum_hex(track_sums[i].v2) +
                    " accurate " + std::to_string(11 + i) + (i == 1 ? " 2\n" : " 1\n");
    // The result line: 3 written, 0 failed, 0 inaccurate, offset 0, 10 retries, no test pass, then
    // the disc id and whether the drive is an image.
    expected += "3 0 0 0 10 False " + disc_id() + " True\n";
    EXPECT_EQ(json_fields(rip.out), expected);
    const std::string log = read_text(out + "/rip.log");
    EXPECT_NE(log.find("  AccurateRip: v1 " + sum_hex(track_sums[0].v1) + ", v2 " + sum_hex(track_sums[0].v2) +
                       "\n  verdict:   accurate (v1, confidence 11)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\nVerdict: All tracks accurately ripped\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nRead offset: 0 (a disc image holds what the drive gave)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  drive: disc image " + folder + "/disc.cue\n"), std::string::npos) << log;
}

TEST_F(cdaconv_accuraterip, changed_sums_give_inaccurate_and_exit_3_with_the_files_kept)
{
    const program_run rip = cdaconv({"--all", "--json", "--accuraterip", response(2), "D:", out});
    EXPECT_EQ(rip.exit_code, 3) << rip.err;
    EXPECT_EQ(folder_entries(out),
              (std::vector<std::string>{"Track01.wav", "Track02.wav", "Track03.wav", "disc.cue", "rip.log"}));
    EXPECT_NE(rip.err.find("D:\\Track02.cda: AccurateRip: inaccurate\n"), std::string::npos) << rip.err;
    EXPECT_TRUE(rip.err.ends_with("D: AccurateRip: 1 track inaccurate\n")) << rip.err;
    const std::string fields = json_fields(rip.out);
    // The track still counts as written and reports its own sums. Only confidence and version are
    // null, since no entry matched.
    EXPECT_NE(fields.find("2 written " + sum_hex(track_sums[1].v1) + " " + sum_hex(track_sums[1].v2) +
                          " inaccurate None None\n"),
              std::string::npos)
        << fields;
    // An inaccurate track is counted apart from failed ones: 3 written, 0 failed, 1 inaccurate.
    EXPECT_TRUE(fields.ends_with("\n3 0 1 0 10 False " + disc_id() + " True\n")) << fields;
    const std::string log = read_text(out + "/rip.log");
    EXPECT_NE(log.find("\nVerdict: 1 track inaccurate\nInaccurate: track 2\n"), std::string::npos) << log;

    // One track alike: written, exit 3 for the inaccurate one, 0 for another.
    const program_run one = cdaconv({"--accuraterip", response(2), "D:\\Track02.cda", out + "/two.wav"});
    EXPECT_EQ(one.exit_code, 3) << one.err;
    EXPECT_TRUE(fs::exists(out + "/two.wav"));
    // The same response file, but the spoilt track is not the one ripped, so it must not affect
    // the exit code.
    const program_run other = cdaconv({"--accuraterip", response(2), "D:\\Track03.cda", out + "/three.wav"});
    EXPECT_EQ(other.exit_code, 0) << other.err;
    EXPECT_NE(other.err.find("D:\\Track03.cda: AccurateRip: accurate (v1, confidence 13)\n"), std::string::npos)
        << other.err;
}

TEST_F(cdaconv_accuraterip, a_file_for_another_disc_is_refused_before_reading)
{
    const std::string file = response(0, 1);
    const std::string line = "cdaconv: " + file + ": the AccurateRip file is for disc " + disc_id(1) +
                             ", not this disc (" + disc_id() + ")\n";
    const program_run rip = cdaconv({"--all", "--accuraterip", file, "D:", out + "/rip"});
    EXPECT_EQ(rip.exit_code, 1);
    EXPECT_EQ(rip.err, line);
    // The refusal has to come before the output folder is made, so not even an empty one may be
    // left.
    EXPECT_FALSE(fs::exists(out + "/rip"));
    const program_run one = cdaconv({"--accuraterip", file, "D:\\Track01.cda", out + "/one.wav"});
    EXPECT_EQ(one.exit_code, 1);
    EXPECT_EQ(one.err, line);
    EXPECT_FALSE(fs::exists(out + "/one.wav"));
}

TEST_F(cdaconv_accuraterip, a_file_that_is_no_response_is_one_line)
{
    const std::string good = response();
    const std::vector<uint8_t> bytes = read_file(good);
    const struct {
        const char* name;
        std::string content;
        const char* problem;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"cut", std::string(bytes.begin(), bytes.end() - 5), "a chunk of 3 tracks does not fit (byte 40)"},
        {"page", "<html><body>Not found</body></html>\n", "a chunk of 60 tracks does not fit (byte 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder + "/" + c.name + ".bin";
        std::ofstream(file, std::ios::binary) << c.content;
        const program_run rip = cdaconv({"--all", "--accuraterip", file, "D:", out + "/rip"});
        EXPECT_EQ(rip.exit_code, 1);
        EXPECT_TRUE(rip.err.starts_with("cdaconv: " + file + ": not an AccurateRip file: " + c.problem)) << rip.err;
        EXPECT_EQ(std::count(rip.err.begin(), rip.err.end(), '\n'), 1) << rip.err;
        EXPECT_FALSE(fs::exists(out + "/rip"));
    }
    const program_run missing = cdaconv({"--all", "--accuraterip", folder + "/none.bin", "D:", out + "/rip"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              "cdaconv: " + folder + "/none.bin: cannot read the AccurateRip file: No such file or directory\n");
}

TEST_F(cdaconv_accuraterip, the_log_ends_with_its_sha256_and_verify_log_catches_one_changed_byte)
{
    // Without a response file nothing can be verified, and that alone is no failure: the exit code
    // stays 0.
    const program_run rip = cdaconv({"-q", "--all", "D:", out});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    const std::string log = read_text(out + "/rip.log");
    EXPECT_NE(log.find("\nVerdict: 3 tracks not verified\n"), std::string::npos) << log;
    // Starting at size - 2 passes over the log's final line end, so the search finds the one
    // before it, and last is where the SHA-256 line begins.
    const size_t last = log.rfind('\n', log.size() - 2) + 1;
    std::ofstream(folder + "/above", std::ios::binary) << log.substr(0, last);
    const program_run sha = run_program("sha256sum", {folder + "/above"});
    ASSERT_EQ(sha.exit_code, 0) << sha.err;
    // sha256sum prints 64 hex digits and then the file name, which is cut off here.
    EXPECT_EQ(log.substr(last), "SHA-256 of the log above: " + sha.out.substr(0, 64) + "\n");

    const program_run intact = run_program(CDACONV, {"--verify-log", out + "/rip.log"});
    EXPECT_EQ(intact.exit_code, 0) << intact.err;
    EXPECT_EQ(intact.out, "log intact\n");
    // One byte of a checksum, a line end taken away, a digit of the SHA-256.
    const size_t crc = log.find("  CRC32:     ") + 13;
    // The second position is the line end before the heading, which the branch below erases. The
    // label of the SHA-256 line takes 26 characters, so last + 30 is the fifth digit of the hash.
    for (const size_t at : {crc, log.find("\nTracks\n"), last + 30}) {
        std::string changed = log;
        if (changed[at] == '\n')
            changed.erase(at, 1);
        else
            changed[at] = changed[at] == '0' ? '1' : '0';
        // Written from a fresh copy of the log each time, so every pass tests one change alone.
        std::ofstream(folder + "/changed.log", std::ios::binary) << changed;
        const program_run verify = run_program(CDACONV, {"--verify-log", folder + "/changed.log"});
        EXPECT_EQ(verify.exit_code, 1) << at;
        EXPECT_EQ(verify.out, "log was changed\n") << at;
    }
}

}  // namespace
