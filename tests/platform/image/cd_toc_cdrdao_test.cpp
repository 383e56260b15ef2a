// TOC files laid out by the TOC reader as cdrdao itself lays them out:
// `cdrdao show-toc` prints each track's START and the disc's END, and the
// drive's table of contents must give the same sectors. Skipped where cdrdao
// is not installed.
#include "platform/cd_drive.h"
#include "tests/support/image_writers.h"
#include "tests/support/param_name.h"
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct cdrdao_case {
    const char* label;
    const char* toc;
};

void PrintTo(const cdrdao_case& c, std::ostream* os)
{
    *os << c.label;
}

// Layouts a TOC's statements make: gaps by START and PREGAP, the last track
// with START, silence, a piece that ends inside a sector, a data track first.
std::vector<cdrdao_case> cdrdao_cases()
{
    return {
        {"read-cd with START on every later track",
         "CD_DA\nTRACK AUDIO\nFILE \"data.bin\" 0 00:04:00\nTRACK AUDIO\nFILE \"data.bin\" 00:04:00 00:04:20\n"
         "START 00:00:20\nTRACK AUDIO\nFILE \"data.bin\" 00:08:20 00:04:10\nSTART 00:00:30\n"},
        {"pregaps and a piece ending inside a sector",
         "CD_DA\nTRACK AUDIO\nPREGAP 00:02:00\nFILE \"one.raw\" 0\nTRACK AUDIO\nPREGAP 00:00:10\n"
         "FILE \"one.raw\" 0 00:03:10\nTRACK AUDIO\nFILE \"three.raw\" #4 0 1000\nSILENCE 00:04:00\n"},
        {"data track first",
         "CD_ROM\nTRACK MODE1\nDATAFILE \"data.bin\" 00:02:50\nZERO 00:00:10\nTRACK AUDIO\nPREGAP 00:02:00\n"
         "FILE \"data.bin\" #400000 0 00:03:00\nTRACK AUDIO\nSILENCE 00:00:05\nSTART\nFILE \"one.raw\" 0 00:03:00\n"
         "INDEX 00:01:00\n"},
        {"wave files and SWAP",
         "CD_DA\nTRACK AUDIO\nFILE \"two.wav\" 0\nTRACK AUDIO\nAUDIOFILE \"one.raw\" SWAP 00:01:00 00:02:00\n"
         "START 00:00:40\n"},
    };
}

// The sectors `cdrdao show-toc` gives: each track's START, then the END of
// the last. cdrdao opens a TOC's files from the current folder: it runs in
// the TOC's own.
std::vector<int32_t> cdrdao_starts(const fs::path& toc)
{
    const std::string command = "cd '" + toc.parent_path().string() + "' && " + std::string(CDA_CDRDAO) +
                                " show-toc '" + toc.filename().string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    if (pipe != nullptr)
        ::pclose(pipe);
    std::vector<int32_t> starts;
    int32_t end = -1;
    const std::regex line(R"((START|END\*?) +\d+:\d+:\d+\( *(\d+)\))");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == "START")
            starts.push_back(std::stoi((*it)[2]));
        else
            end = std::stoi((*it)[2]);
    }
    if (end < 0)
        ADD_FAILURE() << output;
    starts.push_back(end);
    return starts;
}

class toc_as_cdrdao : public ::testing::TestWithParam<cdrdao_case> {};

TEST_P(toc_as_cdrdao, gives_cdrdaos_starts_and_end)
{
    if (std::string(CDA_CDRDAO).empty() || !fs::exists(CDA_CDRDAO))
        GTEST_SKIP() << "cdrdao is not installed";
    const fs::path dir = test_scratch_dir() / param_name(GetParam().label);
    fs::create_directories(dir);
    auto write = [&](const char* name, const image_bytes& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    write("data.bin", seeded_audio(930, 1));
    write("one.raw", seeded_audio(300, 2));
    image_bytes three = seeded_audio(300, 3);
    three.resize(three.size() + 4);
    write("three.raw", three);
    write("two.wav", wave_file(seeded_audio(310, 4)));
    std::ofstream(dir / "disc.toc") << GetParam().toc;

    const drive_mapping d('T', (dir / "disc.toc").string());
    const cd_drive drive = cd_platform_drive();
    cd_drive_handle h = drive.ops->open(drive.env, "\\\\.\\T:", nullptr);
    ASSERT_NE(h, nullptr);
    cd_toc toc{};
    ASSERT_TRUE(drive.ops->read_toc(drive.env, h, &toc));
    drive.ops->release(drive.env, h);
    std::vector<int32_t> ours;
    for (int i = 0; i <= toc.last_track - toc.first_track + 1; ++i)
        ours.push_back(cd_toc_entry_sector(toc.entries[i]));
    EXPECT_EQ(ours, cdrdao_starts(dir / "disc.toc"));
}

INSTANTIATE_TEST_SUITE_P(layouts, toc_as_cdrdao, ::testing::ValuesIn(cdrdao_cases()),
                         [](const auto& param_info) { return param_name(param_info.param.label); });

}  // namespace
