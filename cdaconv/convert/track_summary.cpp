// What a conversion says of a track: its summary line, its checksums, and
// why a -ss leaves nothing of it.
#include <cstdio>

#include "cdaconv/convert/track_conversion.h"
#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"

std::string track_checksum_text(const track_report& report)
{
    char crc[9], v1[9], v2[9];
    track_checksum_hex(report.checksums.crc32, crc);
    if (!report.accuraterip)
        return std::string("CRC32 ") + crc + (report.whole_track ? "" : " of the samples written");
    track_checksum_hex(report.checksums.accuraterip_v1, v1);
    track_checksum_hex(report.checksums.accuraterip_v2, v2);
    return std::string("CRC32 ") + crc + ", AccurateRip v1 " + v1 + " v2 " + v2;
}

std::string track_summary(const track_request& request, const track_report& report, const std::string& dts_warning)
{
    std::string text;
    if (request.summary) {
        const audio_format& format = report.format;
        char line[1024];
        std::snprintf(line, sizeof line, "%s, %lld frames of %d Hz %d ch%s, read at %.1fx, ",
                      text_clock(static_cast<double>(report.frames) / format.sample_rate, true).c_str(),
                      static_cast<long long>(report.frames), format.sample_rate, format.channels,
                      request.copy ? " (copied packets)" : "", report.speed);
        text += request.track.text + " -> " + request.output + ": " + line + track_checksum_text(report) + "\n";
    }
    if (!dts_warning.empty())
        text += "cdaconv: " + request.track.text + ": warning: " + dts_warning + "\n";
    return text;
}

std::string track_nothing_left(const track_request& request, double track_seconds)
{
    // The track's length is told as exactly as -ss: from the table of
    // contents when the run has it (the stream's duration is whole seconds).
    const disc_layout* disc = request.disc;
    const disc_track* track = disc != nullptr && disc->readable() ? disc->track(request.track.number) : nullptr;
    const std::string start = text_clock(*request.start, true);
    if (track == nullptr)
        return start + " leaves nothing to convert (the track lasts " + text_clock(track_seconds) +
               " in whole seconds)";
    const double length = static_cast<double>(track->length) / cd_sectors_per_second;
    std::string shown_start = start, shown_length = text_clock(length, true);
    // Hundredths that read alike get their thousandth, so that a start
    // past the end never reads as the length itself.
    if (shown_start == shown_length) {
        shown_start += static_cast<char>('0' + static_cast<int64_t>(*request.start * 1000 + 1e-6) % 10);
        shown_length += static_cast<char>('0' + static_cast<int64_t>(length * 1000 + 1e-6) % 10);
    }
    return shown_start + (*request.start >= length ? " is past the end of the track (" + shown_length + " long)"
                                                   : " leaves no whole frame before the end of the track (" +
                                                         shown_length + " long)");
}
