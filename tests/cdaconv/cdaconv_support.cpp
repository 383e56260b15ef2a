#include "tests/cdaconv/cdaconv_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The process id keeps test programs that run at the same time out of each other's folders.
fs::path test_root()
{
    return fs::path(testing::TempDir()) / ("cdaconv-test-" + std::to_string(getpid()));
}

// Removes the program's temporary folders when its tests are done.
class temporary_folders : public testing::Environment {
public:
    void TearDown() override
    {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(test_root(), ec);
    }
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it.
[[maybe_unused]] testing::Environment* const temporary_folders_cleanup =
    testing::AddGlobalTestEnvironment(new temporary_folders);

}  // namespace

running_program start_program(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& environment)
{
    // Numbers the capture folders, so a child still running keeps its files when another is
    // started.
    static int started = 0;
    running_program child;
    const std::string folder = fresh_folder("run-capture-" + std::to_string(++started));
    child.out_path = folder + "/out";
    child.err_path = folder + "/err";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The test's entries come before the inherited ones, so a lookup that takes the first match
    // finds the test's value.
    std::vector<std::string> env_text(environment);
    for (char** e = environ; *e != nullptr; ++e)
        env_text.emplace_back(*e);
    // Pointers are taken only once env_text is complete, because its growth may move the strings.
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets end of file at once and does not wait for a terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, child.out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, child.err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A process group of its own: a test that holds the child with SIGSTOP
    // must not see it hung up when another process of ctest's group exits
    // and leaves that group orphaned with a stopped member (the kernel then
    // sends the whole group SIGHUP and SIGCONT).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group with the child's own pid as its id.
    posix_spawnattr_setpgroup(&attributes, 0);
    // posix_spawnp returns an error number; the pid of -1 passes the failure on to finish_program.
    if (posix_spawnp(&child.pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

program_run finish_program(const running_program& child)
{
    program_run run;
    // Must come before waitpid, for which -1 means any child.
    if (child.pid <= 0) {
        run.err = "cannot start the program";
        return run;
    }
    int status = 0;
    // A child ended by a signal keeps the exit code of -1.
    if (waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    const std::vector<uint8_t> out = read_file(child.out_path), err = read_file(child.err_path);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

program_run run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& environment)
{
    return finish_program(start_program(program, args, environment));
}

std::string read_file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

std::string zlib_crc32(const std::string& path, size_t from, size_t size)
{
    const program_run run = run_program(
        "python3", {"-c", "import sys, zlib; f = open(sys.argv[1], 'rb'); f.seek(int(sys.argv[2])); "
                          "print('%08X' % zlib.crc32(f.read(int(sys.argv[3]))))",
                    path, std::to_string(from), std::to_string(size)});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out.substr(0, 8);
}

std::string fresh_folder(const std::string& name)
{
    const fs::path folder = test_root() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

void cdaconv_folders::SetUp()
{
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = fresh_folder(name);
    // Beside folder and not inside it, so listing one never shows the other.
    out = fresh_folder(name + "-out");
}

std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> sample_bytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Low byte first: -2 becomes FE FF.
        bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
    }
    return bytes;
}

std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes)
{
    // An odd last byte is dropped.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

double snr_db(const std::vector<int16_t>& reference, const std::vector<int16_t>& actual)
{
    double signal = 0, noise = 0;
    // Only the common length is compared, so a missing tail does not lower the ratio.
    const size_t n = std::min(reference.size(), actual.size());
    for (size_t i = 0; i < n; ++i) {
        const double r = reference[i], d = double(actual[i]) - r;
        signal += r * r;
        noise += d * d;
    }
    // Equal samples, or none, would divide by zero; 200 dB stands for no difference.
    if (noise == 0)
        return 200.0;
    // A ratio of powers: a reference of 100 against 101 gives 10000 / 1, or 40 dB.
    return 10.0 * std::log10(signal / noise);
}

