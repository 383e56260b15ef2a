// Which temporaries a run takes for a killed run's and removes: those no
// writer holds a lock on, whatever process id their name holds (a writer
// in another PID namespace has ids this one does not see). The lock is
// taken here with flock, as another cdaconv holds it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cdaconv/output/output.h"

namespace fs = std::filesystem;

namespace {

// The id of a process that has ended.
pid_t dead_process()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST(stale_temporaries, are_told_by_the_writers_lock_not_its_process_id)
{
    const fs::path folder = fs::temp_directory_path() / "cda-stale-temporaries";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string dead = std::to_string(dead_process());
    const std::string part = ".Track01.flac." + dead + ".0123abcd.part";
    const struct {
        std::string name;
        bool locked;         // a writer holds its lock
        bool kept;
    } rows[] = {
        // A writer of another namespace holds it: its id is dead here.
        {part, true, true},
        {".Track02.wav." + dead + ".0123abcd.part", false, false},
        // Not locked, but its process runs here (between making the file
        // and locking it).
        {".Track03.wav." + std::to_string(getpid()) + ".0123abcd.part", false, true},
        {".Track04.wav.1.0123abcd.part", false, true},
        // libFLAC's rewrite of a temporary that is held (the first row's),
        // and of one gone.
        {part + ".metadata_edit", false, true},
        {".Track05.flac." + dead + ".0123abcd.part.metadata_edit", false, false},
        // Not of our naming.
        {"Track06.wav", false, true},
        {".Track07.wav." + dead + ".notours.part", false, true},
    };
    std::vector<int> held;
    for (const auto& row : rows) {
        std::ofstream(folder / row.name) << "x";
        if (row.locked) {
            const int fd = open((folder / row.name).c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << row.name;
            held.push_back(fd);
        }
    }
    output_remove_stale_temporaries(folder.string());
    for (const auto& row : rows)
        EXPECT_EQ(fs::exists(folder / row.name), row.kept) << row.name;

    // The writer gone, its lock is gone with it: the next run removes both.
    for (int fd : held)
        close(fd);
    output_remove_stale_temporaries(folder.string());
    EXPECT_FALSE(fs::exists(folder / part));
    EXPECT_FALSE(fs::exists(folder / (part + ".metadata_edit")));
    fs::remove_all(folder);
}

}  // namespace
