// cdaconv --info: what a track holds, as the framework sees it.
#include <cstdio>
#include <string>
#include <vector>

#include "cdaconv/convert/convert.h"
#include "cdaconv/convert/track_conversion.h"
#include "cdaconv/os/os.h"
#include "cdaconv/text/text.h"
#include "platform/cd_track_path.h"

namespace {

// A DTS stream tells its channels only once a frame is decoded: decode the
// first packets (a few frames) to learn them. Returns false if none decoded.
bool info_decode_first_frame(AVFormatContext* format, AVCodecContext* context)
{
    // Works on the input's own context, so what decoding learns, such as the channels, is there
    // when describe_track later reads the layout and prints. The packets read here move the input
    // on, which is why info_checksums seeks back before it sums.
    AVCodec* codec = avcodec_find_decoder(context->codec_id);
    if (codec == nullptr || avcodec_open(context, codec) < 0)
        return false;
    // The constant is a size in bytes, while the vector counts 16-bit samples, hence the division.
    std::vector<int16_t> decoded(AVCODEC_MAX_AUDIO_FRAME_SIZE / sizeof(int16_t));
    bool found = false;
    // Stops at the first packet that gives samples, after 16 packets, or when a read fails. With a
    // read failure at once, `found` stays false.
    for (int i = 0; i < 16 && !found; ++i) {
        AVPacket packet;
        av_init_packet(&packet);
        if (av_read_frame(format, &packet) < 0)
            break;
        // In and out value: the decoder takes the buffer's size in bytes and puts back the bytes
        // it wrote. It must be set again for each packet, or the next call would see the last
        // output's size as its room.
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        const int used = avcodec_decode_audio2(context, decoded.data(), &out_size, packet.data, packet.size);
        // A packet can be taken without an error and still give no samples, so both the result and
        // the output size are tested.
        found = used >= 0 && out_size > 0;
        av_free_packet(&packet);
    }
    avcodec_close(context);
    return found;
}

// Names the speakers whose bits are set, in the table's order with one blank between them:
// CH_FRONT_LEFT | CH_FRONT_RIGHT gives "FL FR". A layout of 0 gives an empty string, and a bit
// that the table lacks adds nothing.
std::string info_layout(uint64_t layout)
{
    static constexpr struct {
        uint64_t speaker;
        const char* name;
    } names[] = {{CH_FRONT_LEFT, "FL"},   {CH_FRONT_RIGHT, "FR"}, {CH_FRONT_CENTER, "FC"},
                 {CH_LOW_FREQUENCY, "LFE"}, {CH_BACK_LEFT, "BL"}, {CH_BACK_RIGHT, "BR"},
                 {CH_BACK_CENTER, "BC"},  {CH_SIDE_LEFT, "SL"},   {CH_SIDE_RIGHT, "SR"}};
    std::string text;
    for (const auto& n : names)
        if ((layout & n.speaker) != 0)
            text += (text.empty() ? "" : " ") + std::string(n.name);
    return text;
}

// The sums of the track's bytes as read, in disc order.
class info_sums final : public track_sink {
public:
    info_sums(bool first, bool last) : sums_(first, last) {}
    bool take_bytes(const uint8_t* data, size_t size, std::string&) override
    {
        sums_.add(data, size);
        return true;
    }
    track_checksum_values values() const { return sums_.values(); }

private:
    track_checksums sums_;
};

// The checksums of the track, read through from its start as a conversion
// reads it (the input is moved back there: the first frames may have been
// decoded). The test pass is a conversion's.
bool info_checksums(opened_track& input, const track_path& track, const disc_layout* disc,
                    const read_settings& reading, track_report& report, std::string& error)
{
    if (av_seek_frame(input.format(), 0, 0, 0) < 0) {
        error = track.text + ": seek to the track's start refused";
        return false;
    }
    bool first = false, last = false;
    report.accuraterip = disc != nullptr && disc->readable() && disc->audio_session_place(track.number, &first, &last);
    info_sums sums(first, last);
    track_read_request request{track, input.format(), disc, reading, 0};
    request.reading.test = false;
    track_reader reader(request);
    if (!reader.read(sums, error) || !reader.verify(error))
        return false;
    report.checksums = sums.values();
    report.whole_track = true;
    return true;
}

// What --info tells of a track, gathered before it is printed.
struct info_facts {
    // These three pointers are borrowed: the track from the caller, the other two from the opened
    // input. The facts must not outlive either.
    const track_path* track = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* context = nullptr;
    std::string codec_name;
    std::string layout;
    bool dts = false;
    bool decoded = false;  // a DTS frame decoded, so its channels are known
    // The same length twice: 61500000 units of AV_TIME_BASE (1000000 a second) give 61.5 here and
    // 61 in `seconds`. JSON prints the fraction, the text form the whole seconds.
    double duration = 0;
    int64_t seconds = 0;
    track_report report;
};

void info_print_json(const info_facts& facts)
{
    // Eight hex digits and the closing zero for a 32-bit sum.
    char crc[9], v1[9], v2[9];
    track_checksum_hex(facts.report.checksums.crc32, crc);
    track_checksum_hex(facts.report.checksums.accuraterip_v1, v1);
    track_checksum_hex(facts.report.checksums.accuraterip_v2, v2);
    json_writer out;
    out.begin_object()
        .member("track", facts.track->text)
        .member("format", facts.format->iformat->name)
        .member("codec", facts.codec_name)
        .member("codec_id", static_cast<int64_t>(static_cast<unsigned>(facts.context->codec_id)))
        .member("dts", facts.dts)
        .member("channels", facts.context->channels)
        .member("channel_layout", facts.layout)
        .member("sample_rate", facts.context->sample_rate)
        .member("duration", facts.duration)
        .member("crc32", crc);
    // The two keys are present in either case, with null when the track has no AccurateRip values,
    // so a reader can tell "not available" from a sum of zero.
    if (facts.report.accuraterip)
        out.member("accuraterip_v1", v1).member("accuraterip_v2", v2);
    else
        out.null_member("accuraterip_v1").null_member("accuraterip_v2");
    std::fputs(out.end_object().text().c_str(), stdout);
}

void info_print_text(const info_facts& facts)
{
    const AVFormatContext* format = facts.format;
    const AVCodecContext* context = facts.context;
    std::printf("Track:       %s\n", facts.track->text.c_str());
    std::printf("Format:      %s (%s)\n", format->iformat->name,
                format->iformat->long_name != nullptr ? format->iformat->long_name : "");
    std::printf("Codec:       %s (id 0x%X)%s\n", facts.codec_name.c_str(), static_cast<unsigned>(context->codec_id),
                facts.dts ? ", DTS Coherent Acoustics" : "");
    std::printf("Channels:    %d", context->channels);
    if (context->channel_layout != 0)
        std::printf(" (%s)", facts.layout.c_str());
    if (facts.dts && !facts.decoded)
        std::printf(" (no DTS frame decoded yet)");
    std::printf("\nSample rate: %d Hz\n", context->sample_rate);
    std::printf("Duration:    %s (%lld s)\n", text_clock(static_cast<double>(facts.seconds)).c_str(),
                static_cast<long long>(facts.seconds));
    std::printf("Checksums:   %s\n", track_checksum_text(facts.report).c_str());
}

}  // namespace

bool describe_track(const track_path& track, const disc_layout* disc, bool json, const read_settings& reading,
                    std::string& error)
{
    if (track.hidden && track.letter != 0 && disc != nullptr)
        return describe_hidden_track(track, *disc, json, reading, error);
    opened_track input;
    if (!input.open(track, disc, error)) {
        error = track.text + ": " + error;
        return false;
    }
    info_facts facts;
    facts.track = &track;
    facts.format = input.format();
    facts.context = input.stream()->codec;
    const AVCodec* codec = avcodec_find_decoder(facts.context->codec_id);
    facts.dts = facts.context->codec_id == CODEC_ID_DTS;
    facts.decoded = facts.dts && info_decode_first_frame(facts.format, facts.context);
    facts.duration = static_cast<double>(facts.format->duration) / AV_TIME_BASE;
    facts.seconds = facts.format->duration / AV_TIME_BASE;
    if (!info_checksums(input, track, disc, reading, facts.report, error))
        return false;
    facts.codec_name = codec != nullptr ? codec->name : "none";
    facts.layout = info_layout(facts.context->channel_layout);
    if (json)
        info_print_json(facts);
    else
        info_print_text(facts);
    return true;
}
