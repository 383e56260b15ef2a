// Disc images as rippers and burning tools write them, read through the
// platform drive: the table of contents and every sector checked against a
// disc laid out by hand from the source samples.
#include "platform/cd_drive.h"
#include "tests/support/param_name.h"
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// Builds sheets and data files in memory from marked sectors, writes each set to a scratch folder
// and reads it back through drive D. The helpers make byte-swapped and WAVE forms of the same
// samples, so that most layouts must give the same disc. The test opens the drive, checks the
// table of contents against the case's start sectors, reads up to the lead-out in small packets
// and compares the result track by track. It changes the process's current folder for the run and
// puts it back at the end.
bytes swapped(bytes b)
{
    // Testing i + 1 keeps the pair inside the buffer: an odd last byte stays where it is, and an
    // empty buffer does not wrap size() - 1 round.
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

void put32(bytes& b, uint32_t v)
{
    // Lowest byte first, as RIFF wants it: 44100 (0xAC44) is appended as 44 AC 00 00.
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A RIFF WAVE file around `pcm`, with a LIST chunk before the data as
// rippers write them.
bytes wave(const bytes& pcm, uint16_t channels = 2, uint32_t rate = 44100, uint16_t bits = 16)
{
    bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk, 14 for
    // LIST, 8 for the data header, then the samples. Changing the LIST chunk means changing the 14
    // too.
    put32(b, uint32_t(4 + 24 + 14 + 8 + pcm.size()));
    for (char c : std::string("WAVEfmt "))
        b.push_back(uint8_t(c));
    put32(b, 16);
    // Two 16-bit fields in one write: format 1 (PCM) in the low half and the channels in the high
    // half, so stereo gives the bytes 01 00 02 00.
    put32(b, 1 | uint32_t(channels) << 16);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    // Bytes per frame below, bits per sample above: 2 * 16 / 8 = 4 and 16 for the defaults.
    put32(b, uint32_t(channels * bits / 8) | uint32_t(bits) << 16);
    // The explicit length 14 carries the NUL bytes of the chunk size; without it the string would
    // end after "LIST\x06".
    for (char c : std::string("LIST\x06\0\0\0INFOab", 14))
        b.push_back(uint8_t(c));
    for (char c : std::string("data"))
        b.push_back(uint8_t(c));
    put32(b, uint32_t(pcm.size()));
    b.insert(b.end(), pcm.begin(), pcm.end());
    return b;
}

struct image_file {
    std::string name;
    bytes content;
};

// The disc must hold starts.back() whole sectors, since the comparison reads it that far without
// checking its size.
struct image_case {
    const char* label;
    std::string sheet_name;
    std::string sheet;
    std::vector<image_file> files;
    std::vector<uint32_t> starts;  // tracks' first sectors, then the lead-out
    bytes disc;                    // every sector from 0 to the lead-out
};

std::vector<image_case> read_cases()
{
    // The first argument is the first mark and the second the sector count. Track 2's marks carry
    // on at 310, so a sector served from the wrong place shows up as a difference.
    const bytes t1 = marked_sectors(0, 310), t2 = marked_sectors(310, 300);
    auto cat = [](std::vector<bytes> parts) {
        bytes b;
        for (const bytes& p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    const bytes both = cat({t1, t2});
    // At 75 frames a second, 00:04:10 is 4 * 75 + 10 = sector 310, the length of t1.
    const std::string two_tracks = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                   "  TRACK 02 AUDIO\n    INDEX 01 00:04:10\n";
    const bytes silence(size_t(150) * cd_sector_bytes, 0);
    // The PREGAP case adds 2 * 75 = 150 sectors that are in no file, moving track 2 to 460 and the
    // lead-out to 760, while its INDEX 01 still counts within the file. The byte-order mark is a
    // literal of its own because the F of FILE would otherwise be read as another hex digit of
    // \xBF.
    return {
        {"bin of another name", "disc.cue", "FILE \"Album (2001).bin\" BINARY\n" + two_tracks,
         {{"Album (2001).bin", both}}, {0, 310, 610}, both},
        {"bin of other case", "disc.cue", "FILE \"DISC.BIN\" BINARY\n" + two_tracks,
         {{"disc.bin", both}}, {0, 310, 610}, both},
        {"byte-order mark", "disc.cue", "\xEF\xBB\xBF" "FILE \"disc.bin\" BINARY\r\n" + two_tracks,
         {{"disc.bin", both}}, {0, 310, 610}, both},
        {"motorola", "disc.cue", "FILE \"disc.bin\" MOTOROLA\n" + two_tracks,
         {{"disc.bin", swapped(both)}}, {0, 310, 610}, both},
        {"wave single file", "disc.cue", "FILE \"disc.wav\" WAVE\n" + two_tracks,
         {{"disc.wav", wave(both)}}, {0, 310, 610}, both},
        {"file per track", "disc.cue",
         "FILE \"01.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"02.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         {{"01.bin", t1}, {"02.bin", t2}}, {0, 310, 610}, both},
        // Track 2's INDEX 00 gap (sectors 260..309) lies at the end of the
        // first file: on the disc it belongs to track 1.
        {"wave per track with index 00 gaps", "disc.cue",
         "FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:03:35\n"
         "FILE \"02.wav\" WAVE\n    INDEX 01 00:00:00\n",
         {{"01.wav", wave(t1)}, {"02.wav", wave(t2)}}, {0, 310, 610}, both},
        {"pregap as silence", "disc.cue",
         "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:04:10\n",
         {{"disc.bin", both}}, {0, 460, 760}, cat({t1, silence, t2})},
        {"toc big-endian raw audio", "disc.toc",
         "CD_DA\nTRACK AUDIO\nFILE \"disc.raw\" 0 00:04:10\nTRACK AUDIO\nFILE \"disc.raw\" 00:04:10 00:04:00\n",
         {{"disc.raw", swapped(both)}}, {0, 310, 610}, both},
    };
}

// A case as GoogleTest names its parameter: by its label.
void PrintTo(const image_case& c, std::ostream* os)
{
    *os << c.label;
}

class image_reads : public ::testing::TestWithParam<image_case> {};

TEST_P(image_reads, toc_and_every_sector_are_the_discs)
{
    const image_case& c = GetParam();
    const fs::path dir = test_scratch_dir();
    std::ofstream(dir / c.sheet_name, std::ios::binary) << c.sheet;
    for (const image_file& f : c.files)
        std::ofstream(dir / f.name, std::ios::binary).write(reinterpret_cast<const char*>(f.content.data()),
                                                            std::streamsize(f.content.size()));
    // libcdio's cdrdao driver opens a TOC's files from the current folder.
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    const drive_mapping d('D', (dir / c.sheet_name).string());

    const cd_drive drive = cd_platform_drive();
    cd_drive_handle h = drive.ops->open(drive.env, "\\\\.\\D:", nullptr);
    ASSERT_NE(h, nullptr);
    // The drive names its image as the drive letter's mapping does.
    ASSERT_NE(drive.ops->source, nullptr);
    const cd_drive_source source = drive.ops->source(drive.env, h);
    EXPECT_TRUE(source.image);
    EXPECT_EQ(source.name, (dir / c.sheet_name).string());
    cd_toc toc{};
    ASSERT_TRUE(drive.ops->read_toc(drive.env, h, &toc));
    const size_t tracks = c.starts.size() - 1;
    EXPECT_EQ(toc.first_track, 1);
    EXPECT_EQ(toc.last_track, tracks);
    for (size_t i = 0; i <= tracks; ++i) {
        const cd_toc_entry& e = toc.entries[i];
        EXPECT_EQ(cd_msf_to_sector(e.address[1], e.address[2], e.address[3]), int32_t(c.starts[i])) << i;
        EXPECT_EQ(e.track_number, i < tracks ? i + 1 : 0xAA);
        EXPECT_EQ(e.control_adr & 0x04, 0) << "audio";
    }
    const uint32_t lead_out = c.starts.back();
    bytes got(size_t(lead_out) * cd_sector_bytes);
    for (uint32_t s = 0; s < lead_out; s += 4) {
        const uint32_t n = std::min(4u, lead_out - s);
        uint32_t delivered = 0;
        ASSERT_TRUE(drive.ops->read_raw(drive.env, h, s, n, got.data() + size_t(s) * cd_sector_bytes, &delivered))
            << "sector " << s;
        EXPECT_EQ(delivered, n * cd_sector_bytes);
    }
    for (size_t t = 0; t < tracks; ++t)
        EXPECT_TRUE(std::equal(got.begin() + long(c.starts[t]) * cd_sector_bytes,
                               got.begin() + long(c.starts[t + 1]) * cd_sector_bytes,
                               c.disc.begin() + long(c.starts[t]) * cd_sector_bytes))
            << "track " << t + 1;
    uint32_t delivered = 0;
    bytes one(cd_sector_bytes);
    EXPECT_FALSE(drive.ops->read_raw(drive.env, h, lead_out, 1, one.data(), &delivered)) << "past the data";
    drive.ops->release(drive.env, h);

    fs::current_path(was);
}

// GoogleTest takes only letters, digits and underscores in these names and wants them distinct, so
// labels must still differ after param_name.
INSTANTIATE_TEST_SUITE_P(layouts, image_reads, ::testing::ValuesIn(read_cases()),
                         [](const auto& param_info) { return param_name(param_info.param.label); });

}  // namespace
