#include "cdaconv/convert/track_conversion.h"

#include <algorithm>
#include <cstdio>

#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"

namespace {

// Whether -ss is served by decoding from the track's start and dropping the
// samples before it, not by a seek. The input format seeks to whole seconds
// of CD audio, where the frames of a DTS stream do not begin: its decoder
// would resync at the next frame and the output start late by what that
// skipped. Decoding from the start counts every sample exactly.
bool start_by_decoding(const track_request& request, const AVCodecContext* context)
{
    return request.start && !request.copy && context->codec_id == CODEC_ID_DTS;
}

// The bytes of CD-DA a conversion expects to read, for the progress bar.
int64_t expected_bytes(const track_request& request, double track_seconds, int64_t start_seconds)
{
    double expected = std::max(0.0, track_seconds - static_cast<double>(start_seconds));
    if (request.length)
        expected = std::min(expected, *request.length + 1);
    return static_cast<int64_t>(expected * cd_bytes_per_second);
}

// Where the first sample lands in the output: behind the container's header.
size_t first_sample_offset(const track_request& request)
{
    return audio_output_kind_of(request.container).header_bytes;
}

}  // namespace

int64_t seeked_seconds(const track_request& request, const AVCodecContext* context)
{
    return request.start && !start_by_decoding(request, context) ? static_cast<int64_t>(*request.start) : 0;
}

track_conversion::track_conversion(const track_request& request, const track_overlap& overlap,
                                   const track_reader& reader, AVFormatContext* input, output_target& target)
    : request_(request), overlap_(overlap), reader_(reader), target_(target),
      track_seconds_(static_cast<double>(input->duration) / AV_TIME_BASE),
      progress_(request.track.text,
                expected_bytes(request, track_seconds_, seeked_seconds(request, input->streams[0]->codec)),
                request.show_bar),
      feeds_(request, input->streams[0]->codec),
      sink_(request, target, feeds_.written(), seeked_seconds(request, input->streams[0]->codec)),
      // With -t every packet goes out at once, so that reading stops exactly
      // where the requested length ends.
      decoder_(input->streams[0]->codec, !request.length, first_sample_offset(request), sink_, target, reader,
               request.track.text)
{
    feeds_.sum_from(decoder_.block());
}

track_conversion::~track_conversion()
{
    target_.drain();
    feeds_.finish();
}

bool track_conversion::packets_unmoved() const
{
    return !request_.copy && decoder_.context()->codec_id == CODEC_ID_DTS;
}

bool track_conversion::take_bytes(const uint8_t* data, size_t size, std::string& error)
{
    feeds_.add_read(data, size);
    if (request_.copy)
        return decoder_.copy(data, size, error);
    return reader_.shifted() && packets_unmoved() ? true : decoder_.decode(data, size, error);
}

bool track_conversion::take_packet(const uint8_t* data, size_t size, std::string& error)
{
    if (reader_.shifted() && packets_unmoved() && !decoder_.decode(data, size, error))
        return false;
    return !request_.length || decoder_.flush(error);
}

void track_conversion::read_to(int64_t bytes)
{
    if (!previous_settled_ && overlap_.previous != nullptr && overlap_.previous->ready()) {
        progress_.clear_line();
        overlap_.settle_previous();
        previous_settled_ = true;
    }
    progress_.update(bytes);
}

void track_conversion::fill_report()
{
    report_.frames = sink_.frames_written();
    report_.format = sink_.format();
    report_.speed = progress_.speed(reader_.bytes_read());
    feeds_.finish();
    feeds_.fill(report_);
    report_.deemphasised = sink_.deemphasised();
    report_.read = reader_.record();
}

bool track_conversion::finish(std::string& error)
{
    if (!decoder_.flush(error, true))
        return false;
    // A start at or past the end of the track leaves nothing to convert.
    if (request_.start && sink_.frames_written() == 0 && !(request_.length && *request_.length <= 0)) {
        error = request_.track.text + ": -ss " + track_nothing_left(request_, track_seconds_);
        return false;
    }
    // A DTS track of which no frame decodes is no track; damaged frames
    // among good ones became silence, which a warning line reports.
    host_dts_report dts{};
    const bool dts_decoded = !request_.copy && host_dts_decode_report(decoder_.context(), &dts) == 0;
    if (dts_decoded && dts.frames_decoded == 0) {
        error = request_.track.text + ": no DTS frame of the track could be decoded" +
                  (dts.frames_concealed > 0 ? " (" + std::to_string(dts.frames_concealed) + " damaged)" : "");
        return false;
    }
    if (!reader_.verify(error))
        return false;
    // A track that gave no samples still gets its (empty) file.
    if (!target_.is_open() && !sink_.open(decoder_.context(), error))
        return false;
    fill_report();
    if (request_.container != audio_container::raw)
        track_tag(target_, request_, report_);
    std::string detail;
    const bool behind = overlap_.behind != nullptr && audio_output_kind_of(request_.container).completes_behind &&
                        target_.finish_behind();
    if (!behind && !target_.commit(detail)) {
        error = request_.output + ": " + detail;
        return false;
    }
    if (dts_decoded)
        dts_warning_ = dts_warning(dts);
    if (!dts_warning_.empty())
        report_.warnings.push_back(request_.track.text + ": " + dts_warning_);
    return true;
}

std::string track_conversion::dts_warning(const host_dts_report& dts) const
{
    const int rate = decoder_.context()->sample_rate;
    if (dts.frames_concealed <= 0 || rate <= 0)
        return {};
    const double first = static_cast<double>(seeked_seconds(request_, decoder_.context())) +
                         static_cast<double>(dts.first_concealed_sample) / rate;
    char text[160];
    std::snprintf(text, sizeof text, "%lld damaged DTS frame%s replaced by silence, the first at %s",
                  static_cast<long long>(dts.frames_concealed), dts.frames_concealed == 1 ? "" : "s",
                  text_clock(first, true).c_str());
    return text;
}

std::string track_conversion::summary_text()
{
    progress_.clear_line();
    return track_summary(request_, report_, dts_warning_);
}
