// Writes a small BIN/CUE demo disc and lists its tracks as the track reader
// finds them through the libcdio drive backend (drive D is the image).
//
//   cda_demo_disc_listing [FOLDER]    (default: demo/ under the current folder)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "cdrom/cd_track_reader.h"
#include "tools/disc_image/disc_image.h"

namespace {

// A quiet stereo tone, so the image plays as audio too.
disc_image_track tone_track(uint32_t sectors, double hertz)
{
    return {sectors, [hertz](uint32_t index, uint8_t* sector) {
                for (uint32_t i = 0; i < 588; ++i) {
                    const double t = double(index * 588 + i) / 44100.0;
                    const auto v = static_cast<int16_t>(6000.0 * std::sin(2 * std::numbers::pi * hertz * t));
                    const auto u = static_cast<uint16_t>(v);
                    for (int ch = 0; ch < 2; ++ch) {
                        sector[i * 4 + ch * 2] = static_cast<uint8_t>(u & 0xFF);
                        sector[i * 4 + ch * 2 + 1] = static_cast<uint8_t>(u >> 8);
                    }
                }
            }};
}

// Reads the whole track in packets of four sectors; returns the sectors delivered.
uint64_t sectors_delivered(cd_track_reader& reader)
{
    std::vector<uint8_t> packet(4 * cd_sector_bytes);
    uint64_t bytes = 0;
    for (;;) {
        const uint32_t n = reader.read_sectors(packet.data(), uint32_t(packet.size()));
        if (n == 0 || n == cd_track_reader::read_failed)
            return bytes / cd_sector_bytes;
        bytes += n;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "demo";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string cue = (folder / "demo_disc.cue").string();
    // Lengths in sectors: 20 s, 30 s and a bit, 13 s and a bit.
    const std::string failure =
        write_bin_cue(cue, {tone_track(1500, 440.0), tone_track(2251, 554.37), tone_track(977, 659.25)});
    if (!failure.empty()) {
        std::fprintf(stderr, "cda_demo_disc_listing: %s\n", failure.c_str());
        return 1;
    }
    ::setenv("CDA_DRIVE_D", cue.c_str(), 1);
    std::printf("disc image %s as drive D\n\n", cue.c_str());
    std::printf("%-16s %-8s %5s %12s %12s %9s %9s  %s\n", "track file", "device", "track",
                "first sector", "last sector", "duration", "delivered", "status");

    int last_track = 1;
    for (int n = 1; n <= last_track; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "D:\\Track%02d.cda", n);
        char device[7];
        cd_device_path(path, device);
        cd_track_reader reader;
        const cd_track_status status = reader.open_track(path);
        if (status == cd_track_status::ok)
            last_track = reader.toc.last_track;
        const uint64_t delivered = sectors_delivered(reader);
        const int32_t seconds = reader.duration_seconds();
        std::printf("%-16s %-8s %5d %12d %12d %6d:%02d %9llu  %s\n", path, device, reader.track_number,
                    reader.first_sector, reader.last_sector, seconds / 60, seconds % 60,
                    static_cast<unsigned long long>(delivered), cd_track_status_text(status));
        if (status != cd_track_status::ok)
            return 1;
    }
    return 0;
}
