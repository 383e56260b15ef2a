// Conversion, fed by the reading of a track: the packets decoded (or
// copied), cut to -ss/-t and written out, the checksums fed, the progress
// shown, and the file tagged and completed with the track's report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cdaconv/convert/convert.h"
#include "cdaconv/convert/packet_decoder.h"
#include "cdaconv/convert/progress.h"
#include "cdaconv/convert/sample_output.h"
#include "cdaconv/convert/track_feeds.h"
#include "cdaconv/output/output.h"
#include "cdaconv/reading/reading.h"
#include "framework/framework_host.h"

// The whole seconds of -ss the input is moved by a seek before reading;
// 0 when -ss is served by decoding from the track's start.
int64_t seeked_seconds(const track_request& request, const AVCodecContext* context);

// The tags of a track: its place on the disc, what the disc says of it
// (CD-Text, ISRC, catalog number, pre-emphasis), its CRC32, and the --tag
// ones, which replace those of their key.
void track_tag(output_target& target, const track_request& request, const track_report& report);

// The track's summary line (when asked) and its warning of damaged DTS
// frames, for standard error.
std::string track_summary(const track_request& request, const track_report& report, const std::string& dts_warning);

// What -ss leaves when it leaves nothing to convert: "0:05:00.00 is past
// the end of the track (0:04:00.00 long)"; `track_seconds` are the stream's.
std::string track_nothing_left(const track_request& request, double track_seconds);

// The hidden track (Track00) of the request's disc converted: read by
// cdaconv from the drive (the plug-in serves the table of contents'
// tracks), written, summed and tagged; its summary line printed. As
// convert_track.
track_outcome convert_hidden_track(const track_request& request, track_report& report, std::string& error);
// --info of the hidden track of `disc`: its length and checksums, read as
// it is converted (no test pass). As describe_track.
bool describe_hidden_track(const track_path& track, const disc_layout& disc, bool json, const read_settings& reading,
                           std::string& error);

class track_conversion final : public track_sink {
public:
    // The track opened in `input`, the output not yet open in `target`.
    track_conversion(const track_request& request, const track_overlap& overlap, const track_reader& reader,
                     AVFormatContext* input, output_target& target);
    // The output and the sums may still be at the sample block's last
    // samples when a conversion stops early.
    ~track_conversion();
    track_conversion(const track_conversion&) = delete;
    track_conversion& operator=(const track_conversion&) = delete;

    bool take_bytes(const uint8_t* data, size_t size, std::string& error) override;
    bool take_packet(const uint8_t* data, size_t size, std::string& error) override;
    void read_to(int64_t bytes) override;
    bool wants_more() const override { return !sink_.full(); }

    // Once the reading is through: the last samples written, what makes the
    // track no track checked, the report filled, the file tagged and moved
    // into place (or left to be completed behind). False with the message.
    bool finish(std::string& error);
    // The summary and the DTS warning, once the progress bar is cleared.
    std::string summary_text();
    const track_report& report() const { return report_; }

private:
    // Decoded tracks other than PCM take the packets as read; only their
    // sums follow the read offset.
    bool packets_unmoved() const;
    std::string dts_warning(const host_dts_report& dts) const;
    void fill_report();

    const track_request& request_;
    const track_overlap& overlap_;
    const track_reader& reader_;
    output_target& target_;
    double track_seconds_;  // the stream's, whole seconds
    progress_meter progress_;
    track_feeds feeds_;
    sample_sink sink_;
    packet_decoder decoder_;
    bool previous_settled_ = false;  // overlap_.settle_previous called
    std::string dts_warning_;
    track_report report_;
};
