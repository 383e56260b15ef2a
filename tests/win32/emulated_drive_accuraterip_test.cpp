// A rip of the emulated drive checked against AccurateRip responses built
// here from the image's own bytes; the Windows rip log (CRLF lines, the
// drive named from its inquiry data or said to give none) and its SHA-256
// line through --verify-log.
#include "tests/win32/emulated_cd_drive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cd_geometry.h"
#include "platform/win32/windows_api.h"
#include "tests/support/accuraterip_reference.h"
#include "tests/support/accuraterip_response.h"

namespace {

// Binary mode keeps each carriage return, which the searches for "\r\n" and "\n\n" in the log
// depend on. A file that cannot be opened reads as an empty string, so a missing log shows up as a
// failed search.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the next cdaconv run opens it.
void write_all(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// insert() has to run first and only once: it appends to `sums` and sets `ids`, and response()
// builds its file from both.
struct emulated_rip {
    emulated_disc disc{"accuraterip", {900, 1234, 377}};
    std::vector<reference_ar_sums> sums;
    reference_disc_ids ids;

    std::string insert()
    {
        if (std::string problem = emulated_drive_insert(disc); !problem.empty())
            return problem;
        const std::string bin = read_all(emulated_disc_bin(disc));
        std::vector<uint32_t> starts;
        // Start sector of the current track, counted from the start of the image: 0, 900 and 2134
        // for this disc. After the loop it is 2511, the disc's total, which reference_ids takes as
        // the end.
        uint32_t at = 0;
        for (size_t i = 0; i < disc.track_sectors.size(); ++i) {
            starts.push_back(at);
            const uint32_t sectors = disc.track_sectors[i];
            // Keeps the pointer handed to the checksum below inside the image.
            if (bin.size() < (size_t(at) + sectors) * cd_sector_bytes)
                return "the image is shorter than its tracks";
            // The two flags are true for the first and the last track only, because AccurateRip
            // leaves samples out at the outer ends of a disc.
            sums.push_back(reference_accuraterip(reinterpret_cast<const uint8_t*>(bin.data()) +
                                                          size_t(at) * cd_sector_bytes,
                                                      size_t(sectors) * cd_sector_bytes, i == 0,
                                                      i + 1 == disc.track_sectors.size()));
            at += sectors;
        }
        ids = reference_ids(starts, at);
        return {};
    }

    // A response holding the v2 sums, that of track `changed` (1-based) altered.
    std::string response(int changed) const
    {
        std::vector<reference_entry> entries;
        // `changed` 0 matches no track and leaves the sums right; 3 flips the lowest bit of track
        // 3's sum alone. The 5 is the confidence that the accurate rip reports.
        for (size_t i = 0; i < sums.size(); ++i)
            entries.push_back({5, sums[i].v2 ^ (static_cast<int>(i) + 1 == changed ? 1u : 0u)});
        std::vector<uint8_t> bytes;
        reference_chunk(bytes, ids, entries);
        const std::string path = emulated_drive_folder() + "\\dBAR-" + std::to_string(changed) + ".bin";
        write_all(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
};

// Results are ignored, so this serves both to clear leftovers before a rip and to tidy up after
// one. RemoveDirectoryA removes only an empty folder, hence the files go first.
void remove_rip(const std::string& folder)
{
    for (const std::string& name : files_in(folder + "\\"))
        DeleteFileA((folder + "\\" + name).c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

TEST(emulated_drive_accuraterip, image_sums_give_accurate_and_changed_ones_exit_3)
{
    emulated_rip rip;
    ASSERT_EQ(rip.insert(), "");
    const std::string folder = emulated_drive_folder() + "\\ar";
    remove_rip(folder);
    const cdaconv_result accurate = run_cdaconv({"-y", "--all", "--accuraterip", rip.response(0), "D:", folder});
    EXPECT_EQ(accurate.exit_code, 0) << accurate.output;
    EXPECT_NE(accurate.output.find("D:\\Track02.cda: AccurateRip: accurate (v2, confidence 5)"), std::string::npos)
        << accurate.output;
    EXPECT_NE(accurate.output.find("D: AccurateRip: All tracks accurately ripped"), std::string::npos)
        << accurate.output;
    const std::string log = read_all(folder + "\\rip.log");
    EXPECT_NE(log.find("\r\nVerdict: All tracks accurately ripped\r\n"), std::string::npos) << log;
    // A blank line in CRLF text is "\r\n\r\n", so two line feeds side by side betray a bare one.
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << "a line ended without its carriage return\n" << log;
    // The emulated drive may or may not answer the storage query; the log
    // says either way.
    const size_t drive = log.find("\r\n  drive: ");
    ASSERT_NE(drive, std::string::npos) << log;
    EXPECT_NE(log.find("\r\nRead offset: not set (0 applied)\r\n"), std::string::npos) << log;

    const cdaconv_result intact = run_cdaconv({"--verify-log", folder + "\\rip.log"});
    EXPECT_EQ(intact.exit_code, 0) << intact.output;
    EXPECT_EQ(intact.output, "log intact\r\n");
    std::string changed = log;
    // The label is 11 characters long with its spaces, so this hits the first digit of the
    // checksum. Flipping its lowest bit turns "0" into "1", for example, and keeps the log's
    // length.
    changed[log.find("CRC32:     ") + 11] ^= 1;
    write_all(folder + "\\changed.log", changed);
    const cdaconv_result caught = run_cdaconv({"--verify-log", folder + "\\changed.log"});
    EXPECT_EQ(caught.exit_code, 1) << caught.output;
    EXPECT_EQ(caught.output, "log was changed\r\n");
    DeleteFileA((folder + "\\changed.log").c_str());
    remove_rip(folder);

    // The folder was emptied above, so the track and the log checked below come from this run. A
    // mismatch changes the exit code but the ripped files stay.
    const cdaconv_result inaccurate = run_cdaconv({"-y", "--all", "--accuraterip", rip.response(3), "D:", folder});
    EXPECT_EQ(inaccurate.exit_code, 3) << inaccurate.output;
    EXPECT_TRUE(file_exists(folder + "\\Track03.wav"));
    EXPECT_NE(read_all(folder + "\\rip.log").find("\r\nInaccurate: track 3\r\n"), std::string::npos);
    remove_rip(folder);
}

TEST(emulated_drive_accuraterip, a_file_for_another_disc_is_refused_before_reading)
{
    emulated_rip rip;
    ASSERT_EQ(rip.insert(), "");
    // response() writes `ids` into the file, so this makes it one for another disc while its sums
    // still fit.
    rip.ids.id2 += 1;
    const std::string file = rip.response(0);
    const std::string folder = emulated_drive_folder() + "\\other";
    const cdaconv_result run = run_cdaconv({"--all", "--accuraterip", file, "D:", folder});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    // Put back before the check below, since the message must name the disc that is in the drive.
    rip.ids.id2 -= 1;
    EXPECT_NE(run.output.find("the AccurateRip file is for disc "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("not this disc (" + rip.ids.text() + ")"), std::string::npos) << run.output;
    EXPECT_FALSE(file_exists(folder + "\\Track01.wav"));
}
