#include "cdaconv/convert/convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/checksum/checksum_thread.h"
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

// The tags of a track: its place on the disc, what the disc says of it
// (CD-Text, ISRC, catalog number, pre-emphasis), its CRC32, and the --tag
// ones, which replace those of their key. A field without a value gives none.
void track_tag(output_target& target, const track_request& request, const disc_layout* disc,
               const track_report& report)
{
    std::vector<std::pair<std::string, std::string>> tags;
    auto add = [&tags](const std::string& key, const std::string& value) {
        if (!value.empty())
            tags.emplace_back(key, value);
    };
    add("TRACKNUMBER", std::to_string(request.track.number));
    if (disc != nullptr) {
        add("TRACKTOTAL", std::to_string(disc->audio_session_tracks()));
        add("MUSICBRAINZ_DISCID", disc_musicbrainz_id(*disc));
        add("ALBUM", disc->title);
        add("ALBUMARTIST", disc->performer);
        add("CATALOGNUMBER", disc->catalog);
        if (const disc_track* t = disc->track(request.track.number); t != nullptr) {
            add("TITLE", t->title);
            add("ARTIST", t->performer.empty() ? disc->performer : t->performer);
            add("COMPOSER", t->composer.empty() ? t->songwriter : t->composer);
            add("ISRC", t->isrc);
            if (t->pre_emphasis && !report.deemphasised)
                add("PRE_EMPHASIS", "1");
        }
    }
    if (report.whole_track) {
        char crc[9];
        track_checksum_hex(report.checksums.crc32, crc);
        add("CRC32", crc);
    }
    for (const auto& [key, value] : request.tags) {
        std::erase_if(tags, [&key](const auto& tag) { return tag.first == key; });
        add(key, value);
    }
    for (const auto& [key, value] : tags)
        target.tag(key, value);
}

// Seeks to -ss, when given.
// Whether -ss is served by decoding from the track's start and dropping the
// samples before it, not by a seek. The input format seeks to whole seconds
// of CD audio, where the frames of a DTS stream do not begin: its decoder
// would resync at the next frame and the output start late by what that
// skipped. Decoding from the start counts every sample exactly.
bool start_by_decoding(const track_request& request, const AVCodecContext* context)
{
    return request.start && !request.copy && context->codec_id == CODEC_ID_DTS;
}

bool seek_to_start(const track_request& request, AVFormatContext* format, std::string& message)
{
    if (!request.start || start_by_decoding(request, format->streams[0]->codec))
        return true;
    const int64_t target_time = std::llround(*request.start * static_cast<double>(AV_TIME_BASE));
    if (av_seek_frame(format, 0, target_time, 0) < 0) {
        message = request.track.text + ": seek to " + cli_clock(*request.start, true) + " refused";
        return false;
    }
    return true;
}

// The bytes of CD-DA a conversion expects to read, for the progress bar.
int64_t expected_bytes(const track_request& request, double track_seconds, int64_t start_seconds)
{
    double expected = std::max(0.0, track_seconds - static_cast<double>(start_seconds));
    if (request.length)
        expected = std::min(expected, *request.length + 1);
    return static_cast<int64_t>(expected * cd_bytes_per_second);
}

// One opened track on its way to its output: its packets read, decoded (or
// copied, with --copy) into the sample block, handed to the sink, and the
// file completed. Each step returns false with the one-line message; the
// progress bar clears itself when the conversion ends, before the caller
// prints it.
class track_conversion {
public:
    track_conversion(const track_request& request, const track_overlap& overlap, opened_track& input,
                     output_target& target);
    // The output and the sums may still be at the sample block's last
    // samples when a conversion stops early.
    ~track_conversion()
    {
        target_.drain();
        summing_.finish();
    }
    track_conversion(const track_conversion&) = delete;
    track_conversion& operator=(const track_conversion&) = delete;

    // The test pass of test & copy: the track read by cdaconv itself, the
    // cache then defeated for the copy that follows.
    bool test_pass(std::string& message);
    bool read_packets(std::string& message);
    bool finish(std::string& message);
    // The summary line and the warning of damaged DTS frames, once the
    // progress bar is cleared.
    std::string summary_text();
    // The warning of damaged DTS frames, empty when there were none.
    std::string dts_warning() const;

    const track_report& report() const { return report_; }

private:
    // With a read offset, the frames before the track that it brings in, read
    // by cdaconv once, before the first packet.
    bool read_offset_head(std::string& message);
    // With a read offset, the frames after the track, at its end.
    bool read_offset_tail(std::string& message);
    // The next packet into `pkt`, a refused read taken again up to the
    // retries; `result` is av_read_frame's last answer. False with the message
    // when the retries are spent or the run could not be read again.
    bool read_retrying(read_packet& pkt, int& result, std::string& message);
    bool take_packet(const AVPacket& packet, std::string& message);
    // The track's bytes, moved by the read offset where one applies.
    bool take_bytes(const uint8_t* data, size_t size, std::string& message);
    // After the plug-in's read at the current position failed: that run of
    // sectors read again by cdaconv, one sector at a time where refused.
    // False with the message when a sector failed every retry.
    bool recover_run(int result, std::string& message);
    // The disc frame at which the packets start, and where the track ends.
    int64_t first_frame() const;
    int64_t end_frame() const;
    bool copy_packet(const uint8_t* data, int size, std::string& message);
    bool decode_packet(const uint8_t* data, int size, std::string& message);
    std::string read_failure(int result) const;
    // Why -ss leaves nothing to convert: "0:05:00.00 is past the end of the
    // track (0:04:00.00 long)".
    std::string nothing_left() const;
    // The report of a track read to its end and about to be committed.
    void fill_report();
    // Where reading has got to in the track.
    std::string time_read() const { return track_time_at(start_seconds_, bytes_read_); }

    const track_request& request_;
    const track_overlap& overlap_;
    opened_track& input_;
    output_target& target_;
    AVCodecContext* context_;
    int64_t start_seconds_;
    double track_seconds_;
    progress_meter progress_;
    // Checksums need the whole track: a cut gets the CRC32 of its samples.
    bool whole_track_;
    const disc_layout* disc_;
    bool first_ = false;
    bool last_ = false;
    bool on_disc_;
    track_checksums sums_;
    // The whole track's sums, off the thread that reads and writes.
    checksum_thread summing_;
    // CD-DA decoded as it is: the sample block holds the track's bytes as
    // read, and the sums are made from it where it is, without a copy.
    bool sums_from_block_;
    // A whole DTS track's decoded audio, as written.
    bool dts_written_;
    track_checksums written_sums_{false, false};
    sample_sink sink_;
    sample_block block_;
    int64_t bytes_read_ = 0;
    // The bytes of a stereo frame split between two packets (--copy).
    uint8_t split_[4] = {};
    size_t split_bytes_ = 0;
    host_dts_report dts_{};
    bool dts_decoded_ = false;
    track_report report_;
    // cdaconv's own reading, for the offset's edges, retries and --test.
    const disc_track* track_;
    std::optional<drive_sectors> drive_;
    std::optional<frame_shift> shift_;
    bool shift_started_ = false;
    // Decoded tracks other than PCM take the packets as read; only their
    // sums follow the offset.
    bool decode_shifted_ = true;
    pass_crc test_crc_, copy_crc_;
    int64_t test_zero_frames_ = 0;  // of the drive's zero frames, those of the test pass
    std::vector<int32_t> refused_;  // refused runs no sector of which was refused again
    int plugin_retries_ = 0;        // the plug-in's reads asked again
    bool previous_settled_ = false;  // overlap_.settle_previous called
};

track_conversion::track_conversion(const track_request& request, const track_overlap& overlap, opened_track& input,
                                   output_target& target)
    : request_(request), overlap_(overlap), input_(input), target_(target), context_(input.stream()->codec),
      start_seconds_(request.start && !start_by_decoding(request, context_) ? static_cast<int64_t>(*request.start)
                                                                             : 0),
      track_seconds_(static_cast<double>(input.format()->duration) / AV_TIME_BASE),
      progress_(request.track.text, expected_bytes(request, track_seconds_, start_seconds_), request.show_bar),
      whole_track_(!request.start && !request.length), disc_(request.disc != nullptr && request.disc->readable() ? request.disc : nullptr),
      on_disc_(disc_ != nullptr && disc_->audio_session_place(request.track.number, &first_, &last_)),
      sums_(first_, last_), summing_(sums_),
      sums_from_block_(whole_track_ && !request.copy && context_->codec_id == CODEC_ID_CDA),
      dts_written_(whole_track_ && !request.copy && context_->codec_id == CODEC_ID_DTS),
      sink_(request, target, !whole_track_ ? &sums_ : dts_written_ ? &written_sums_ : nullptr, start_seconds_),
      // With -t every packet goes out at once, so that reading stops exactly
      // where the requested length ends.
      block_(!request.length, first_sample_offset(request)),
      track_(disc_ != nullptr ? disc_->track(request.track.number) : nullptr)
{
    if (track_ != nullptr) {
        drive_.emplace(request.track, *disc_, request.reading.retries);
        if (request.reading.offset.value_or(0) != 0)
            shift_.emplace(*request.reading.offset);
    }
    decode_shifted_ = request.copy || context_->codec_id != CODEC_ID_DTS;
    if (sums_from_block_)
        block_.sum_into(summing_);
}

int64_t track_conversion::first_frame() const
{
    return (int64_t(track_->start) + start_seconds_ * cd_sectors_per_second) * cd_frames_per_sector;
}

int64_t track_conversion::end_frame() const
{
    return (int64_t(track_->start) + track_->length) * cd_frames_per_sector;
}

bool track_conversion::test_pass(std::string& message)
{
    if (!request_.reading.test)
        return true;
    if (track_ == nullptr) {
        message = request_.track.text + ": --test needs the disc's table of contents";
        return false;
    }
    const int64_t frames = std::max<int64_t>(0, end_frame() - first_frame());
    if (frames > 0 && cli_interrupted()) {
        message = request_.track.text + ": interrupted in the test pass";
        return false;
    }
    const int64_t offset = request_.reading.offset.value_or(0);
    // Each block checked as it is read, on this thread, while the reader
    // asks the drive for the next.
    const auto take = [&](const uint8_t* data, size_t size) {
        if (cli_interrupted()) {
            message = request_.track.text + ": interrupted in the test pass";
            return false;
        }
        test_crc_.add(data, size);
        return true;
    };
    std::string error;
    if (!drive_->stream_frames(first_frame() + offset, frames, take, error)) {
        if (error.empty())
            return false;
        const int64_t sector = drive_->failed_sector() - track_->start;
        message = request_.track.text + ": test pass: read refused at " +
                  cli_clock(static_cast<double>(sector) / cd_sectors_per_second, true) + " (" + error + ")";
        return false;
    }
    // The copy's zeros are the ones its file gets.
    test_zero_frames_ = drive_->zero_frames();
    // The copy must reach the disc, not the sectors the drive still holds.
    drive_->defeat_cache(track_->start, track_->start + track_->length - 1);
    return true;
}

bool track_conversion::read_packets(std::string& message)
{
    while (!sink_.full()) {
        if (cli_interrupted()) {
            message = request_.track.text + ": interrupted at " + time_read();
            return false;
        }
        if (!read_offset_head(message))
            return false;
        read_packet pkt;
        int result = 0;
        if (!read_retrying(pkt, result, message))
            return false;
        // The input format reports the end of the track as AVERROR_EIO; a
        // packet the framework could not allocate comes as AVERROR_ENOMEM.
        if (result == AVERROR_EIO)
            return read_offset_tail(message);
        if (result < 0) {
            message = request_.track.text + ": " + read_failure(result);
            return false;
        }
        if (!take_packet(pkt.packet, message))
            return false;
        bytes_read_ += pkt.packet.size;
        if (!previous_settled_ && overlap_.previous != nullptr && overlap_.previous->ready()) {
            progress_.clear();
            overlap_.settle_previous();
            previous_settled_ = true;
        }
        progress_.update(bytes_read_);
    }
    return true;
}

bool track_conversion::read_offset_head(std::string& message)
{
    if (!shift_ || shift_started_)
        return true;
    shift_started_ = true;
    std::string error;
    bool taken = true;
    const auto take = [&](const uint8_t* d, size_t n) { taken = taken && take_bytes(d, n, message); };
    if (!shift_->head(*drive_, first_frame(), take, error)) {
        message = request_.track.text + ": reading before the track for the read offset: " + error;
        return false;
    }
    return taken;
}

bool track_conversion::read_offset_tail(std::string& message)
{
    std::string error;
    bool taken = true;
    const auto take = [&](const uint8_t* d, size_t n) { taken = taken && take_bytes(d, n, message); };
    if (shift_ && !shift_->tail(*drive_, end_frame(), take, error)) {
        message = request_.track.text + ": reading after the track for the read offset: " + error;
        return false;
    }
    return taken;
}

bool track_conversion::read_retrying(read_packet& pkt, int& result, std::string& message)
{
    result = av_read_frame(input_.format(), &pkt.packet);
    // A refused read is taken again, up to the retries, each time after
    // cdaconv has read the run itself, sector by sector where refused.
    for (int retry = 0; result < 0 && result != AVERROR_EIO && result != AVERROR_ENOMEM; ++retry) {
        if (retry >= request_.reading.retries || !recover_run(result, message)) {
            if (message.empty())
                message = request_.track.text + ": " + read_failure(result);
            return false;
        }
        av_free_packet(&pkt.packet);
        av_init_packet(&pkt.packet);
        result = av_read_frame(input_.format(), &pkt.packet);
    }
    return true;
}

std::string track_conversion::read_failure(int result) const
{
    const std::string at = time_read();
    if (result == AVERROR_ENOMEM)
        return "out of memory reading at " + at;
    const int64_t sector = start_seconds_ * cd_sectors_per_second + bytes_read_ / cd_sector_bytes;
    return track_read_refusal(request_.track, request_.disc, sector, at) +
           (result == -1 ? "" : " (error " + std::to_string(result) + ")");
}

bool track_conversion::recover_run(int result, std::string& message)
{
    if (!drive_ || result == AVERROR_ENOMEM)
        return false;
    const int64_t in_track = start_seconds_ * cd_sectors_per_second + bytes_read_ / cd_sector_bytes;
    // Where the disc image ends there is nothing to read again.
    if (disc_->image_end(request_.track.number, in_track))
        return false;
    // The run of one packet, as the plug-in asked for it.
    constexpr int64_t packet_sectors = 4;
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(packet_sectors, track_->length - in_track));
    if (count <= 0)
        return false;
    const int32_t sector = static_cast<int32_t>(track_->start + in_track);
    ++plugin_retries_;
    std::vector<uint8_t> run(static_cast<size_t>(count) * cd_sector_bytes);
    std::string error;
    const size_t isolated = drive_->suspicious().size();
    if (drive_->read_sectors(sector, count, run.data(), error)) {
        // A run that read whole at once: the refusal is known by its start.
        if (drive_->suspicious().size() == isolated && (refused_.empty() || refused_.back() != sector))
            refused_.push_back(sector);
        return true;
    }
    const int64_t bad = drive_->failed_sector() - track_->start;
    message = request_.track.text + ": read refused at " +
              cli_clock(static_cast<double>(bad) / cd_sectors_per_second, true) + " (" + error + ")";
    return false;
}

bool track_conversion::take_packet(const AVPacket& packet, std::string& message)
{
    bool taken = true;
    if (shift_) {
        shift_->feed(packet.data, static_cast<size_t>(packet.size),
                     [&](const uint8_t* d, size_t n) { taken = taken && take_bytes(d, n, message); });
        if (!decode_shifted_)
            taken = taken && decode_packet(packet.data, packet.size, message);
    } else {
        taken = take_bytes(packet.data, static_cast<size_t>(packet.size), message);
    }
    return taken && (!request_.length || block_.flush(sink_, context_, message));
}

bool track_conversion::take_bytes(const uint8_t* data, size_t size, std::string& message)
{
    if (whole_track_ && !sums_from_block_)
        summing_.add(data, size);
    if (request_.reading.test)
        copy_crc_.add(data, size);
    if (request_.copy)
        return copy_packet(data, static_cast<int>(size), message);
    return !decode_shifted_ && shift_ ? true : decode_packet(data, static_cast<int>(size), message);
}

bool track_conversion::copy_packet(const uint8_t* data, int size, std::string& message)
{
    static_assert(std::endian::native == std::endian::little, "packets are little-endian PCM");
    if (!block_.has_room() && !block_.flush(sink_, context_, message))
        return false;
    // Raw CD-DA: the packet's whole stereo frames. A packet cut at a DTS
    // frame may end inside a stereo frame, whose bytes wait for the next.
    auto* out = reinterpret_cast<uint8_t*>(block_.free_end());
    size_t copied = 0;
    for (; split_bytes_ > 0 && split_bytes_ < 4 && size > 0; --size)
        split_[split_bytes_++] = *data++;
    if (split_bytes_ == 4) {
        std::copy_n(split_, 4, out);
        copied = 4;
        split_bytes_ = 0;
    }
    const size_t whole = std::min(static_cast<size_t>(size) / 4 * 4, sample_block::room * 2 - copied);
    std::copy_n(data, whole, out + copied);
    copied += whole;
    for (size_t i = whole; i < static_cast<size_t>(size) && split_bytes_ < 4; ++i)
        split_[split_bytes_++] = data[i];
    block_.append(copied / 2);
    return true;
}

bool track_conversion::decode_packet(const uint8_t* data, int size, std::string& message)
{
    int left = size;
    while (left > 0) {
        const int channels_before = context_->channels;
        if (!block_.has_room() && !block_.flush(sink_, context_, message))
            return false;
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        const int used = avcodec_decode_audio2(context_, block_.free_end(), &out_size, data, left);
        if (used < 0) {
            message = request_.track.text + ": decode error at " + time_read() + " (error " + std::to_string(used) + ")";
            return false;
        }
        // The decoder tells the stream's layout with its first samples; a
        // file holds one layout, so a change after that cannot be written.
        if (context_->channels != channels_before && (!block_.empty() || target_.is_open())) {
            message = request_.track.text + ": the channel count changed at " + time_read();
            return false;
        }
        if (out_size > 0)
            block_.append(static_cast<size_t>(out_size) / sizeof(int16_t));
        if (used == 0)
            break;
        data += std::min(used, left);
        left -= std::min(used, left);
    }
    return true;
}

std::string track_conversion::nothing_left() const
{
    const disc_track* track = disc_ != nullptr ? disc_->track(request_.track.number) : nullptr;
    const std::string start = cli_clock(*request_.start, true);
    if (track == nullptr)
        return start + " leaves nothing to convert (the track lasts " + cli_clock(track_seconds_) +
               " in whole seconds)";
    const double length = static_cast<double>(track->length) / cd_sectors_per_second;
    std::string shown_start = start, shown_length = cli_clock(length, true);
    // Hundredths that read alike get their thousandth, so that a start
    // past the end never reads as the length itself.
    if (shown_start == shown_length) {
        shown_start += static_cast<char>('0' + static_cast<int64_t>(*request_.start * 1000 + 1e-6) % 10);
        shown_length += static_cast<char>('0' + static_cast<int64_t>(length * 1000 + 1e-6) % 10);
    }
    return shown_start + (*request_.start >= length ? " is past the end of the track (" + shown_length + " long)"
                                                    : " leaves no whole frame before the end of the track (" +
                                                          shown_length + " long)");
}

void track_conversion::fill_report()
{
    report_.frames = sink_.frames_written();
    report_.format = sink_.format();
    report_.speed = progress_.speed(bytes_read_);
    summing_.finish();
    report_.checksums = sums_.values();
    report_.whole_track = whole_track_;
    report_.accuraterip = whole_track_ && on_disc_;
    report_.deemphasised = sink_.deemphasised();
    report_.offset = request_.reading.offset;
    if (drive_) {
        report_.first_sector = track_->start;
        report_.zero_frames = drive_->zero_frames() - test_zero_frames_;
        report_.retries = drive_->retries_made() + plugin_retries_;
        report_.suspicious = refused_;
        for (const int32_t s : drive_->suspicious())
            if (std::find(report_.suspicious.begin(), report_.suspicious.end(), s) == report_.suspicious.end())
                report_.suspicious.push_back(s);
        std::sort(report_.suspicious.begin(), report_.suspicious.end());
    }
    if (request_.reading.test)
        report_.test_crc32 = test_crc_.value();
    report_.dts_decoded = dts_written_;
    report_.written_crc32 = dts_written_ ? written_sums_.values().crc32 : 0;
}

bool track_conversion::finish(std::string& message)
{
    if (!block_.flush(sink_, context_, message, true))
        return false;
    // A start at or past the end of the track leaves nothing to convert. The
    // track's length is told as exactly as -ss: from the table of contents
    // when the run has it (the stream's duration is whole seconds only).
    if (request_.start && sink_.frames_written() == 0 && !(request_.length && *request_.length <= 0)) {
        message = request_.track.text + ": -ss " + nothing_left();
        return false;
    }
    // A DTS track of which no frame decodes is no track; damaged frames
    // among good ones became silence, which a warning line reports.
    dts_decoded_ = !request_.copy && host_dts_decode_report(context_, &dts_) == 0;
    if (dts_decoded_ && dts_.frames_decoded == 0) {
        message = request_.track.text + ": no DTS frame of the track could be decoded" +
                  (dts_.frames_concealed > 0 ? " (" + std::to_string(dts_.frames_concealed) + " damaged)" : "");
        return false;
    }
    // A whole track that ends before the table of contents read for the run
    // says it does lost its tail on the way (a disc image's file cut after
    // the disc was opened): it is no track to pass for whole.
    const disc_track* track =
        whole_track_ && disc_ != nullptr ? disc_->track(request_.track.number) : nullptr;
    if (track != nullptr && bytes_read_ < int64_t(track->length) * cd_sector_bytes) {
        message = request_.track.text + ": read failed: the track ended at " + track_time_at(0, bytes_read_) + " of " +
                  track_time_at(0, int64_t(track->length) * cd_sector_bytes) +
                  " (the disc changed after its table of contents was read)";
        return false;
    }
    if (request_.reading.test && test_crc_.value() != copy_crc_.value()) {
        const int64_t seconds = pass_crc::seconds_alike(test_crc_, copy_crc_);
        message = request_.track.text + ": unstable read at or after " +
                  cli_clock(static_cast<double>(seconds), true);
        return false;
    }
    // A track that gave no samples still gets its (empty) file.
    if (!target_.is_open() && !sink_.open(context_, message))
        return false;
    fill_report();
    if (request_.container != audio_container::raw)
        track_tag(target_, request_, disc_, report_);
    std::string error;
    const bool behind = overlap_.behind != nullptr && request_.container == audio_container::flac &&
                        target_.finish_behind();
    if (!behind && !target_.commit(error)) {
        message = request_.output + ": " + error;
        return false;
    }
    if (const std::string warning = dts_warning(); !warning.empty())
        report_.warnings.push_back(request_.track.text + ": " + warning);
    return true;
}

std::string track_conversion::summary_text()
{
    progress_.clear();
    std::string text;
    if (request_.summary) {
        const audio_format& format = report_.format;
        char line[1024];
        std::snprintf(line, sizeof line, "%s, %lld frames of %d Hz %d ch%s, read at %.1fx, ",
                      cli_clock(static_cast<double>(report_.frames) / format.sample_rate, true).c_str(),
                      static_cast<long long>(report_.frames), format.sample_rate, format.channels,
                      request_.copy ? " (copied packets)" : "", report_.speed);
        text += request_.track.text + " -> " + request_.output + ": " + line + track_checksum_text(report_) + "\n";
    }
    if (const std::string warning = dts_warning(); !warning.empty())
        text += "cdaconv: " + request_.track.text + ": warning: " + warning + "\n";
    return text;
}

std::string track_conversion::dts_warning() const
{
    if (!dts_decoded_ || dts_.frames_concealed <= 0 || context_->sample_rate <= 0)
        return {};
    const double first = static_cast<double>(start_seconds_) +
                         static_cast<double>(dts_.first_concealed_sample) / context_->sample_rate;
    char text[160];
    std::snprintf(text, sizeof text, "%lld damaged DTS frame%s replaced by silence, the first at %s",
                  static_cast<long long>(dts_.frames_concealed), dts_.frames_concealed == 1 ? "" : "s",
                  cli_clock(first, true).c_str());
    return text;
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

track_outcome convert_track(const track_request& request, track_report& report, std::string& message)
{
    return convert_track(request, track_overlap{}, report, message);
}

track_outcome convert_track(const track_request& request, const track_overlap& overlap, track_report& report,
                            std::string& message)
{
    opened_track input;
    if (!input.open(request.track, request.disc, message)) {
        message = request.track.text + ": " + message;
        return track_outcome::not_opened;
    }
    auto owned = std::make_unique<output_target>(request.output, request.container, request.overwrite);
    output_target& target = *owned;
    if (const std::string problem = target.check(); !problem.empty()) {
        message = request.output + ": " + problem;
        return track_outcome::failed;
    }
    opened_decoder decoder;
    if (!request.copy && !decoder.open(input.stream()->codec, message)) {
        message = request.track.text + ": " + message;
        return track_outcome::failed;
    }
    if (!seek_to_start(request, input.format(), message))
        return track_outcome::failed;
    track_conversion conversion(request, overlap, input, target);
    if (!conversion.test_pass(message) || !conversion.read_packets(message) || !conversion.finish(message))
        return track_outcome::failed;
    const std::string summary = conversion.summary_text();
    if (target.finishing_behind()) {
        *overlap.behind = {std::move(owned), request.output, summary};
    } else {
        std::fputs(summary.c_str(), stderr);
    }
    report = conversion.report();
    return track_outcome::done;
}

bool track_behind::settle(std::string& message)
{
    std::string error;
    const bool committed = target->commit(error);
    target.reset();
    if (!committed) {
        message = output + ": " + error;
        return false;
    }
    std::fputs(summary.c_str(), stderr);
    return true;
}
