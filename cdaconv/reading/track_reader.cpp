// A track read in disc order: the test pass, the read offset's head, the
// plug-in's packets with their retries, the offset's tail; the hidden track
// read from the drive as one run of frames moved by the offset.
#include <algorithm>

#include "cdaconv/os/os.h"
#include "cdaconv/reading/reading.h"
#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"

namespace {

// The sectors of one packet, as the plug-in asks the drive for them.
constexpr int64_t packet_sectors = 4;

// Owns one packet read from the input.
struct read_packet {
    AVPacket packet;
    read_packet() { av_init_packet(&packet); }
    ~read_packet() { av_free_packet(&packet); }
    read_packet(const read_packet&) = delete;
    read_packet& operator=(const read_packet&) = delete;
};

std::string clock_of_sectors(int64_t sectors)
{
    return text_clock(static_cast<double>(sectors) / cd_sectors_per_second, true);
}

// What a read of `track` refused at sector `refused` of the track, `at`
// (h:mm:ss.cc) in the track, means: that the disc image ends inside the
// track, where the reading of the drive shows it, else "read refused at ...".
std::string refusal_of(const track_path& track, const disc_layout* disc, int64_t refused, const std::string& at)
{
    if (disc != nullptr) {
        if (const std::optional<int64_t> end = disc->image_end(track.number, refused)) {
            if (*end == 0)
                return "the disc image ends before track " + std::to_string(track.number) +
                       " (its data file is shorter than its cue sheet)";
            return "the disc image ends inside this track, at " + clock_of_sectors(*end) +
                   " (its data file is shorter than its cue sheet)";
        }
    }
    return "read refused at " + at;
}

// The track's place on the disc; the hidden track's is kept in `hidden`.
const disc_track* place_of(const track_read_request& request, disc_track& hidden)
{
    if (request.disc == nullptr || !request.disc->readable())
        return nullptr;
    if (request.track.hidden) {
        const std::optional<disc_track> place = request.disc->hidden_track();
        if (!place)
            return nullptr;
        hidden = *place;
        return &hidden;
    }
    return request.disc->track(request.track.number);
}

}  // namespace

track_reader::track_reader(const track_read_request& request) : request_(request), place_(place_of(request, hidden_))
{
    if (place_ == nullptr)
        return;
    drive_ = &own_drive_.emplace(request_.track, *request_.disc, request_.reading.retries);
    if (request_.reading.offset.value_or(0) != 0)
        shift_.emplace(*request_.reading.offset);
}

track_reader::track_reader(const track_read_request& request, drive_sectors& drive)
    : request_(request), place_(place_of(request, hidden_))
{
    if (place_ == nullptr)
        return;
    drive_ = &drive;
    if (request_.reading.offset.value_or(0) != 0)
        shift_.emplace(*request_.reading.offset);
}

int64_t track_reader::sector_read() const
{
    return request_.start_seconds * cd_sectors_per_second + bytes_read_ / cd_sector_bytes;
}

std::string track_reader::time_read() const
{
    return clock_of_sectors(sector_read());
}

bool track_reader::read(track_sink& sink, std::string& error)
{
    if (request_.input == nullptr)
        return test_pass(error) && read_drive(sink, error);
    return test_pass(error) && read_packets(sink, error);
}

bool track_reader::read_drive(track_sink& sink, std::string& error)
{
    const std::string& name = request_.track.text;
    if (place_ == nullptr) {
        error = name + ": no table of contents gives the track's place";
        return false;
    }
    // The frames the read offset moves the track to, as every track's: the
    // tracks joined are the disc moved by the offset, frames outside the
    // disc zeros.
    const int64_t first = (int64_t(place_->start) + request_.start_seconds * cd_sectors_per_second) * cd_frames_per_sector;
    const int64_t frames = std::max<int64_t>(0, (int64_t(place_->start) + place_->length) * cd_frames_per_sector - first);
    bool failed = false;
    const auto take_block = [&](const uint8_t* data, size_t size) {
        if (os_interrupted()) {
            error = name + ": interrupted at " + time_read();
            failed = true;
            return false;
        }
        if (!take(sink, data, size, error)) {
            failed = true;
            return false;
        }
        bytes_read_ += static_cast<int64_t>(size);
        sink.read_to(bytes_read_);
        return sink.wants_more();
    };
    std::string detail;
    if (!drive_->stream_frames(first + request_.reading.offset.value_or(0), frames, take_block, detail)) {
        if (!detail.empty())
            error = name + ": read refused at " + clock_of_sectors(drive_->failed_sector() - place_->start) + " (" +
                      detail + ")";
        return !failed && detail.empty();
    }
    read_to_end_ = true;
    return true;
}

bool track_reader::read_around(int64_t margin, track_sink& sink, std::string& error)
{
    if (place_ == nullptr) {
        error = "no table of contents gives the track's place";
        return false;
    }
    const auto take = [&](const uint8_t* data, size_t size) {
        if (os_interrupted()) {
            error = request_.track.text + ": interrupted";
            return false;
        }
        return sink.take_bytes(data, size, error);
    };
    std::string detail;
    if (!drive_->stream_frames(int64_t(place_->start) * cd_frames_per_sector - margin,
                               int64_t(place_->length) * cd_frames_per_sector + 2 * margin, take, detail)) {
        if (!detail.empty())
            error = detail;
        return false;
    }
    return true;
}

bool track_reader::test_pass(std::string& error)
{
    if (!request_.reading.test)
        return true;
    const std::string& name = request_.track.text;
    if (place_ == nullptr) {
        error = name + ": --test needs the disc's table of contents";
        return false;
    }
    const int64_t first = (int64_t(place_->start) + request_.start_seconds * cd_sectors_per_second) * cd_frames_per_sector;
    const int64_t frames = std::max<int64_t>(0, (int64_t(place_->start) + place_->length) * cd_frames_per_sector - first);
    if (frames > 0 && os_interrupted()) {
        error = name + ": interrupted in the test pass";
        return false;
    }
    // Each block checked as it is read, on this thread, while the reader
    // asks the drive for the next.
    const auto check = [&](const uint8_t* data, size_t size) {
        if (os_interrupted()) {
            error = name + ": interrupted in the test pass";
            return false;
        }
        test_crc_.add(data, size);
        return true;
    };
    std::string detail;
    if (!drive_->stream_frames(first + request_.reading.offset.value_or(0), frames, check, detail)) {
        if (detail.empty())
            return false;
        error = name + ": test pass: read refused at " + clock_of_sectors(drive_->failed_sector() - place_->start) +
                  " (" + detail + ")";
        return false;
    }
    // The copy's zeros are the ones its file gets.
    test_zero_frames_ = drive_->zero_frames();
    // The copy must reach the disc, not the sectors the drive still holds.
    drive_->defeat_cache(place_->start, place_->start + place_->length - 1);
    return true;
}

bool track_reader::read_packets(track_sink& sink, std::string& error)
{
    bool head_read = false;
    while (sink.wants_more()) {
        if (os_interrupted()) {
            error = request_.track.text + ": interrupted at " + time_read();
            return false;
        }
        if (!head_read && !edge(sink, true, error))
            return false;
        head_read = true;
        read_packet pkt;
        int result = 0;
        if (!read_retrying(pkt.packet, result, error))
            return false;
        // The input format reports the end of the track as AVERROR_EIO; a
        // packet the framework could not allocate comes as AVERROR_ENOMEM.
        if (result == AVERROR_EIO) {
            read_to_end_ = true;
            return edge(sink, false, error);
        }
        if (result < 0) {
            error = request_.track.text + ": " + failure(result);
            return false;
        }
        const uint8_t* data = pkt.packet.data;
        const auto size = static_cast<size_t>(pkt.packet.size);
        bool taken = true;
        if (shift_)
            shift_->feed(data, size, [&](const uint8_t* d, size_t n) { taken = taken && take(sink, d, n, error); });
        else
            taken = take(sink, data, size, error);
        if (!taken || !sink.take_packet(data, size, error))
            return false;
        bytes_read_ += pkt.packet.size;
        sink.read_to(bytes_read_);
    }
    return true;
}

bool track_reader::take(track_sink& sink, const uint8_t* data, size_t size, std::string& error)
{
    if (request_.reading.test)
        copy_crc_.add(data, size);
    return sink.take_bytes(data, size, error);
}

bool track_reader::edge(track_sink& sink, bool head, std::string& error)
{
    if (!shift_)
        return true;
    std::string detail;
    bool taken = true;
    const auto emit = [&](const uint8_t* d, size_t n) { taken = taken && take(sink, d, n, error); };
    const int64_t start = int64_t(place_->start) + request_.start_seconds * cd_sectors_per_second;
    const int64_t end = int64_t(place_->start) + place_->length;
    const bool read = head ? shift_->head(*drive_, start * cd_frames_per_sector, emit, detail)
                           : shift_->tail(*drive_, end * cd_frames_per_sector, emit, detail);
    if (!read) {
        error = request_.track.text + (head ? ": reading before" : ": reading after") +
                  " the track for the read offset: " + detail;
        return false;
    }
    return taken;
}

bool track_reader::read_retrying(AVPacket& packet, int& result, std::string& error)
{
    result = av_read_frame(request_.input, &packet);
    // A refused read is taken again, up to the retries, each time after
    // cdaconv has read the run itself, sector by sector where refused.
    for (int retry = 0; result < 0 && result != AVERROR_EIO && result != AVERROR_ENOMEM; ++retry) {
        if (retry >= request_.reading.retries || !recover_run(error)) {
            if (error.empty())
                error = request_.track.text + ": " + failure(result);
            return false;
        }
        av_free_packet(&packet);
        av_init_packet(&packet);
        result = av_read_frame(request_.input, &packet);
    }
    return true;
}

std::string track_reader::failure(int result) const
{
    const std::string at = time_read();
    if (result == AVERROR_ENOMEM)
        return "out of memory reading at " + at;
    return refusal_of(request_.track, request_.disc, sector_read(), at) +
           (result == -1 ? "" : " (error " + std::to_string(result) + ")");
}

bool track_reader::recover_run(std::string& error)
{
    if (drive_ == nullptr)
        return false;
    const int64_t in_track = sector_read();
    // Where the disc image ends there is nothing to read again.
    if (request_.disc->image_end(request_.track.number, in_track))
        return false;
    // The run of one packet, as the plug-in asked for it.
    const auto count = static_cast<int32_t>(std::min<int64_t>(packet_sectors, place_->length - in_track));
    if (count <= 0)
        return false;
    const auto sector = static_cast<int32_t>(place_->start + in_track);
    ++plugin_retries_;
    std::vector<uint8_t> run(static_cast<size_t>(count) * cd_sector_bytes);
    std::string detail;
    const size_t isolated = drive_->suspicious().size();
    if (drive_->read_sectors(sector, count, run.data(), detail)) {
        // A run that read whole at once: the refusal is known by its start.
        if (drive_->suspicious().size() == isolated && (refused_.empty() || refused_.back() != sector))
            refused_.push_back(sector);
        return true;
    }
    error = request_.track.text + ": read refused at " + clock_of_sectors(drive_->failed_sector() - place_->start) +
              " (" + detail + ")";
    return false;
}

bool track_reader::verify(std::string& error) const
{
    // A track read through from its start that ends before the table of
    // contents read for the run says it does lost its tail on the way (a
    // disc image's file cut after the disc was opened): it is no track to
    // pass for whole.
    const int64_t length = place_ != nullptr ? int64_t(place_->length) * cd_sector_bytes : 0;
    if (read_to_end_ && request_.start_seconds == 0 && bytes_read_ < length) {
        error = request_.track.text + ": read failed: the track ended at " +
                  clock_of_sectors(bytes_read_ / cd_sector_bytes) + " of " + clock_of_sectors(place_->length) +
                  " (the disc changed after its table of contents was read)";
        return false;
    }
    if (request_.reading.test && test_crc_.value() != copy_crc_.value()) {
        error = request_.track.text + ": unstable read at or after " +
                  text_clock(static_cast<double>(pass_crc::seconds_alike(test_crc_, copy_crc_)), true);
        return false;
    }
    return true;
}

read_record track_reader::record() const
{
    read_record record;
    record.offset = request_.reading.offset;
    if (drive_ != nullptr) {
        record.first_sector = place_->start;
        record.zero_frames = drive_->zero_frames() - test_zero_frames_;
        record.retries = drive_->retries_made() + plugin_retries_;
        record.suspicious = refused_;
        for (const int32_t s : drive_->suspicious())
            if (std::find(record.suspicious.begin(), record.suspicious.end(), s) == record.suspicious.end())
                record.suspicious.push_back(s);
        std::sort(record.suspicious.begin(), record.suspicious.end());
    }
    if (request_.reading.test)
        record.test_crc32 = test_crc_.value();
    return record;
}
