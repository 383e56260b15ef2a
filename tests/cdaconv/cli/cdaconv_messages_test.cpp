// cdaconv's messages where a user would trip over them: one row a case, with
// the exit status and the line the run must print (or must not print).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/cd_geometry.h"
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/sector_content.h"
#include "tools/disc_image/disc_image.h"

namespace fs = std::filesystem;

namespace {

// Runs cdaconv once for each row of a table and checks its exit status, the text on standard error
// and what is left on disk. The fixture writes a three-track image and maps drive D: to it. A
// row's setup then makes the files it needs and returns the arguments, the test's loop starts the
// program directly, as nobody or through a shell, and the row's own check looks at the result. The
// rows share the fixture's folders: the output folder is emptied before each, while the image's
// folder keeps what earlier rows added.
class cdaconv_messages : public cdaconv_folders {
public:
    // Public because the lambdas of the table are not members and cannot reach the folders
    // inherited from the base class.
    const std::string& in() const { return folder; }
    const std::string& out_dir() const { return out; }

protected:
    void SetUp() override
    {
        // The base class goes first: the image below is written into the folder it provides.
        cdaconv_folders::SetUp();
        std::vector<disc_image_track> tracks;
        uint32_t at = 0;
        for (uint32_t sectors : {301u, 400u, 77u}) {
            // Each filler holds its own copy of `at`, the track's first sector on the disc: 0, 301
            // and 701.
            tracks.push_back({sectors, [at](uint32_t i, uint8_t* s) { fill_marked_sector(at + i, s); }, false});
            at += sectors;
        }
        ASSERT_EQ(write_bin_cue(folder + "/disc.cue", tracks), "");
        drive = "D:=" + folder + "/disc.cue";
    }
    // The value for --drive that maps D: to the image; each row's setup receives it as its second
    // argument.
    std::string drive;
};

// Runs cdaconv; `unprivileged` runs it as nobody when the tests run as root,
// so that a folder's permissions hold for it.
program_run cdaconv(const std::vector<std::string>& args, bool unprivileged = false)
{
    // Without root the permission bits already bind the process, and setpriv could not change its
    // ids anyway.
    if (!unprivileged || geteuid() != 0)
        return run_program(CDACONV, args);
    // The supplementary groups are dropped as well, or root's would still open folders that nobody
    // may not enter.
    std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", CDACONV};
    all.insert(all.end(), args.begin(), args.end());
    return run_program("setpriv", all);
}

// Whether cdaconv can run as nobody: the build tree may lie in a folder only
// root enters (a clone under /root), where a permission row cannot be run.
bool runs_unprivileged()
{
    // A static, so the trial run happens once however many rows ask. When the tests do not run as
    // root it is a plain run of --version.
    static const bool runs = cdaconv({"--version"}, true).exit_code == 0;
    return runs;
}

// One run of the program and what is expected of it. The arguments come from a function because
// the paths in them are known only once the fixture has made its folders.
struct message_row {
    const char* name;
    // Makes what the case needs in the test's folders; returns the arguments.
    std::function<std::vector<std::string>(const cdaconv_messages&, const std::string& drive)> setup;
    int exit_code;
    // Parts of the output, found anywhere in it: a row may give just the start of a message, or
    // end an entry with a newline to pin the end of the line.
    std::vector<std::string> said;      // each on standard error
    std::vector<std::string> not_said;  // none on standard error
    bool unprivileged = false;
    // Checks what the run left behind.
    std::function<void(const cdaconv_messages&, const program_run&)> after = nullptr;
};

const std::string& in_of(const cdaconv_messages& f) { return f.in(); }
const std::string& out_of(const cdaconv_messages& f) { return f.out_dir(); }

const message_row message_rows[] = {
    {"-ss in exponent form is no time",
     [](auto&, auto& d) { return std::vector<std::string>{"--drive", d, "-ss", "1e3", "D:\\Track01.cda", "x.wav"}; },
     2, {"cdaconv: -ss needs a time: seconds, or [[hh:]mm:]ss[.frac]"}, {}},
    {"-ss in hexadecimal is no time",
     [](auto&, auto& d) { return std::vector<std::string>{"--drive", d, "-ss", "0x10", "D:\\Track01.cda", "x.wav"}; },
     2, {"cdaconv: -ss needs a time"}, {}},
    {"--info of a disc takes no -ss",
     [](auto&, auto& d) { return std::vector<std::string>{"--drive", d, "--info", "-ss", "1", "D:"}; },
     2, {"cdaconv: -ss, -t and --copy go with a conversion; --info describes the whole track or disc"}, {}},
    {"--info of a disc takes no --copy",
     [](auto&, auto& d) { return std::vector<std::string>{"--drive", d, "--info", "--copy", "D:"}; },
     2, {"cdaconv: -ss, -t and --copy go with a conversion"}, {}},
    {"a track name without a number says the form expected",
     [](auto& f, auto& d) {
         return std::vector<std::string>{"--drive", d, "D:\\Track1.cda", out_of(f) + "/x.wav"};
     },
     1,
     {"cdaconv: D:\\Track1.cda: the file name has no two-digit track number before \".cda\", as in Track01.cda or "
      "Track 7.cda\n"},
     {"here"}},
    {"-d's missing image is named without the variable cdaconv set for it",
     [](auto& f, auto&) { return std::vector<std::string>{"-d", in_of(f) + "/none.cue", "--info"}; }, 1,
     {"no such file: ", "/none.cue\n"}, {"CDA_DRIVE"}},
    {"a missing image named by the user's variable names it",
     [](auto& f, auto&) {
         return std::vector<std::string>{"-c", "CDA_DRIVE_D=\"$1\" exec \"$0\" --info D:", CDACONV,
                                         in_of(f) + "/none.cue"};
     },
     1, {"/none.cue (CDA_DRIVE_D)\n"}, {}},
    {"--find-offset reads -d's image",
     [](auto& f, auto&) {
         return std::vector<std::string>{"-d", in_of(f) + "/disc.cue", "--find-offset", "--accuraterip",
                                         in_of(f) + "/none.bin"};
     },
     1, {"/none.bin: cannot read the AccurateRip file: No such file or directory\n"}, {"/dev/cdrom", "usage"}},
    {"--all into a folder whose parent is missing makes neither",
     [](auto& f, auto& d) {
         return std::vector<std::string>{"--drive", d, "--all", "D:", out_of(f) + "/typo/rip"};
     },
     1, {"/typo/rip: output not writable: no folder ", "/typo to make it in\n"}, {}, false,
     [](auto& f, auto&) { EXPECT_EQ(folder_entries(out_of(f)), std::vector<std::string>{}); }},
    {"--all into a folder that cannot be made gives the system's reason",
     [](auto& f, auto& d) {
         fs::create_directory(out_of(f) + "/ro");
         fs::permissions(out_of(f) + "/ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
         return std::vector<std::string>{"--all", "--drive", d, "D:", out_of(f) + "/ro/rip"};
     },
     1, {"/ro/rip: output not writable: Permission denied\n"}, {"can be made"}, true,
     [](auto& f, auto&) { EXPECT_EQ(folder_entries(out_of(f) + "/ro"), std::vector<std::string>{}); }},
    {"a dangling symbolic link as OUTPUT is refused before reading",
     [](auto& f, auto& d) {
         // The target is never made, so a check for an existing file that follows links would find
         // nothing here; the link itself has to be noticed.
         fs::create_symlink(out_of(f) + "/nowhere.wav", out_of(f) + "/link.wav");
         return std::vector<std::string>{"--drive", d, "D:\\Track02.cda", out_of(f) + "/link.wav"};
     },
     1, {"link.wav: output exists (a symbolic link to nothing; use -y to replace it)\n"}, {"meanwhile", "->"},
     false,
     [](auto& f, auto&) {
         // The link must survive as a link, and nowhere.wav must not have been created through it.
         EXPECT_TRUE(fs::is_symlink(out_of(f) + "/link.wav"));
         EXPECT_EQ(folder_entries(out_of(f)), std::vector<std::string>{"link.wav"});
     }},
    {"a read-only OUTDIR fails every track before any is read",
     [](auto& f, auto& d) {
         fs::create_directory(out_of(f) + "/ro");
         // Read and enter for everyone, write for no one. Root would write here regardless, hence
         // the row's unprivileged run.
         fs::permissions(out_of(f) + "/ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
         return std::vector<std::string>{"--all", "--drive", d, "D:", out_of(f) + "/ro"};
     },
     1, {"/ro: Permission denied\n", "D: 3 audio tracks: 0 written, 3 failed\n"}, {"Track01", "rip.log"}, true,
     [](auto& f, const program_run& run) {
         // Two lines in all: the folder's error once, not once for each of the three tracks, and
         // the summary.
         EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
         EXPECT_EQ(folder_entries(out_of(f) + "/ro"), std::vector<std::string>{});
     }},
    {"a FLAC file the system refuses to grow says why",
     [](auto& f, auto& d) {
         // The shell ignores the signal of a file past its size limit, so the
         // write fails with EFBIG instead.
         return std::vector<std::string>{"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"", CDACONV, "--drive", d,
                                         "D:\\Track02.cda", out_of(f) + "/big.flac"};
     },
     1, {"big.flac: output not writable: File too large\n"}, {"FLAC__STREAM_ENCODER"}, false,
     [](auto& f, auto&) { EXPECT_EQ(folder_entries(out_of(f)), std::vector<std::string>{}); }},
    {"--all to FLAC files the system refuses to grow: each track says why, none is left",
     [](auto& f, auto& d) {
         // Room for the FLAC header, not for the frames: each file fails as
         // it is completed, behind the next track's reading. The folder is
         // there before, so it keeps the log.
         fs::create_directory(out_of(f) + "/flac");
         // The shell takes the word after its script as $0, so CDACONV becomes the program that
         // exec starts, with the rest as its arguments and the size limit still in force.
         return std::vector<std::string>{"-c", "trap '' XFSZ; ulimit -f 17; exec \"$0\" \"$@\"", CDACONV, "--drive", d,
                                         "--all", "D:", out_of(f) + "/flac", "--format", "flac"};
     },
     1,
     {"Track01.flac: output not writable: File too large\n", "Track02.flac: output not writable: File too large\n",
      "Track03.flac: output not writable: File too large\n", "D: 3 audio tracks: 0 written to ", ", 3 failed\n"},
     {"FLAC__", "->"}, false,
     [](auto& f, const program_run& run) {
         // The log alone is left: the unfinished files of all three tracks have been removed.
         EXPECT_EQ(folder_entries(out_of(f) + "/flac"), std::vector<std::string>{"rip.log"});
         const std::vector<uint8_t> bytes = read_file(out_of(f) + "/flac/rip.log");
         const std::string log(bytes.begin(), bytes.end());
         EXPECT_NE(log.find("\nResult: 3 tracks, 0 written, 3 failed\n"), std::string::npos) << log;
         // In the order of the tracks.
         EXPECT_LT(run.err.find("Track01.flac: output"), run.err.find("Track02.flac: output"));
         EXPECT_LT(run.err.find("Track02.flac: output"), run.err.find("Track03.flac: output"));
     }},
    {"hidden .part files of a killed run go, a running one's stay",
     [](auto& f, auto& d) {
         // No process has id 4,194,304 (the kernel's largest is one below);
         // this test's own process is running.
         std::ofstream(out_of(f) + "/.x.wav.4194304.0badf00d.part") << "left by a killed run";
         // The same form of name as the killed run's file, so only the process id in it can tell
         // the two apart.
         std::ofstream(out_of(f) + "/.x.wav." + std::to_string(getpid()) + ".1234abcd.part") << "being written";
         std::ofstream(out_of(f) + "/.notes.part") << "not of our naming";
         // One second, 75 of the track's 301 sectors, is enough here; the output is x.wav, the
         // name the hidden files carry.
         return std::vector<std::string>{"--drive", d, "-t", "1", "D:\\Track01.cda", out_of(f) + "/x.wav"};
     },
     0, {}, {}, false,
     [](auto& f, auto&) {
         EXPECT_EQ(folder_entries(out_of(f)),
                   (std::vector<std::string>{".notes.part", ".x.wav." + std::to_string(getpid()) + ".1234abcd.part",
                                             "x.wav"}));
     }},
    // Track 3 is 77 sectors, 1.0266... seconds.
    {"-ss past the end gives the track's length as exactly as the start",
     [](auto& f, auto& d) {
         // 77 sectors at 75 a second are 1.0266... seconds. The length is cut to the two decimals
         // of the start, not rounded: 1.02, where rounding would give 1.03.
         return std::vector<std::string>{"--drive", d, "-ss", "1.05", "D:\\Track03.cda", out_of(f) + "/x.wav"};
     },
     1, {"cdaconv: D:\\Track03.cda: -ss 0:00:01.05 is past the end of the track (0:00:01.02 long)\n"}, {}},
    {"-ss just past the end, alike in hundredths",
     [](auto& f, auto& d) {
         // In hundredths both times would read 1.02, so three decimals are needed. Rounding the
         // length would give 1.027, the very start that is said to lie past it.
         return std::vector<std::string>{"--drive", d, "-ss", "1.027", "D:\\Track03.cda", out_of(f) + "/x.wav"};
     },
     1, {"cdaconv: D:\\Track03.cda: -ss 0:00:01.027 is past the end of the track (0:00:01.026 long)\n"}, {}},
    {"-ss just before the end converts what is left",
     [](auto& f, auto& d) {
         // 1.026 seconds is about 29 sample frames short of the track's 77 * 588 = 45,276, so a
         // little is left to convert.
         return std::vector<std::string>{"--drive", d, "-ss", "1.026", "D:\\Track03.cda", out_of(f) + "/x.wav"};
     },
     0, {"D:\\Track03.cda -> "}, {"past the end"}},
    {"a sheet that skips a track number says how its tracks are read",
     [](auto& f, auto&) {
         std::ifstream in(in_of(f) + "/disc.cue");
         std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         const size_t at = text.find("TRACK 03");
         // An EXPECT, since an ASSERT cannot be used in a function that returns a value; the test
         // for npos below then keeps replace() from throwing.
         EXPECT_NE(at, std::string::npos) << text;
         if (at != std::string::npos)
             text.replace(at, 8, "TRACK 04");
         // The temporary stream closes at the end of the statement, so the whole sheet is on disk
         // before cdaconv opens it.
         std::ofstream(in_of(f) + "/skips.cue") << text;
         return std::vector<std::string>{"--drive", "D:=" + in_of(f) + "/skips.cue", "--info", "D:"};
     },
     0,
     {"note: TRACK 04 and the tracks after it read as track 3 on (the sheet's track numbers are not "
      "consecutive)\n"},
     {}, false,
     [](auto&, const program_run& run) {
         // The note appears once and nothing else is said.
         EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
     }},
    {"--info --json of a path that is not UTF-8",
     [](auto&, auto& d) {
         return std::vector<std::string>{"--drive", d, "--info", "--json", "D:/\xff\xfe" "Track01.cda"};
     },
     0, {}, {}, false,
     [](auto& f, const program_run& run) {
         // Neither 0xFF nor 0xFE can occur in UTF-8; each of the two bytes becomes one replacement
         // character, written as a JSON escape.
         EXPECT_NE(run.out.find("\"D:/\\ufffd\\ufffdTrack01.cda\""), std::string::npos) << run.out;
         std::ofstream(in_of(f) + "/info.json") << run.out;
         // A JSON parser reads the whole output, so a stray byte elsewhere in it would be found
         // too.
         const program_run parsed = run_program("python3", {"-m", "json.tool", in_of(f) + "/info.json"});
         EXPECT_EQ(parsed.exit_code, 0) << parsed.err;
     }},
};

}  // namespace

TEST_F(cdaconv_messages, rows)
{
    for (const message_row& row : message_rows) {
        SCOPED_TRACE(row.name);
        if (row.unprivileged && !runs_unprivileged()) {
            // The row is passed over with a printed line: GTEST_SKIP would leave the test and drop
            // the rows after it.
            std::printf("not run: %s (nobody cannot run %s)\n", row.name, CDACONV);
            continue;
        }
        // Several rows compare the folder's full list of entries, so nothing from the row before
        // may remain.
        for (const std::string& name : folder_entries(out))
            fs::remove_all(out + "/" + name);
        const std::vector<std::string> args = row.setup(*this, drive);
        // A first argument of -c marks a row written for the shell. Such a row runs with the
        // test's own rights, whatever its unprivileged flag says.
        const bool shell = !args.empty() && args[0] == "-c";
        const program_run run = shell ? run_program("/bin/sh", args) : cdaconv(args, row.unprivileged);
        // The checks of a row do not stop the loop, so one failing row does not hide the others.
        EXPECT_EQ(run.exit_code, row.exit_code) << run.err;
        for (const std::string& line : row.said)
            EXPECT_NE(run.err.find(line), std::string::npos) << "missing: " << line << "\nin: " << run.err;
        for (const std::string& words : row.not_said)
            EXPECT_EQ(run.err.find(words), std::string::npos) << "unwanted: " << words << "\nin: " << run.err;
        if (row.after)
            row.after(*this, run);
    }
}
