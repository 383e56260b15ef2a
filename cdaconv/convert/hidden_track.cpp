// The hidden track (Track00): the audio before the disc's first track. The
// plug-in serves the tracks of the table of contents, so cdaconv reads this
// one from the drive itself, through the track reader as every track (read
// offset, retries, test pass), and writes, sums and tags it as every track.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cdaconv/convert/progress.h"
#include "cdaconv/convert/track_conversion.h"
#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"

namespace {

// The track's bytes (CD-DA, little-endian as the hosts cdaconv runs on),
// cut to -ss/-t, summed and written.
class hidden_conversion final : public track_sink {
public:
    hidden_conversion(const track_request& request, output_target& target, int64_t frames)
        : request_(request), target_(target), sums_(false, false),
          progress_(request.track.text, frames * 4, request.show_bar)
    {
        if (request.start)
            skip_ = std::llround(*request.start * cd_sample_rate) * 4;
        if (request.length)
            left_ = std::llround(*request.length * cd_sample_rate) * 4;
    }
    ~hidden_conversion() override { target_.drain(); }
    hidden_conversion(const hidden_conversion&) = delete;
    hidden_conversion& operator=(const hidden_conversion&) = delete;

    bool take_bytes(const uint8_t* data, size_t size, std::string& error) override
    {
        const size_t skipped = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(size)));
        skip_ -= static_cast<int64_t>(skipped);
        data += skipped;
        size -= skipped;
        if (left_ >= 0) {
            size = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(size)));
            left_ -= static_cast<int64_t>(size);
        }
        if (size == 0)
            return true;
        sums_.add(data, size);
        // The output may write a block after the call returns: each block
        // is copied into one of two, written while the other is filled.
        std::vector<int16_t>& block = blocks_[next_];
        next_ ^= 1;
        block.resize(size / sizeof(int16_t));
        std::memcpy(block.data(), data, size);
        std::string detail;
        if (!target_.write(block.data(), size / 4, detail)) {
            error = request_.output + ": " + detail;
            return false;
        }
        frames_ += static_cast<int64_t>(size / 4);
        return true;
    }
    void read_to(int64_t bytes) override { progress_.update(bytes); }
    bool wants_more() const override { return left_ != 0; }

    // Once the reading is through and stands: the report filled, the file
    // tagged and moved into place.
    bool finish(const track_reader& reader, std::string& error)
    {
        progress_.clear_line();
        target_.drain();
        report_.frames = frames_;
        report_.speed = progress_.speed(reader.bytes_read());
        report_.checksums = sums_.values();
        report_.whole_track = !request_.start && !request_.length;
        report_.read = reader.record();
        if (request_.container != audio_container::raw)
            track_tag(target_, request_, report_);
        std::string detail;
        if (!target_.commit(detail)) {
            error = request_.output + ": " + detail;
            return false;
        }
        return true;
    }
    const track_report& report() const { return report_; }

private:
    const track_request& request_;
    output_target& target_;
    track_checksums sums_;
    progress_meter progress_;
    int64_t skip_ = 0;   // bytes before -ss
    int64_t left_ = -1;  // bytes up to the end of -t; -1: the whole track
    std::vector<int16_t> blocks_[2];
    int next_ = 0;
    int64_t frames_ = 0;
    track_report report_;
};

// Why the path's hidden track cannot be read; empty when it can.
std::string hidden_refusal(const track_request& request)
{
    const disc_layout& disc = *request.disc;
    if (!disc.readable())
        return disc.failure();
    if (!disc.hidden_track())
        return "the disc in drive " + disc.drive() + " has no hidden track (track " +
               std::to_string(disc.first_track_number()) + " starts at the disc's first sector)";
    return {};
}

}  // namespace

track_outcome convert_hidden_track(const track_request& request, track_report& report, std::string& error)
{
    if (const std::string refusal = hidden_refusal(request); !refusal.empty()) {
        error = request.track.text + ": " + refusal;
        return track_outcome::not_opened;
    }
    output_target target(request.output, request.container, request.overwrite);
    if (const std::string problem = target.check(); !problem.empty()) {
        error = request.output + ": " + problem;
        return track_outcome::failed;
    }
    if (std::string detail; !target.open(audio_format{}, detail)) {
        error = request.output + ": " + detail;
        return track_outcome::failed;
    }
    const int64_t frames = int64_t(request.disc->hidden_track_sectors()) * cd_frames_per_sector;
    if (request.start && std::llround(*request.start * cd_sample_rate) >= frames) {
        error = request.track.text + ": -ss " + text_clock(*request.start, true) +
                  " is past the end of the track (" +
                  text_clock(static_cast<double>(request.disc->hidden_track_sectors()) / cd_sectors_per_second, true) +
                  " long)";
        return track_outcome::failed;
    }
    track_reader reader({request.track, nullptr, request.disc, request.reading, 0});
    hidden_conversion conversion(request, target, frames);
    if (!reader.read(conversion, error) || !reader.verify(error) || !conversion.finish(reader, error))
        return track_outcome::failed;
    report = conversion.report();
    std::fputs(track_summary(request, report, {}).c_str(), stderr);
    return track_outcome::done;
}

namespace {

// The sums of the hidden track's bytes, for --info.
class hidden_sums final : public track_sink {
public:
    bool take_bytes(const uint8_t* data, size_t size, std::string&) override
    {
        sums_.add(data, size);
        return true;
    }
    track_checksum_values values() const { return sums_.values(); }

private:
    track_checksums sums_{false, false};
};

}  // namespace

bool describe_hidden_track(const track_path& track, const disc_layout& disc, bool json, const read_settings& reading,
                           std::string& error)
{
    track_request request;
    request.track = track;
    request.disc = &disc;
    if (const std::string refusal = hidden_refusal(request); !refusal.empty()) {
        error = track.text + ": " + refusal;
        return false;
    }
    read_settings once = reading;
    once.test = false;
    track_reader reader({track, nullptr, &disc, once, 0});
    hidden_sums sums;
    if (!reader.read(sums, error) || !reader.verify(error))
        return false;
    track_report report;
    report.checksums = sums.values();
    report.whole_track = true;
    const int32_t sectors = disc.hidden_track_sectors();
    const double seconds = static_cast<double>(sectors) / cd_sectors_per_second;
    const std::string place = "the hidden track before track " + std::to_string(disc.first_track_number());
    char crc[9];
    track_checksum_hex(report.checksums.crc32, crc);
    if (json) {
        json_writer out;
        out.begin_object()
            .member("track", track.text)
            .member("hidden", true)
            .member("sectors", static_cast<int64_t>(sectors))
            .member("channels", 2)
            .member("sample_rate", static_cast<int>(cd_sample_rate))
            .member("duration", seconds)
            .member("crc32", crc)
            .null_member("accuraterip_v1")
            .null_member("accuraterip_v2");
        std::fputs(out.end_object().text().c_str(), stdout);
        return true;
    }
    std::printf("Track:       %s (%s)\n", track.text.c_str(), place.c_str());
    std::printf("Format:      CD audio read by cdaconv from the drive (%d sectors)\n", static_cast<int>(sectors));
    std::printf("Channels:    2 (FL FR)\nSample rate: %d Hz\n", static_cast<int>(cd_sample_rate));
    std::printf("Duration:    %s\n", text_clock(seconds, true).c_str());
    std::printf("Checksums:   %s\n", track_checksum_text(report).c_str());
    return true;
}
