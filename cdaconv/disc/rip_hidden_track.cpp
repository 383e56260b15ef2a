#include "cdaconv/disc/rip_hidden_track.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/os/os.h"
#include "cdaconv/output/output.h"
#include "cdaconv/text/text.h"
#include "platform/cd_unique_drive.h"

namespace {

// Sectors a read asks for: a second of audio.
constexpr uint32_t hidden_read_sectors = cd_sectors_per_second;

// Reads sectors 0 .. `sectors` - 1 of the drive into `target`, summing
// them; false with the message when the drive or the file fails.
bool hidden_copy(const disc_layout& disc, int32_t sectors, output_target& target, track_report& report,
                 std::string& message)
{
    const cd_drive drive = cd_platform_drive();
    std::string why;
    const cd_unique_drive opened(drive, track_path_on(disc.letter, 1).device, &why);
    if (!opened) {
        message = why.empty() ? "drive " + disc.drive() + " does not open" : why;
        return false;
    }
    track_checksums sums(false, false);
    // Two blocks: one read into while the output writes the other. CD-DA
    // samples are little-endian, as the hosts cdaconv runs on: the sectors
    // are written as read.
    std::vector<int16_t> blocks[2];
    for (auto& b : blocks)
        b.resize(size_t(hidden_read_sectors) * cd_sector_bytes / sizeof(int16_t));
    const struct drained {
        output_target& target;
        ~drained() { target.drain(); }
    } drained{target};
    for (int32_t at = 0, n = 0; at < sectors; at += int32_t(hidden_read_sectors), n ^= 1) {
        auto* bytes = reinterpret_cast<uint8_t*>(blocks[n].data());
        if (cli_interrupted()) {
            message = "interrupted";
            return false;
        }
        const uint32_t count = uint32_t(std::min<int32_t>(int32_t(hidden_read_sectors), sectors - at));
        uint32_t delivered = 0;
        if (!drive.ops->read_raw(drive.env, opened.get(), uint32_t(at), count, bytes, &delivered) ||
            delivered != count * cd_sector_bytes) {
            message = "read refused at sector " + std::to_string(at);
            return false;
        }
        sums.add(bytes, delivered);
        if (!target.write(blocks[n].data(), delivered / 4, message))
            return false;
        report.frames += delivered / 4;
    }
    report.checksums = sums.values();
    report.whole_track = true;
    return true;
}

}  // namespace

hidden_rip rip_hidden_track(const disc_rip_request& request, const disc_layout& disc, const std::string& output,
                            rip_record& record)
{
    const int32_t sectors = disc.hidden_track_sectors();
    if (sectors <= 0)
        return hidden_rip::none;
    char length[96];
    std::snprintf(length, sizeof length, "hidden track before track 1 (%d sectors, %s)", static_cast<int>(sectors),
                  cli_clock(double(sectors) / cd_sectors_per_second, true).c_str());
    if (disc.hidden == hidden_track_content::silent) {
        const std::string line = std::string(length) + " is silent: not written";
        if (!request.quiet)
            std::fprintf(stderr, "%s %s\n", disc.drive().c_str(), line.c_str());
        record.warnings.push_back(line);
        return hidden_rip::silent;
    }
    const std::string name = track_path_on(disc.letter, 0).text;
    output_target target(output, request.track.container, request.track.overwrite);
    track_report report;
    std::string message = target.check();
    bool written = message.empty() && target.open(report.format, message) &&
                   hidden_copy(disc, sectors, target, report, message);
    if (written) {
        target.tag("TRACKNUMBER", "0");
        written = target.commit(message);
    }
    if (!written)
        message = output + ": " + std::string(length) + ": " + message;
    rip_track t;
    t.track = name + " (the hidden track before track 1)";
    t.file = output;
    t.written = written;
    if (written)
        t.report = report;
    else
        t.error = message;
    record.tracks.push_back(t);
    ++record.planned;
    if (!written) {
        record.warnings.push_back(message);
        os_fail(message);
        return hidden_rip::failed;
    }
    if (!request.quiet) {
        char crc[9];
        track_checksum_hex(report.checksums.crc32, crc);
        std::fprintf(stderr, "%s %s written to %s, CRC32 %s\n", disc.drive().c_str(), length, output.c_str(), crc);
    }
    return hidden_rip::written;
}
