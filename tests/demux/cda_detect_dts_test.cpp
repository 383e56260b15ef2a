#include "demux/cda_detect_dts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cdrom/cd_track_reader.h"
#include "tests/demux/guarded_drive.h"
#include "tests/support/scripted_drive.h"
#include "tests/support/test_files.h"
#include "tools/dts_pack/dts_packing.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint32_t scan_bytes = 8 * cd_sector_bytes;  // what the detection reads
constexpr uint32_t last_found = 18762;                // last data offset a header is found at
constexpr int32_t track_sectors = 3000;

// The samples of the music-like source: its WAV file's data chunk.
bytes pcm_music()
{
    const bytes wav = fixture("pcm_stereo_source.wav");
    for (size_t at = 12; at + 8 <= wav.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &wav[at + 4], 4);
        if (std::memcmp(&wav[at], "data", 4) == 0)
            return {wav.begin() + long(at + 8), wav.begin() + long(std::min(wav.size(), at + 8 + size))};
        at += 8 + size;
    }
    ADD_FAILURE() << "no data chunk in pcm_stereo_source.wav";
    return {};
}

const bytes& stereo_be16()
{
    static const bytes stream = fixture("dts_stereo.dts");
    return stream;
}

bytes packed(const bytes& be16, dts_packing packing)
{
    bytes out;
    std::string error;
    EXPECT_TRUE(dts_repack(be16, packing, out, error)) << error;
    return out;
}

// The first frame of a 16-bit big-endian stream, re-packed.
bytes first_frame(const bytes& be16, dts_packing packing)
{
    const uint32_t length = dts_be16_frame_length(be16.data(), be16.size());
    return packed(bytes(be16.begin(), be16.begin() + length), packing);
}

bytes first_frame(dts_packing packing)
{
    return first_frame(stereo_be16(), packing);
}

// `data` with `frame` laid over it from byte `at`.
bytes with_frame(bytes data, const bytes& frame, uint32_t at)
{
    if (data.size() < at + frame.size())
        data.resize(at + frame.size());
    std::copy(frame.begin(), frame.end(), data.begin() + at);
    return data;
}

// One single-track disc whose track begins with `content`, read through a
// scan reader on D:\Track01.cda.
struct disc_fixture {
    explicit disc_fixture(const bytes& content) : disc({track_sectors}), guard(disc), reader(guard.drive())
    {
        disc.put_bytes(0, content);
    }

    bool detect(const char* path = "D:\\Track01.cda")
    {
        reader.open_track(path);
        const bool found = cda_detect_dts(reader);
        guard.unpoison();
        return found;
    }

    scripted_drive disc;
    guarded_drive guard;
    cd_track_reader reader;
};

const char* name_of(dts_packing packing)
{
    switch (packing) {
    case dts_packing::be16: return "be16";
    case dts_packing::le16: return "le16";
    case dts_packing::be14: return "be14";
    case dts_packing::le14: return "le14";
    }
    return "?";
}

constexpr dts_packing all_packings[] = {dts_packing::be16, dts_packing::le16, dts_packing::be14,
                                        dts_packing::le14};

}  // namespace

TEST(cda_detect_dts, finds_encoded_streams_in_every_packing)
{
    const char* files[] = {"dts_stereo_be16.bin", "dts_stereo_le16.bin", "dts_stereo_be14.bin",
                           "dts_stereo_le14.bin", "dts_51_le14.bin"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        disc_fixture f(fixture(file));
        EXPECT_TRUE(f.detect());
        // One read of the track's first eight sectors, and the position after them.
        ASSERT_EQ(f.disc.reads.size(), 1u);
        EXPECT_EQ(f.disc.reads[0], std::make_pair(0u, 8u));
        EXPECT_EQ(f.reader.next_sector, 8u);
    }
}

// A frame inside music: found wherever its header ends within the scanned
// bytes, whatever the header's alignment in the data. The 24 kHz headers are
// refused by libdca at some addresses that are not 4-byte aligned.
TEST(cda_detect_dts, finds_a_header_only_where_it_is_scanned)
{
    const bytes music = pcm_music();
    const bytes stream_24k = fixture("dts_stereo_24k.dts");
    const struct {
        const char* stream;
        bytes frame;
    } frames[] = {
        {"44.1 kHz be16", first_frame(dts_packing::be16)},
        {"44.1 kHz le16", first_frame(dts_packing::le16)},
        {"44.1 kHz be14", first_frame(dts_packing::be14)},
        {"44.1 kHz le14", first_frame(dts_packing::le14)},
        {"24 kHz le16", first_frame(stream_24k, dts_packing::le16)},
        {"24 kHz le14", first_frame(stream_24k, dts_packing::le14)},
    };
    const struct {
        uint32_t at;
        bool found;
    } cases[] = {{0, true},     {1, true},     {2, true},           {3, true},
                 {4097, true},  {9407, true},  {last_found, true},  {last_found + 1, false},
                 {18802, false}, {scan_bytes - 14, false}};
    for (const auto& frame : frames) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(frame.stream) + " at " + std::to_string(c.at));
            disc_fixture f(with_frame(music, frame.frame, c.at));
            EXPECT_EQ(f.detect(), c.found);
        }
    }
}

TEST(cda_detect_dts, answers_no_for_audio_without_an_accepted_header)
{
    const bytes music = pcm_music();
    ASSERT_GT(music.size(), scan_bytes);
    disc_fixture pcm(music);
    EXPECT_FALSE(pcm.detect());
    disc_fixture silence(bytes(scan_bytes, 0));
    EXPECT_FALSE(silence.detect());

    // Sync words whose header gives a sampling-frequency code libdca maps to
    // no rate (0), in every packing: no. The same frame with its own code is
    // found (previous test), so only the code makes the difference.
    const uint32_t length = dts_be16_frame_length(stereo_be16().data(), stereo_be16().size());
    bytes bad(stereo_be16().begin(), stereo_be16().begin() + length);
    ASSERT_EQ((bad[8] >> 2) & 0xF, 8) << "the stream is not 44.1 kHz";  // bits 66..69
    bad[8] = static_cast<uint8_t>(bad[8] & ~0x3C);
    for (dts_packing packing : all_packings) {
        SCOPED_TRACE(name_of(packing));
        disc_fixture f(with_frame(music, packed(bad, packing), 1000));
        EXPECT_FALSE(f.detect());
    }
}

TEST(cda_detect_dts, answers_no_when_the_read_delivers_nothing)
{
    const bytes dts = fixture("dts_stereo_le14.bin");
    {
        SCOPED_TRACE("track not on the disc");
        disc_fixture f(dts);
        EXPECT_FALSE(f.detect("D:\\Track02.cda"));
        EXPECT_EQ(f.disc.read_requests, 0);
    }
    {
        SCOPED_TRACE("position past the track's end");
        disc_fixture f(dts);
        f.reader.open_track("D:\\Track01.cda");
        f.reader.next_sector = track_sectors;
        EXPECT_FALSE(cda_detect_dts(f.reader));
        EXPECT_EQ(f.disc.read_requests, 0);
    }
    {
        // The drive wrote DTS sectors into the buffer before it gave up: a
        // refused read delivers nothing, whatever the buffer holds.
        SCOPED_TRACE("refused read");
        disc_fixture f(dts);
        f.disc.refused_sectors = {5};
        f.disc.scribble_on_refusal = true;
        EXPECT_FALSE(f.detect());
        EXPECT_EQ(f.disc.read_requests, 1);
    }
}

// The drive writes all eight sectors but reports fewer bytes: only the bytes
// reported are scanned (under AddressSanitizer the rest are poisoned).
TEST(cda_detect_dts, scans_only_the_bytes_delivered)
{
    const bytes music = pcm_music();
    const bytes frame = first_frame(dts_packing::le14);
    const struct {
        uint32_t delivered;
        uint32_t at;
        bool found;
    } cases[] = {
        {9408, 0, true},    {9408, 9394, true},   {9408, 9395, false},
        {5000, 4986, true}, {5000, 4987, false},  {14, 0, true},       {13, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.delivered) + " bytes delivered, header at " + std::to_string(c.at));
        disc_fixture f(with_frame(music, frame, c.at));
        f.disc.reported_delta = -int64_t(scan_bytes - c.delivered);
        EXPECT_EQ(f.detect(), c.found);
        EXPECT_EQ(f.reader.next_sector, 8u);
    }
}

TEST(cda_detect_dts, detections_on_four_threads_agree)
{
    const bytes music = pcm_music();
    const bytes contents[4] = {fixture("dts_stereo_be14.bin"), music,
                               with_frame(music, first_frame(dts_packing::le16), last_found),
                               with_frame(music, first_frame(dts_packing::le14), last_found + 1)};
    const bool expected[4] = {true, false, true, false};
    int answers[4][25] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            disc_fixture f(contents[t]);
            for (int& answer : answers[t]) {
                answer = f.detect();
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        for (int answer : answers[t])
            EXPECT_EQ(answer != 0, expected[t]) << "thread " << t;
}

// The channels a found header's frames decode to, as ffmpeg's decoder gives
// them for the two fixtures: stereo, and 5.1 with its LFE channel.
TEST(cda_detect_dts, tells_the_channels_of_the_header_it_found)
{
    const struct {
        const char* stream;
        int channels;
    } cases[] = {{"dts_stereo.dts", 2}, {"dts_51.dts", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        disc_fixture f(packed(fixture(c.stream), dts_packing::le14));
        f.reader.open_track("D:\\Track01.cda");
        int channels = 0;
        EXPECT_TRUE(cda_detect_dts(f.reader, &channels));
        f.guard.unpoison();
        EXPECT_EQ(channels, c.channels);
    }
}
