// cdaconv --info: what a track holds, as the framework sees it.
#include <cstdio>
#include <string>
#include <vector>

#include "host/cdaconv/progress.h"
#include "host/cdaconv/track_converter.h"
#include "host/cdaconv/track_open.h"

namespace {

// A DTS stream tells its channels only once a frame is decoded: decode the
// first packets (a few frames) to learn them. Returns false if none decoded.
bool info_decode_first_frame(AVFormatContext* format, AVCodecContext* context)
{
    // This is the stream's own context, and describe_track reads the channels from it afterwards.
    // Without a decoder, or when it does not open, no packet is read.
    AVCodec* codec = avcodec_find_decoder(context->codec_id);
    if (codec == nullptr || avcodec_open(context, codec) < 0)
        return false;
    // The constant counts bytes, hence the division.
    std::vector<int16_t> decoded(AVCODEC_MAX_AUDIO_FRAME_SIZE / sizeof(int16_t));
    bool found = false;
    // At most 16 packets are tried, so a stream that never yields samples still ends the loop.
    for (int i = 0; i < 16 && !found; ++i) {
        AVPacket packet;
        av_init_packet(&packet);
        // Leaves by break, not return, so that avcodec_close still runs. The framework itself
        // frees the payload of a failed read.
        if (av_read_packet(format, &packet) < 0)
            break;
        // Set anew for each packet: it goes in as the capacity and comes back as the bytes
        // written, so an empty result would leave the next packet no room.
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        const int used = avcodec_decode_audio2(context, decoded.data(), &out_size, packet.data, packet.size);
        // A packet can be consumed without yielding samples; that does not count as a decoded
        // frame.
        found = used >= 0 && out_size > 0;
        av_free_packet(&packet);
    }
    avcodec_close(context);
    return found;
}

std::string info_layout(uint64_t layout)
{
    static constexpr struct {
        uint64_t speaker;
        const char* name;
    } names[] = {{CH_FRONT_LEFT, "FL"},   {CH_FRONT_RIGHT, "FR"}, {CH_FRONT_CENTER, "FC"},
                 {CH_LOW_FREQUENCY, "LFE"}, {CH_BACK_LEFT, "BL"}, {CH_BACK_RIGHT, "BR"},
                 {CH_BACK_CENTER, "BC"},  {CH_SIDE_LEFT, "SL"},   {CH_SIDE_RIGHT, "SR"}};
    std::string text;
    // Names come in table order with a blank between them: front left, front right and low
    // frequency give "FL FR LFE". Bits without a row are left out.
    for (const auto& n : names)
        if ((layout & n.speaker) != 0)
            text += (text.empty() ? "" : " ") + std::string(n.name);
    return text;
}

}  // namespace

bool describe_track(const std::string& track, std::string& message)
{
    opened_track input;
    if (!input.open(track, message)) {
        message = track + ": " + message;
        return false;
    }
    AVFormatContext* format = input.format();
    AVCodecContext* context = input.stream()->codec;
    const AVCodec* codec = avcodec_find_decoder(context->codec_id);
    const bool dts = context->codec_id == CODEC_ID_DTS;
    // Must run before the channels are printed. Other codecs skip it and show what opening the
    // track set.
    const bool decoded = dts && info_decode_first_frame(format, context);
    // Integer division drops the fraction: 215,900,000 microseconds give 215.
    const int64_t seconds = format->duration / AV_TIME_BASE;

    std::printf("Track:       %s\n", track.c_str());
    std::printf("Format:      %s (%s)\n", format->iformat->name,
                format->iformat->long_name != nullptr ? format->iformat->long_name : "");
    // A missing decoder is no failure here: the line says "none" and the rest is still printed.
    std::printf("Codec:       %s (id 0x%X)%s\n", codec != nullptr ? codec->name : "none",
                static_cast<unsigned>(context->codec_id), dts ? ", DTS Coherent Acoustics" : "");
    std::printf("Channels:    %d", context->channels);
    if (context->channel_layout != 0)
        std::printf(" (%s)", info_layout(context->channel_layout).c_str());
    if (dts && !decoded)
        std::printf(" (no DTS frame decoded yet)");
    std::printf("\nSample rate: %d Hz\n", context->sample_rate);
    std::printf("Duration:    %s (%lld s)\n", cli_clock(static_cast<double>(seconds)).c_str(),
                static_cast<long long>(seconds));
    return true;
}
