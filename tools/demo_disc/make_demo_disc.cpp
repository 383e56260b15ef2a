// cda_make_demo_disc OUTDIR: writes OUTDIR/demo.cue and OUTDIR/demo.bin, an
// audio-CD image of three tracks:
//   1  20 s of music-like PCM
//   2  10 s of DTS-CD: ffmpeg's DTS encoder at 1,234,800 bit/s, 14-bit
//      little-endian words, as a DTS audio CD carries them
//   3  3 s of music-like PCM
// ffmpeg must be on the PATH.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cd_geometry.h"
#include "tools/demo_disc/demo_music.h"
#include "tools/disc_image/disc_image.h"
#include "tools/dts_pack/dts_packing.h"

// Renders three pieces to samples, passes the second through an external encoder, and hands each
// track to write_bin_cue as a sector count plus a callback that serves its bytes. The encoded
// track comes first: its length is known only after encoding, and a failure there ends the program
// before any image file is touched. Temporary files live in the output folder and are removed
// after the encoder has run.
extern char** environ;

namespace {

// The roots and minor flags of a piece are read with the same index, so both arrays need as many
// entries as the chord count given to demo_render: 4, 5 and 2.
constexpr int piece1_roots[] = {60, 57, 53, 55};  // C Am F G
constexpr bool piece1_minor[] = {false, true, false, false};
constexpr int piece2_roots[] = {62, 58, 53, 60, 57};  // Dm Bb F C A
constexpr bool piece2_minor[] = {true, false, false, false, false};
constexpr int piece3_roots[] = {64, 69};  // E A
constexpr bool piece3_minor[] = {false, false};

// Starts the program without a shell, so paths with spaces need no quoting. True only for a normal
// exit with code 0; death by a signal counts as failure. args must not be empty.
bool demo_run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which must stay unchanged until the spawn.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Track 2's payload: the piece encoded to DTS, re-packed into 14-bit words.
bool demo_dts_payload(const std::filesystem::path& work, std::vector<uint8_t>& out, std::string& error)
{
    const std::vector<int16_t> pcm = demo_render({piece2_roots, piece2_minor, 5, 2.0, 0.5, 77}, 10 * cd_sample_rate);
    const std::string source = (work / ".demo-dts-source.raw").string();
    const std::string encoded = (work / ".demo-dts.dts").string();
    {
        // The block closes the stream, so all samples are flushed before ffmpeg opens the file.
        std::ofstream raw(source, std::ios::binary);
        raw.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        if (!raw) {
            error = "cannot write " + source;
            return false;
        }
    }
    const std::string sample_rate = std::to_string(cd_sample_rate);
    const bool encoded_ok = demo_run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                      "-f", "s16le", "-ar", sample_rate, "-ac", "2", "-i", source,
                                      "-c:a", "dca", "-strict", "-2", "-b:a", "1234800", "-ar", sample_rate,
                                      "-f", "dts", encoded});
    // Removed before the result is looked at, so success and failure both clean up.
    std::filesystem::remove(source);
    if (!encoded_ok) {
        std::filesystem::remove(encoded);
        error = "ffmpeg could not encode the DTS track (is ffmpeg installed?)";
        return false;
    }
    std::ifstream in(encoded, std::ios::binary);
    const std::vector<uint8_t> be16((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(encoded);
    // Each 16-bit word carries 14 bits of payload, so 1,234,800 bit/s grows to 1,411,200, exactly
    // the rate of 16-bit stereo at 44,100 Hz.
    return dts_repack(be16, dts_packing::le14, out, error);
}

// std::function may be copied; the shared pointer lets the copies use one buffer and keeps it
// alive. With 5000 bytes, sector 2 starts at 4704, gets the last 296 bytes and stays zero after
// them.
std::function<void(uint32_t, uint8_t*)> demo_fill_from(std::vector<uint8_t> bytes)
{
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    return [shared](uint32_t index, uint8_t* sector) {
        const size_t at = static_cast<size_t>(index) * cd_sector_bytes;
        std::memset(sector, 0, cd_sector_bytes);
        // Also keeps the unsigned subtraction below from wrapping for sectors past the end.
        if (at < shared->size())
            std::memcpy(sector, shared->data() + at, std::min<size_t>(cd_sector_bytes, shared->size() - at));
    };
}

// Splits samples by shifts, low byte first whatever the host's byte order: -2 becomes FE FF.
std::vector<uint8_t> demo_bytes(const std::vector<int16_t>& pcm)
{
    std::vector<uint8_t> bytes(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(pcm[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((pcm[i] >> 8) & 0xFF);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cda_make_demo_disc OUTDIR\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    // Lengths that are not whole packets of four sectors, so the last packet
    // of a track is a short one.
    const uint32_t track1_sectors = 20 * cd_sectors_per_second + 1;
    // 227 sectors end in a packet of three; track 1's 1501 end in a packet of one.
    const uint32_t track3_sectors = 3 * cd_sectors_per_second + 2;
    std::vector<uint8_t> dts;
    std::string error;
    if (!demo_dts_payload(folder, dts, error)) {
        std::fprintf(stderr, "cda_make_demo_disc: %s\n", error.c_str());
        return 1;
    }
    // Rounds up, so 2353 bytes take two sectors. Must be computed before dts is moved from below.
    const uint32_t track2_sectors = static_cast<uint32_t>((dts.size() + cd_sector_bytes - 1) / cd_sector_bytes);

    std::vector<disc_image_track> tracks(3);
    tracks[0].sectors = track1_sectors;
    // Four chords of 2.5 s last 10 s, so the progression plays twice in this track.
    tracks[0].fill = demo_fill_from(demo_bytes(
        demo_render({piece1_roots, piece1_minor, 4, 2.5, 1.0, 12345}, track1_sectors * cd_frames_per_sector)));
    tracks[1].sectors = track2_sectors;
    tracks[1].fill = demo_fill_from(std::move(dts));
    tracks[2].sectors = track3_sectors;
    tracks[2].fill = demo_fill_from(demo_bytes(
        demo_render({piece3_roots, piece3_minor, 2, 0.75, 1.0, 999}, track3_sectors * cd_frames_per_sector)));

    const std::string cue = (folder / "demo.cue").string();
    if (const std::string failed = write_bin_cue(cue, tracks); !failed.empty()) {
        std::fprintf(stderr, "cda_make_demo_disc: %s\n", failed.c_str());
        return 1;
    }
    std::printf("wrote %s and its BIN file:\n", cue.c_str());
    const char* what[] = {"music-like PCM", "DTS-CD (14-bit little-endian words)", "music-like PCM, short"};
    for (size_t i = 0; i < tracks.size(); ++i)
        std::printf("  track %zu: %5u sectors, %6.2f s, %s\n", i + 1, tracks[i].sectors,
                    tracks[i].sectors / double(cd_sectors_per_second), what[i]);
    return 0;
}
