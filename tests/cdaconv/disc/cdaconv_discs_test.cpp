// cdaconv on the discs a user meets: mixed-mode and Enhanced CDs, discs
// numbered from track 3, tracks that cannot be read, images shorter than
// their cue sheets. Every track is either converted to the image's bytes or
// refused with one line that names the cause.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <fstream>

#include "platform/cd_geometry.h"
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/sector_content.h"
#include "tools/disc_image/disc_image.h"

namespace fs = std::filesystem;

namespace {


struct disc_track {
    uint32_t sectors;
    bool data = false;
};

// A disc image whose sectors carry their marks.
struct disc {
    std::string cue, bin;
    std::vector<uint32_t> starts;  // first sector of each track

    std::string drive() const { return "D:=" + cue; }
    std::vector<uint8_t> track_bytes(size_t index, uint32_t sectors) const
    {
        const std::vector<uint8_t> all = read_file(bin);
        const auto first = static_cast<std::ptrdiff_t>(starts.at(index) * cd_sector_bytes);
        return {all.begin() + first, all.begin() + first + static_cast<std::ptrdiff_t>(sectors * cd_sector_bytes)};
    }
};

disc write_disc(const std::string& folder, const std::vector<disc_track>& layout, int first_track = 1)
{
    disc d{folder + "/disc.cue", folder + "/disc.bin", {}};
    std::vector<disc_image_track> tracks;
    uint32_t at = 0;
    for (const disc_track& t : layout) {
        tracks.push_back({t.sectors, [at](uint32_t i, uint8_t* s) { fill_marked_sector(at + i, s); }, t.data});
        d.starts.push_back(at);
        at += t.sectors;
    }
    EXPECT_EQ(write_bin_cue(d.cue, tracks, first_track), "");
    return d;
}

program_run cdaconv(const std::vector<std::string>& args)
{
    return run_program(CDACONV, args);
}

size_t lines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<uint8_t> wav_bytes(const std::string& path)
{
    sound_file back;
    EXPECT_TRUE(read_sound_file(path, back)) << path;
    return sample_bytes(back.samples);
}

// The files of an --all rip: the tracks, the rip's cue sheet (only once
// every track is written) and its log.
std::vector<std::string> with_log(std::vector<std::string> files, bool every_track = true)
{
    if (every_track)
        files.push_back("disc.cue");
    files.push_back("rip.log");
    std::sort(files.begin(), files.end());
    return files;
}

class cdaconv_discs : public cdaconv_folders {};

TEST_F(cdaconv_discs, all_rips_exactly_the_audio_tracks)
{
    const struct {
        const char* name;
        std::vector<disc_track> layout;
        int first_track;
        std::vector<std::string> files;
        std::vector<size_t> audio;  // index in the layout of each file's track
        const char* skipped;        // the line that names the data tracks, or null
    } cases[] = {
        {"mixed mode", {{300, true}, {301}, {77}}, 1, {"Track02.wav", "Track03.wav"}, {1, 2},
         "D: skipping data track 1\n"},
        {"enhanced", {{301}, {302}, {77}, {400, true}}, 1, {"Track01.wav", "Track02.wav", "Track03.wav"},
         {0, 1, 2}, "D: skipping data track 4\n"},
        {"from track 3", {{301}, {77}}, 3, {"Track03.wav", "Track04.wav"}, {0, 1}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const disc d = write_disc(fresh_folder(folder + "-" + c.name), c.layout, c.first_track);
        const std::string target = out + "/" + c.name;
        const program_run run = cdaconv({"--all", "--drive", d.drive(), "D:", target});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(folder_entries(target), with_log(c.files));
        for (size_t i = 0; i < c.files.size(); ++i)
            EXPECT_TRUE(wav_bytes(target + "/" + c.files[i]) ==
                        d.track_bytes(c.audio[i], c.layout[c.audio[i]].sectors))
                << c.files[i];
        EXPECT_EQ(run.err.find(c.skipped != nullptr ? c.skipped : "skipping") != std::string::npos,
                  c.skipped != nullptr)
            << run.err;
        // The log names the skipped data tracks among its warnings.
        const std::vector<uint8_t> log_bytes = read_file(target + "/rip.log");
        const std::string log(log_bytes.begin(), log_bytes.end());
        if (c.skipped != nullptr) {
            const std::string skipped = c.skipped;  // "D: skipping data track N\n"
            EXPECT_NE(log.find("\nWarnings\n  data track " + skipped.substr(23, skipped.size() - 24) + " skipped\n"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_NE(log.find("\nWarnings\n  none\n"), std::string::npos) << log;
        }
        // A line a track, the summary, and the data tracks' line.
        EXPECT_EQ(lines(run.err), c.files.size() + 1 + (c.skipped != nullptr ? 1 : 0)) << run.err;
        EXPECT_NE(run.err.find("D: " + std::to_string(c.files.size()) + " audio tracks: " +
                               std::to_string(c.files.size()) + " written to " + target + ", 0 failed"),
                  std::string::npos)
            << run.err;
    }
}

// A BIN file that ends 500 sectors into track 2 of three.
disc write_short_disc(const std::string& folder)
{
    const disc d = write_disc(folder, {{301}, {1000}, {77}});
    fs::resize_file(d.bin, (301 + 500) * cd_sector_bytes + 1000);
    return d;
}

// A disc whose track 2 has no sectors: its start is track 3's.
disc write_disc_with_empty_track(const std::string& folder)
{
    disc d = write_disc(folder, {{301}, {300}});
    std::ofstream(d.cue) << "FILE \"disc.bin\" BINARY\n"
                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    INDEX 01 00:04:01\n"
                            "  TRACK 03 AUDIO\n    INDEX 01 00:04:01\n";
    d.starts = {0, 301, 301};
    return d;
}

TEST_F(cdaconv_discs, refusals_name_their_cause)
{
    const disc mixed = write_disc(fresh_folder(folder + "-mixed"), {{300, true}, {301}});
    const disc late = write_disc(fresh_folder(folder + "-late"), {{301}, {77}}, 3);
    const disc short_bin = write_short_disc(fresh_folder(folder + "-short"));
    const disc empty_track = write_disc_with_empty_track(fresh_folder(folder + "-empty"));
    std::ofstream(folder + "/notes.cue") << "no cue sheet\n";
    const struct {
        const char* name;
        std::string drive;
        const char* track;
        std::string message;
        std::vector<std::string> options = {};
    } cases[] = {
        {"no image file", "D:=" + folder + "/missing.cue", "D:\\Track01.cda",
         "no such file: " + folder + "/missing.cue (CDA_DRIVE_D)"},
        {"data track", mixed.drive(), "D:\\Track01.cda", "track 1 is a data track, not audio"},
        {"no such track", late.drive(), "D:\\Track01.cda", "no track 1 on the disc in drive D: (it has tracks 3-4)"},
        {"beyond the last", mixed.drive(), "D:\\Track03.cda", "no track 3 on the disc in drive D: (it has tracks 1-2)"},
        {"image ends inside", short_bin.drive(), "D:\\Track02.cda",
         "the disc image ends inside this track, at 0:00:06.68"},
        {"image ends before", short_bin.drive(), "D:\\Track03.cda", "the disc image ends before track 3"},
        {"no sectors", empty_track.drive(), "D:\\Track02.cda", "the table of contents gives track 2 no sectors"},
        {"-ss past the end", mixed.drive(), "D:\\Track02.cda", "-ss 0:00:04.02 is past the end of the track",
         {"-ss", "4.02"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--drive", c.drive, c.track, out + "/x.wav"});
        const program_run run = cdaconv(args);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err.rfind(std::string("cdaconv: ") + c.track + ": " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(lines(run.err), 1u) << run.err;
        EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
    }
    // A file that is no disc image: the line names it and what the backend says of it.
    const program_run notes = cdaconv({"--drive", "D:=" + folder + "/notes.cue", "D:\\Track01.cda", out + "/x.wav"});
    EXPECT_EQ(notes.exit_code, 1);
    EXPECT_EQ(notes.err.rfind("cdaconv: D:\\Track01.cda: ", 0), 0u) << notes.err;
    EXPECT_NE(notes.err.find(folder + "/notes.cue"), std::string::npos) << notes.err;
    EXPECT_EQ(notes.err.find("no such file"), std::string::npos) << notes.err;
    EXPECT_EQ(lines(notes.err), 1u) << notes.err;

    // The last whole second of the track still converts: 301 sectors is 4.01 s.
    const program_run tail = cdaconv({"-ss", "4", "--drive", mixed.drive(), "D:\\Track02.cda", out + "/tail.wav"});
    ASSERT_EQ(tail.exit_code, 0) << tail.err;
    const std::vector<uint8_t> all = read_file(mixed.bin);
    EXPECT_TRUE(wav_bytes(out + "/tail.wav") ==
                std::vector<uint8_t>(all.end() - static_cast<std::ptrdiff_t>(cd_sector_bytes), all.end()));
}

TEST_F(cdaconv_discs, all_goes_on_past_a_failing_track)
{
    const struct {
        const char* name;
        disc d;
        std::vector<std::string> files;
        std::vector<std::string> failures;
        const char* summary;
    } cases[] = {
        {"empty track", write_disc_with_empty_track(fresh_folder(folder + "-empty")), {"Track01.wav", "Track03.wav"},
         {"cdaconv: D:\\Track02.cda: the table of contents gives track 2 no sectors\n"},
         "D: 3 audio tracks: 2 written to OUT, 1 failed\n"},
        {"short image", write_short_disc(fresh_folder(folder + "-short")), {"Track01.wav"},
         {"cdaconv: D:\\Track02.cda: the disc image ends inside this track, at 0:00:06.68",
          "cdaconv: D:\\Track03.cda: the disc image ends before track 3"},
         "D: 3 audio tracks: 1 written to OUT, 2 failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = out + "/" + c.name;
        const program_run run = cdaconv({"--all", "--drive", c.d.drive(), "D:", target});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_EQ(folder_entries(target), with_log(c.files, false));
        EXPECT_TRUE(wav_bytes(target + "/Track01.wav") == c.d.track_bytes(0, 301));
        for (const std::string& failure : c.failures)
            EXPECT_NE(run.err.find(failure), std::string::npos) << run.err;
        std::string summary = c.summary;
        summary.replace(summary.find("OUT"), 3, target);
        EXPECT_NE(run.err.find(summary), std::string::npos) << run.err;
        EXPECT_EQ(lines(run.err), c.files.size() + c.failures.size() + 1) << run.err;
    }
}

TEST_F(cdaconv_discs, failed_all_removes_the_folder_it_made_when_nothing_was_written)
{
    // Every track fails: the image ends inside track 1.
    const disc d = write_disc(folder, {{301}, {77}});
    fs::resize_file(d.bin, 100 * cd_sector_bytes);
    const std::string made = out + "/rips";
    const program_run run = cdaconv({"--all", "--drive", d.drive(), "D:", made});
    EXPECT_EQ(run.exit_code, 1);
    // The summary names no folder that is gone.
    EXPECT_NE(run.err.find("D: 2 audio tracks: 0 written, 2 failed"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("written to"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(made));
    // A folder that was there before stays.
    const program_run again = cdaconv({"--all", "--drive", d.drive(), "D:", out});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_TRUE(fs::is_directory(out));
}

TEST_F(cdaconv_discs, outputs_that_cannot_be_written)
{
    const disc d = write_disc(folder, {{301}});
    const program_run to_stdout = cdaconv({"--all", "--drive", d.drive(), "D:", "-"});
    EXPECT_EQ(to_stdout.exit_code, 2);
    EXPECT_NE(to_stdout.err.find("not to standard output"), std::string::npos) << to_stdout.err;
    EXPECT_FALSE(fs::exists("-"));

    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const std::string command = std::string("'") + CDACONV + "' --info --drive '" + d.drive() +
                                "' 'D:\\Track01.cda' >/dev/full 2>'" + folder + "/err'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::vector<uint8_t> err = read_file(folder + "/err");
    EXPECT_EQ(std::string(err.begin(), err.end()), "cdaconv: standard output not writable: No space left on device\n");
}

// Interrupted in the middle of track 2: the summary counts what was done.
// A FLAC track 1 is still being completed behind track 2's reading when it
// comes, or has just been: it is written all the same.
TEST_F(cdaconv_discs, interrupted_all_prints_a_true_summary)
{
    // Track 2 is long enough (ten minutes, a sparse file) to be caught at.
    const disc d = write_disc(folder, {{301}, {45000}, {77}});
    for (const std::string format : {"wav", "flac"}) {
        SCOPED_TRACE(format);
        for (const std::string& name : folder_entries(out))
            std::filesystem::remove_all(out + "/" + name);
        const running_program run = start_program(CDACONV, {"--all", "--drive", d.drive(), "D:", out, "--format", format});
        bool caught = false;
        for (int i = 0; i < 60000 && !caught; ++i) {
            for (const std::string& name : folder_entries(out))
                caught = caught || (name.find("Track02") != std::string::npos && name.ends_with(".part"));
            if (!caught)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(caught) << "track 2 was never seen being written";
        // Held while track 2 is written, so the interrupt lands inside it.
        ASSERT_EQ(kill(run.pid, SIGSTOP), 0);
        ASSERT_EQ(kill(run.pid, SIGINT), 0);
        ASSERT_EQ(kill(run.pid, SIGCONT), 0);
        const program_run done = finish_program(run);
        EXPECT_EQ(done.exit_code, 130) << done.err;
        EXPECT_NE(done.err.find("D: 3 audio tracks: 1 written to " + out + ", 0 failed, 2 not ripped (interrupted)\n"),
                  std::string::npos)
            << done.err;
        EXPECT_EQ(folder_entries(out), with_log({"Track01." + format}, false));
    }
}

}  // namespace
