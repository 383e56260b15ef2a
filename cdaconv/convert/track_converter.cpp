#include "cdaconv/convert/convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/convert/progress.h"
#include "cdaconv/convert/sample_output.h"
#include "cdaconv/os/os.h"
#include "cdaconv/output/output.h"
#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"
#include "platform/cd_track_path.h"

namespace {

// An opened decoder on the stream's codec context.
class opened_decoder {
public:
    ~opened_decoder()
    {
        if (context_ != nullptr)
            avcodec_close(context_);
    }
    bool open(AVCodecContext* context, std::string& message)
    {
        AVCodec* codec = avcodec_find_decoder(context->codec_id);
        if (codec == nullptr) {
            char text[64];
            std::snprintf(text, sizeof text, "no decoder for codec id 0x%X", unsigned(context->codec_id));
            message = text;
            return false;
        }
        if (const int result = avcodec_open(context, codec); result < 0) {
            message = std::string("cannot open decoder ") + codec->name + " (error " +
                      std::to_string(result) + ")";
            return false;
        }
        context_ = context;
        return true;
    }

private:
    AVCodecContext* context_ = nullptr;
};

// Owns one packet read from the input.
struct read_packet {
    AVPacket packet;
    read_packet() { av_init_packet(&packet); }
    ~read_packet() { av_free_packet(&packet); }
    read_packet(const read_packet&) = delete;
    read_packet& operator=(const read_packet&) = delete;
};

// The time in the track of a byte position, counted in sectors.
std::string track_time_at(int64_t start_seconds, int64_t bytes)
{
    const int64_t sectors = start_seconds * cd_sectors_per_second + bytes / cd_sector_bytes;
    return cli_clock(static_cast<double>(sectors) / cd_sectors_per_second, true);
}

// Where the first sample lands in the output: behind the 44-byte header a
// WAV file of 16-bit PCM in one or two channels has.
size_t first_sample_offset(const track_request& request)
{
    return request.container == audio_container::wav ? 44 : 0;
}

// The FLAC comments of a track: its place on the disc and its CRC32.
void track_tag(output_target& target, const disc_layout* disc, int number, const track_report& report)
{
    target.tag("TRACKNUMBER", std::to_string(number));
    if (disc != nullptr) {
        target.tag("TRACKTOTAL", std::to_string(disc->audio_session_tracks()));
        if (const std::string id = disc_musicbrainz_id(*disc); !id.empty())
            target.tag("MUSICBRAINZ_DISCID", id);
    }
    if (report.whole_track) {
        char crc[9];
        track_checksum_hex(report.checksums.crc32, crc);
        target.tag("CRC32", crc);
    }
}

}  // namespace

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

track_outcome convert_track(const track_request& request, std::string& message)
{
    opened_track input;
    if (!input.open(request.track, message)) {
        message = request.track + ": " + message;
        return track_outcome::not_opened;
    }
    output_target target(request.output, request.container, request.overwrite);
    if (const std::string problem = target.check(); !problem.empty()) {
        message = request.output + ": " + problem;
        return track_outcome::failed;
    }
    AVCodecContext* context = input.stream()->codec;
    opened_decoder decoder;
    if (!request.copy && !decoder.open(context, message)) {
        message = request.track + ": " + message;
        return track_outcome::failed;
    }

    const int64_t start_seconds = request.start ? static_cast<int64_t>(*request.start) : 0;
    if (request.start) {
        const int64_t target_time = std::llround(*request.start * static_cast<double>(AV_TIME_BASE));
        if (const int result = av_seek_frame(input.format(), 0, target_time, 0); result < 0) {
            message = request.track + ": seek to " + cli_clock(*request.start, true) + " refused";
            return track_outcome::failed;
        }
    }
    const double track_seconds = static_cast<double>(input.format()->duration) / AV_TIME_BASE;
    double expected = std::max(0.0, track_seconds - static_cast<double>(start_seconds));
    if (request.length)
        expected = std::min(expected, *request.length + 1);
    progress_meter progress(request.track, static_cast<int64_t>(expected * cd_bytes_per_second), request.show_bar);

    // Checksums need the whole track: a cut gets the CRC32 of its samples.
    const bool whole_track = !request.start && !request.length;
    disc_layout read_disc;
    std::string no_disc;
    const disc_layout* disc = request.disc;
    if (disc == nullptr && disc_read_layout(disc_drive_of(request.track), read_disc, no_disc))
        disc = &read_disc;
    bool first = false, last = false;
    const bool on_disc =
        disc != nullptr && disc->audio_session_place(cd_track_number(request.track.c_str()), &first, &last);
    track_checksums sums(first, last);
    sample_sink sink(request, target, whole_track ? nullptr : &sums);
    // With -t every packet goes out at once, so that reading stops exactly
    // where the requested length ends.
    sample_block block(!request.length, first_sample_offset(request));
    int64_t bytes_read = 0;
    while (!sink.full()) {
        if (cli_interrupted()) {
            progress.clear();
            message = request.track + ": interrupted at " + track_time_at(start_seconds, bytes_read);
            return track_outcome::failed;
        }
        read_packet pkt;
        const int result = av_read_packet(input.format(), &pkt.packet);
        // The input format reports the end of the track as AVERROR_EIO; a
        // packet the framework could not allocate comes as AVERROR_ENOMEM.
        if (result == AVERROR_EIO)
            break;
        if (result < 0) {
            progress.clear();
            const std::string at = track_time_at(start_seconds, bytes_read);
            if (result == AVERROR_ENOMEM)
                message = request.track + ": out of memory reading at " + at;
            else
                message = request.track + ": " + track_read_refusal(request.track, start_seconds * cd_sectors_per_second + bytes_read / cd_sector_bytes, at) +
                          (result == -1 ? "" : " (error " + std::to_string(result) + ")");
            return track_outcome::failed;
        }
        const uint8_t* data = pkt.packet.data;
        int left = pkt.packet.size;
        if (whole_track)
            sums.add(data, static_cast<size_t>(left));
        if (request.copy) {
            static_assert(std::endian::native == std::endian::little, "packets are little-endian PCM");
            if (!block.has_room() && !block.flush(sink, context, message)) {
                progress.clear();
                return track_outcome::failed;
            }
            // Raw CD-DA: whole stereo frames of the packet, at most 9,408 bytes.
            const size_t bytes = std::min(static_cast<size_t>(left) / 4 * 4, sample_block::room * 2);
            std::copy_n(data, bytes, reinterpret_cast<uint8_t*>(block.free_end()));
            block.append(bytes / 2);
        }
        while (!request.copy && left > 0) {
            const int channels_before = context->channels;
            if (!block.has_room() && !block.flush(sink, context, message)) {
                progress.clear();
                return track_outcome::failed;
            }
            int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
            const int used = avcodec_decode_audio2(context, block.free_end(), &out_size, data, left);
            if (used < 0) {
                progress.clear();
                message = request.track + ": decode error at " + track_time_at(start_seconds, bytes_read) +
                          " (error " + std::to_string(used) + ")";
                return track_outcome::failed;
            }
            // The decoder tells the stream's layout with its first samples; a
            // file holds one layout, so a change after that cannot be written.
            if (context->channels != channels_before && (!block.empty() || target.is_open())) {
                progress.clear();
                message = request.track + ": the channel count changed at " +
                          track_time_at(start_seconds, bytes_read);
                return track_outcome::failed;
            }
            if (out_size > 0)
                block.append(static_cast<size_t>(out_size) / sizeof(int16_t));
            if (used == 0)
                break;
            data += std::min(used, left);
            left -= std::min(used, left);
        }
        if (request.length && !block.flush(sink, context, message)) {
            progress.clear();
            return track_outcome::failed;
        }
        bytes_read += pkt.packet.size;
        progress.update(bytes_read);
    }
    if (!block.flush(sink, context, message, true)) {
        progress.clear();
        return track_outcome::failed;
    }
    // A start at or past the end of the track leaves nothing to convert.
    if (request.start && sink.frames_written() == 0 && !(request.length && *request.length <= 0)) {
        progress.clear();
        message = request.track + ": -ss " + cli_clock(*request.start, true) + " is past the end of the track (" +
                  cli_clock(track_seconds) + " long)";
        return track_outcome::failed;
    }
    // A DTS track of which no frame decodes is no track; damaged frames
    // among good ones became silence, which a warning line reports.
    host_dts_report dts{};
    const bool dts_decoded = !request.copy && host_dts_decode_report(context, &dts) == 0;
    if (dts_decoded && dts.frames_decoded == 0) {
        progress.clear();
        message = request.track + ": no DTS frame of the track could be decoded" +
                  (dts.frames_concealed > 0 ? " (" + std::to_string(dts.frames_concealed) + " damaged)" : "");
        return track_outcome::failed;
    }
    // A track that gave no samples still gets its (empty) file.
    if (!target.is_open() && !sink.open(context, message))
        return track_outcome::failed;
    track_report report;
    report.frames = sink.frames_written();
    report.format = sink.format();
    report.speed = progress.speed(bytes_read);
    report.checksums = sums.values();
    report.whole_track = whole_track;
    report.accuraterip = whole_track && on_disc;
    if (request.container == audio_container::flac)
        track_tag(target, disc, cd_track_number(request.track.c_str()), report);
    std::string error;
    if (!target.commit(error)) {
        progress.clear();
        message = request.output + ": " + error;
        return track_outcome::failed;
    }
    progress.clear();
    if (request.summary) {
        const audio_format& format = report.format;
        std::fprintf(stderr, "%s -> %s: %s, %lld frames of %d Hz %d ch%s, read at %.1fx, %s\n",
                     request.track.c_str(), request.output.c_str(),
                     cli_clock(static_cast<double>(report.frames) / format.sample_rate, true).c_str(),
                     static_cast<long long>(report.frames), format.sample_rate, format.channels,
                     request.copy ? " (copied packets)" : "", report.speed, track_checksum_text(report).c_str());
    }
    if (dts_decoded && dts.frames_concealed > 0 && context->sample_rate > 0)
        std::fprintf(stderr, "cdaconv: %s: warning: %lld damaged DTS frame%s replaced by silence, the first at %s\n",
                     request.track.c_str(), static_cast<long long>(dts.frames_concealed),
                     dts.frames_concealed == 1 ? "" : "s",
                     cli_clock(static_cast<double>(start_seconds) +
                                   static_cast<double>(dts.first_concealed_sample) / context->sample_rate,
                               true)
                         .c_str());
    if (request.report != nullptr)
        *request.report = report;
    return track_outcome::done;
}
