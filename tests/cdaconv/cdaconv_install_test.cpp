// cdaconv installed the way ./run install does it (cmake --install into a
// prefix), then run from another folder on a copy of the demo disc: it must
// load its plug-in and libraries from the prefix, not from the build folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cd_geometry.h"
#include "tests/cdaconv/cdaconv_support.h"

namespace fs = std::filesystem;

namespace {

// The INDEX 01 addresses of a one-file cue sheet, in sectors.
std::vector<int64_t> track_starts(const std::string& cue)
{
    std::ifstream in(cue);
    std::vector<int64_t> starts;
    std::string line;
    while (std::getline(in, line)) {
        int m = 0, s = 0, f = 0;
        if (std::sscanf(line.c_str(), " INDEX 01 %d:%d:%d", &m, &s, &f) == 3)
            starts.push_back((int64_t(m) * 60 + s) * 75 + f);
    }
    return starts;
}

class cdaconv_install : public cdaconv_folders {};

TEST_F(cdaconv_install, installed_program_rips_the_demo_disc_from_another_folder)
{
    const std::string prefix = folder + "/prefix";
    const program_run install = run_program(CDA_CMAKE, {"--install", CDA_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

    // The manual page beside the program; no run path of an installed
    // program or library leads back to the build folder.
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/man/man1/cdaconv.1"));
    for (const auto& entry : fs::recursive_directory_iterator(prefix + "/lib")) {
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        const program_run dynamic = run_program("readelf", {"-d", entry.path().string()});
        ASSERT_EQ(dynamic.exit_code, 0) << dynamic.err;
        EXPECT_EQ(dynamic.out.find(CDA_BUILD_DIR), std::string::npos) << entry.path() << dynamic.out;
    }

    const std::string disc = folder + "/disc";
    fs::create_directories(disc);
    for (const char* name : {"demo.cue", "demo.bin"})
        fs::copy_file(fs::path(CDA_DEMO_CUE).parent_path() / name, fs::path(disc) / name);
    const fs::path was = fs::current_path();
    fs::current_path(out);
    const program_run rip = run_program(prefix + "/bin/cdaconv", {"-q", "--drive", "D:=" + disc + "/demo.cue",
                                                                  "--all", "D:", "rip"});
    fs::current_path(was);
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    EXPECT_EQ(folder_entries(out + "/rip"),
              (std::vector<std::string>{"Track01.wav", "Track02.wav", "Track03.wav", "disc.cue", "rip.log"}));

    // The audio tracks hold the image's bytes; the DTS track is decoded, as
    // the build folder's cdaconv decodes it.
    const std::vector<uint8_t> image = read_file(disc + "/demo.bin");
    std::vector<int64_t> starts = track_starts(disc + "/demo.cue");
    ASSERT_EQ(starts.size(), 3u);
    starts.push_back(int64_t(image.size() / cd_sector_bytes));
    for (int track : {1, 3}) {
        SCOPED_TRACE(track);
        sound_file wav;
        ASSERT_TRUE(read_sound_file(out + "/rip/Track0" + std::to_string(track) + ".wav", wav));
        const std::vector<uint8_t> expected(image.begin() + starts[track - 1] * cd_sector_bytes,
                                            image.begin() + starts[track] * cd_sector_bytes);
        EXPECT_TRUE(sample_bytes(wav.samples) == expected);
    }
    const program_run reference = run_program(CDACONV, {"-q", "--drive", "D:=" + disc + "/demo.cue",
                                                        "D:\\Track02.cda", out + "/reference.wav"});
    ASSERT_EQ(reference.exit_code, 0) << reference.err;
    EXPECT_TRUE(read_file(out + "/rip/Track02.wav") == read_file(out + "/reference.wav"));
}

}  // namespace
