// cdaconv writing into a pipe whose reader is gone (`cdaconv ... 2>&1 |
// head -1`): a closed standard error loses its lines and nothing else, the
// rip completes with its log; a closed standard output that carries the
// output stops the run as an interrupt, with SIGPIPE's status. No temporary
// file is left either way.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/cd_geometry.h"
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/sector_content.h"
#include "tools/disc_image/disc_image.h"

extern char** environ;

namespace {

// The sectors of the disc's three tracks.
constexpr uint32_t track_sectors[] = {600, 301, 77};

class cdaconv_closed_pipe : public cdaconv_folders {
protected:
    void SetUp() override
    {
        cdaconv_folders::SetUp();
        std::vector<disc_image_track> tracks;
        uint32_t at = 0;
        for (uint32_t sectors : track_sectors) {
            tracks.push_back({sectors, [at](uint32_t i, uint8_t* s) { fill_marked_sector(at + i, s); }, false});
            at += sectors;
        }
        ASSERT_EQ(write_bin_cue(folder + "/disc.cue", tracks), "");
    }

    // Runs cdaconv with standard output, and standard error too unless
    // `err_kept`, into a pipe whose reader was closed before it started;
    // a kept standard error is returned in `err`.
    program_run run_into_closed_pipe(std::vector<std::string> args, bool err_kept) const
    {
        program_run run;
        int ends[2];
        if (pipe(ends) != 0)
            return run;
        close(ends[0]);
        const std::string err_path = fresh_folder("closed-pipe-err") + "/err";
        args.insert(args.begin(), {CDACONV, "-d", folder + "/disc.cue"});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        if (err_kept)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        else
            posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, CDACONV, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) != pid)
            return run;
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (err_kept) {
            std::ifstream in(err_path);
            run.err.assign(std::istreambuf_iterator<char>(in), {});
        }
        return run;
    }

    // The samples of track `index` (from 0) as the image holds them.
    std::vector<uint8_t> image_track(size_t index) const
    {
        uint32_t first = 0;
        for (size_t i = 0; i < index; ++i)
            first += track_sectors[i];
        return marked_sectors(first, track_sectors[index]);
    }

    std::vector<uint8_t> file_samples(const std::string& path) const
    {
        sound_file back;
        EXPECT_TRUE(read_sound_file(path, back)) << path;
        return sample_bytes(back.samples);
    }
};

// The whole disc, every line of the rip into the closed pipe: it is ripped
// as with the lines shown, its log intact, nothing temporary left. With
// --json the outcome was the run's output, and it stops as interrupted;
// the tracks and the log are complete by then.
TEST_F(cdaconv_closed_pipe, rip_goes_on_without_its_lines_and_writes_its_log)
{
    const struct {
        const char* name;
        bool json;
        int exit_code;
    } rows[] = {{"lines only", false, 0}, {"with --json", true, 128 + SIGPIPE}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string rip = fresh_folder(std::string("closed-pipe-rip-") + (row.json ? "json" : "lines"));
        std::vector<std::string> args{"--all", rip, "--format", "flac"};
        if (row.json)
            args.push_back("--json");
        const program_run run = run_into_closed_pipe(args, false);
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(folder_entries(rip), (std::vector<std::string>{"Track01.flac", "Track02.flac", "Track03.flac",
                                                                 "disc.cue", "rip.log"}));
        for (size_t i = 0; i < std::size(track_sectors); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/Track%02zu.flac", i + 1);
            EXPECT_TRUE(file_samples(rip + name) == image_track(i)) << name;
        }
        const std::vector<uint8_t> bytes = read_file(rip + "/rip.log");
        const std::string log(bytes.begin(), bytes.end());
        EXPECT_NE(log.find("\nResult: 3 tracks, 3 written, 0 failed\n"), std::string::npos) << log;
        const program_run verified = run_program(CDACONV, {"--verify-log", rip + "/rip.log"});
        EXPECT_EQ(verified.exit_code, 0) << verified.err;
        EXPECT_EQ(verified.out, "log intact\n");
    }
}

// One track with its summary line into the closed pipe: the file is whole.
// Raw samples into it: the run stops as interrupted, says so on the
// standard error it still has, and writes no file.
TEST_F(cdaconv_closed_pipe, one_track_survives_a_closed_stderr_and_stops_at_a_closed_stdout)
{
    const program_run summary = run_into_closed_pipe({"2", out + "/two.wav"}, false);
    EXPECT_EQ(summary.exit_code, 0);
    EXPECT_TRUE(file_samples(out + "/two.wav") == image_track(1));

    const program_run raw = run_into_closed_pipe({"1", "-"}, true);
    EXPECT_EQ(raw.exit_code, 128 + SIGPIPE) << raw.err;
    EXPECT_NE(raw.err.find("Broken pipe"), std::string::npos) << raw.err;
    EXPECT_EQ(std::count(raw.err.begin(), raw.err.end(), '\n'), 1) << raw.err;
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{"two.wav"});
}

}  // namespace
