// Hostile files where cdaconv reads a file whole (--accuraterip, and
// --verify-log): devices, folders and FIFOs refused at the open in one
// line, a pipe read up to the cap, and an interrupt acted on at once while
// it waits for a pipe's bytes or searches the read offset.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/accuraterip_reference.h"

namespace {

constexpr size_t sector_bytes = 2352;
// Long enough (10 s each) for --find-offset to search them.
const std::vector<uint32_t> lengths = {800, 800, 800};

class cdaconv_hostile_input : public cdaconv_folders {
protected:
    void SetUp() override
    {
        cdaconv_folders::SetUp();
        audio.resize(size_t{2400} * sector_bytes);
        uint32_t state = 77;
        for (uint8_t& b : audio) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        std::ofstream(folder + "/disc.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size()));
        std::ofstream(folder + "/disc.cue") << "FILE \"disc.bin\" BINARY\n"
                                            << "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            << "  TRACK 02 AUDIO\n    INDEX 01 00:10:50\n"
                                            << "  TRACK 03 AUDIO\n    INDEX 01 00:21:25\n";
        drive = "D:=" + folder + "/disc.cue";
        fifo = folder + "/fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    std::vector<uint8_t> audio;
    std::string drive, fifo;
};

// Runs `command` under sh with $0 cdaconv and $1 the drive's option.
program_run shell(const std::string& command, const std::string& drive)
{
    return run_program("sh", {"-c", command, CDACONV, drive});
}

// Whether the child `pid` ended within `seconds` (it is not reaped).
bool ends_within(int pid, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The bytes the process `pid` has read through read() so far.
long long bytes_read(int pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

TEST_F(cdaconv_hostile_input, what_is_no_file_is_refused_in_one_line)
{
    const std::string folder_arg = folder;
    const struct {
        const char* name;
        std::string path;
        const char* log_line;  // after "cdaconv: PATH: " for --verify-log
        const char* ar_line;   // and for --accuraterip
    } rows[] = {
        {"a device without end", "/dev/zero", "not a cdaconv log: it is a device, not a file",
         "not an AccurateRip file: it is a device, not a file"},
        {"a folder", folder_arg, "not a cdaconv log: it is a folder, not a file",
         "not an AccurateRip file: it is a folder, not a file"},
        {"a FIFO without a writer", fifo, "not a cdaconv log: it is a FIFO, not a file",
         "not an AccurateRip file: it is a FIFO, not a file"},
        {"a missing file", folder + "/none", "cannot read the log: No such file or directory",
         "cannot read the AccurateRip file: No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Under a time limit: a FIFO's plain open waits for a writer forever.
        const program_run verify = run_program("timeout", {"20", CDACONV, "--verify-log", row.path});
        EXPECT_EQ(verify.exit_code, 1);
        EXPECT_EQ(verify.err, "cdaconv: " + row.path + ": " + row.log_line + "\n");
        EXPECT_EQ(verify.out, "");
        const program_run offset =
            run_program("timeout", {"20", CDACONV, "--find-offset", "--accuraterip", row.path, "--drive", drive, "D:"});
        EXPECT_EQ(offset.exit_code, 1);
        EXPECT_EQ(offset.err, "cdaconv: " + row.path + ": " + row.ar_line + "\n");
        const program_run rip = run_program(
            "timeout", {"20", CDACONV, "-q", "--accuraterip", row.path, "--drive", drive, "--all", "D:", out});
        EXPECT_EQ(rip.exit_code, 1);
        EXPECT_EQ(rip.err, "cdaconv: " + row.path + ": " + row.ar_line + "\n");
        EXPECT_TRUE(folder_entries(out).empty());
    }
}

TEST_F(cdaconv_hostile_input, a_pipe_is_read_up_to_the_cap)
{
    // The disc's own file through a pipe: the offset is found as from the file.
    std::ofstream(folder + "/dBAR.bin", std::ios::binary) << reference_accuraterip_file(audio.data(), lengths, false, 10);
    const program_run piped =
        shell("cat '" + folder + "/dBAR.bin' | exec \"$0\" --find-offset --accuraterip /dev/stdin --drive \"$1\" D:",
              drive);
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, piped.out.find('\n') + 1), "offset +0: 3 of 3 tracks match (confidence 10, 9, 8)\n");

    // A device behind /dev/stdin is still a device.
    const program_run device =
        shell("exec \"$0\" --find-offset --accuraterip /dev/stdin --drive \"$1\" D: < /dev/zero", drive);
    EXPECT_EQ(device.exit_code, 1);
    EXPECT_EQ(device.err, "cdaconv: /dev/stdin: not an AccurateRip file: it is a device, not a file\n");
    // Endless bytes through a pipe stop at 16 MiB, as do a log's at 4 MiB.
    const program_run flood = shell(
        "head -c 17000000 /dev/zero | exec \"$0\" --find-offset --accuraterip /dev/stdin --drive \"$1\" D:", drive);
    EXPECT_EQ(flood.exit_code, 1);
    EXPECT_EQ(flood.err, "cdaconv: /dev/stdin: not an AccurateRip file (more than 16 MiB, far more than a disc's)\n");
    const program_run long_log = shell("head -c 5000000 /dev/zero | exec \"$0\" --verify-log /dev/stdin", drive);
    EXPECT_EQ(long_log.exit_code, 1);
    EXPECT_EQ(long_log.err, "cdaconv: /dev/stdin: not a cdaconv log (more than 4 MiB)\n");
}

TEST_F(cdaconv_hostile_input, the_first_interrupt_ends_a_wait_for_a_pipe)
{
    // The pipe's writer writes a little and then nothing: cdaconv waits.
    const running_program child = start_program(
        "sh", {"-c", "exec \"$0\" --find-offset --accuraterip /dev/stdin --drive \"$1\" D: < \"$2\"", CDACONV, drive,
               fifo});
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "0123456789", 10), 10);
    // Once the bytes are taken, the reader waits for more (unless it has
    // given up on the pipe).
    for (int unread = 1; unread > 0 && !ends_within(child.pid, 0);) {
        ASSERT_EQ(ioctl(writer, FIONREAD, &unread), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    const bool ended = ends_within(child.pid, 30);
    close(writer);
    const program_run run = finish_program(child);
    EXPECT_TRUE(ended) << "the interrupt was not acted on";
    EXPECT_EQ(run.exit_code, 130) << run.err;
    EXPECT_EQ(run.err, "cdaconv: /dev/stdin: interrupted while reading the AccurateRip file\n");
}

TEST_F(cdaconv_hostile_input, the_first_interrupt_ends_the_offset_search)
{
    // The disc's own chunk many times over (a file that is large, not
    // wrong) keeps the search busy for long.
    const std::string chunk = reference_accuraterip_file(audio.data(), lengths, false, 10);
    std::string file;
    while (file.size() + chunk.size() <= (size_t(15) << 20))
        file += chunk;
    const std::string database = folder + "/dBAR.bin";
    std::ofstream(database, std::ios::binary) << file;
    const running_program child =
        start_program(CDACONV, {"--find-offset", "--accuraterip", database, "--drive", drive, "D:"});
    // Interrupted once the file is read: in its check or in the search.
    while (bytes_read(child.pid) >= 0 && bytes_read(child.pid) < static_cast<long long>(file.size()))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    const program_run run = finish_program(child);
    EXPECT_EQ(run.exit_code, 130) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
