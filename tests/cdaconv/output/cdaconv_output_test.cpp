// cdaconv's outputs: a finished file never replaces one that appeared while
// it was written, and a run stopped by a signal leaves no temporary file.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cdaconv/cdaconv_support.h"
#include "tools/disc_image/disc_image.h"

namespace fs = std::filesystem;

namespace {

class cdaconv_output : public cdaconv_folders {
protected:
    void SetUp() override
    {
        cdaconv_folders::SetUp();
        // Four minutes of silence, a sparse BIN file: long enough to catch the
        // conversion while it writes.
        ASSERT_EQ(write_bin_cue(folder + "/long.cue", {{18000, nullptr}}), "");
        drive = "D:=" + folder + "/long.cue";
    }

    running_program start(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"--drive", drive};
        all.insert(all.end(), args.begin(), args.end());
        return start_program(CDACONV, all);
    }

    // Waits until the output folder holds a temporary file of an output
    // (not the folder check's probe, which comes and goes before it).
    bool wait_for_temporary() const
    {
        for (int i = 0; i < 60000; ++i) {
            for (const std::string& name : folder_entries(out))
                if (name.size() > 5 && name.ends_with(".part") && !name.starts_with(".probe."))
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::string drive;
};

TEST_F(cdaconv_output, later_of_two_writers_exits_one_and_leaves_the_other_file_intact)
{
    const std::string wav = out + "/track.wav";
    const running_program slow = start({"D:\\Track01.cda", wav});
    ASSERT_TRUE(wait_for_temporary());
    // Held while its temporary file is half written; another run of the
    // same output starts and finishes meanwhile.
    ASSERT_EQ(kill(slow.pid, SIGSTOP), 0);
    const program_run fast = run_program(CDACONV, {"--drive", drive, "-t", "1", "D:\\Track01.cda", wav});
    EXPECT_EQ(fast.exit_code, 0) << fast.err;
    ASSERT_EQ(kill(slow.pid, SIGCONT), 0);
    const program_run late = finish_program(slow);
    EXPECT_EQ(late.exit_code, 1);
    EXPECT_NE(late.err.find("output exists"), std::string::npos) << late.err;
    EXPECT_EQ(std::count(late.err.begin(), late.err.end(), '\n'), 1) << late.err;
    // The one second of the first to finish: 44,100 frames.
    sound_file back;
    ASSERT_TRUE(read_sound_file(wav, back));
    EXPECT_EQ(back.samples.size(), 2u * 44100u);
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{"track.wav"});
}

TEST_F(cdaconv_output, writers_racing_for_one_output_end_with_exactly_one_file)
{
    const std::string wav = out + "/track.wav";
    const running_program first = start({"-t", "30", "D:\\Track01.cda", wav});
    const running_program second = start({"-t", "31", "D:\\Track01.cda", wav});
    const program_run a = finish_program(first), b = finish_program(second);
    EXPECT_EQ((a.exit_code == 0) + (b.exit_code == 0), 1) << a.err << b.err;
    const program_run& winner = a.exit_code == 0 ? a : b;
    const program_run& loser = a.exit_code == 0 ? b : a;
    EXPECT_EQ(loser.exit_code, 1);
    EXPECT_NE(loser.err.find("output exists"), std::string::npos) << loser.err;
    sound_file back;
    ASSERT_TRUE(read_sound_file(wav, back));
    EXPECT_EQ(back.samples.size(), 2u * 44100u * (&winner == &a ? 30 : 31));
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{"track.wav"});
}

TEST_F(cdaconv_output, signals_stop_the_run_and_remove_the_temporary_file)
{
    const struct {
        int signal;
        int exit_code;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        const running_program child = start({"-y", "D:\\Track01.cda", out + "/track.wav"});
        ASSERT_TRUE(wait_for_temporary());
        ASSERT_EQ(kill(child.pid, c.signal), 0);
        const program_run run = finish_program(child);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_NE(run.err.find("interrupted at "), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
    }
}

TEST_F(cdaconv_output, second_interrupt_ends_at_once_without_the_temporary_file)
{
    const running_program child = start({"D:\\Track01.cda", out + "/track.wav"});
    ASSERT_TRUE(wait_for_temporary());
    // Both arrive together when it continues, in an order of the kernel's
    // choosing: the second finds the first not yet acted on.
    ASSERT_EQ(kill(child.pid, SIGSTOP), 0);
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    ASSERT_EQ(kill(child.pid, SIGCONT), 0);
    const program_run run = finish_program(child);
    EXPECT_TRUE(run.exit_code == 128 + SIGINT || run.exit_code == 128 + SIGTERM) << run.exit_code;
    EXPECT_EQ(run.err, "cdaconv: interrupted again, stopped at once\n");
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
}

// SIGKILL leaves the hidden temporary file behind; the next run into that
// folder removes it, while the temporary of a run that is still going (held
// stopped meanwhile) stays untouched and becomes its file.
TEST_F(cdaconv_output, temporary_of_a_killed_run_goes_at_the_next_run_a_live_one_stays)
{
    // The name of the temporary file of `output` once it is there (not the
    // folder check's probe, which comes and goes first).
    const auto temporary_of = [this](const std::string& output) {
        for (int i = 0; i < 60000; ++i) {
            for (const std::string& name : folder_entries(out))
                if (name.starts_with("." + output + "."))
                    return name;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::string();
    };
    const running_program killed = start({"D:\\Track01.cda", out + "/killed.wav"});
    const std::string killed_temporary = temporary_of("killed.wav");
    ASSERT_FALSE(killed_temporary.empty());
    ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
    finish_program(killed);
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{killed_temporary});

    const running_program held = start({"D:\\Track01.cda", out + "/held.wav"});
    const std::string held_temporary = temporary_of("held.wav");
    ASSERT_FALSE(held_temporary.empty());
    ASSERT_EQ(kill(held.pid, SIGSTOP), 0);

    const program_run next = run_program(CDACONV, {"--drive", drive, "-t", "1", "D:\\Track01.cda", out + "/next.wav"});
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{held_temporary, "next.wav"}));

    ASSERT_EQ(kill(held.pid, SIGCONT), 0);
    const program_run done = finish_program(held);
    EXPECT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(folder_entries(out), (std::vector<std::string>{"held.wav", "next.wav"}));
}

TEST_F(cdaconv_output, file_size_limit_is_a_write_error_that_leaves_nothing)
{
    const program_run run = run_program(
        "prlimit", {"--fsize=1000000", CDACONV, "--drive", drive, "D:\\Track01.cda", out + "/track.wav"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("output not writable"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(folder_entries(out), std::vector<std::string>{});
}

}  // namespace
