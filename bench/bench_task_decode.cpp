// The read path and the DTS decoder, driven as a converter drives them:
// packets from av_read_packet, decoded with avcodec_decode_audio2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "bench/bench_tasks.h"
#include "framework/framework_host.h"
#include "platform/cd_geometry.h"

namespace {

// Decodes a track or a raw DTS file and prints one line of totals once the whole input has gone
// through without an error. bench_task_read takes packets from the opened format until it reports
// the end, while bench_task_dts cuts a file loaded beforehand into packets itself and times the
// decoding alone. Both pass each packet to decode_packet with one sample buffer that is used again
// and again, as only the byte counts matter.
constexpr int packet_bytes = 4 * static_cast<int>(cd_sector_bytes);

// Decodes `size` bytes of one packet whole; returns the bytes of samples
// made, or -1 on a decode error.
long long decode_packet(AVCodecContext* context, std::vector<int16_t>& samples, const uint8_t* data, int size)
{
    long long made = 0;
    while (size > 0) {
        // Goes in as the buffer's size and comes back as the bytes written, so it is set anew on
        // each pass.
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        const int used = avcodec_decode_audio2(context, samples.data(), &out_size, data, size);
        if (used < 0)
            return -1;
        made += out_size;
        // Nothing consumed means the loop would never end; the rest of the packet is dropped and
        // what was made still counts.
        if (used == 0)
            break;
        data += used;
        size -= used;
    }
    return made;
}

}  // namespace

int bench_task_read(int argc, char** argv)
{
    // Loading the plug-in also registers the codecs, which avcodec_find_decoder needs below.
    if (argc < 3 || !bench_load_plugin(argv[0]))
        return 2;
    AVFormatContext* format = nullptr;
    if (av_open_input_file(&format, argv[2], nullptr, 0, nullptr) < 0) {
        std::fprintf(stderr, "cda_bench_tasks: %s does not open\n", argv[2]);
        return 1;
    }
    AVCodecContext* context = format->streams[0]->codec;
    if (avcodec_open(context, avcodec_find_decoder(context->codec_id)) < 0) {
        std::fprintf(stderr, "cda_bench_tasks: no decoder for the stream\n");
        av_close_input_file(format);
        return 1;
    }
    std::vector<int16_t> samples(AVCODEC_MAX_AUDIO_FRAME_SIZE / sizeof(int16_t));
    long long packets = 0, bytes = 0;
    int result = 0;
    for (;;) {
        AVPacket packet;
        av_init_packet(&packet);
        if ((result = av_read_packet(format, &packet)) < 0)
            break;
        const long long made = decode_packet(context, samples, packet.data, packet.size);
        // Freed before the result is looked at, so the error path releases the packet too.
        av_free_packet(&packet);
        if (made < 0) {
            // Replaces the successful read's result, so the test after the loop sees a failure and
            // not the track's end.
            result = -1;
            break;
        }
        ++packets;
        bytes += made;
    }
    av_close_input_file(format);
    // The track's end is reported as AVERROR_EIO.
    if (result != AVERROR_EIO) {
        std::fprintf(stderr, "cda_bench_tasks: read or decode failed (%d)\n", result);
        return 1;
    }
    std::printf("packets %lld bytes %lld\n", packets, bytes);
    return 0;
}

int bench_task_dts(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    // No plug-in is loaded for this task, so the codecs are registered here.
    avcodec_register_all();
    std::ifstream file(argv[2], std::ios::binary | std::ios::ate);
    // The file is opened at its end, so the position is its size; a failed open gives 0 instead of
    // a converted -1. Together with the clear() below, one empty() test covers a missing, empty or
    // unreadable file.
    std::vector<uint8_t> stream(file ? static_cast<size_t>(file.tellg()) : 0);
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(stream.data()), static_cast<std::streamsize>(stream.size())))
        stream.clear();
    AVCodec* codec = avcodec_find_decoder(CODEC_ID_DTS);
    if (stream.empty() || codec == nullptr) {
        std::fprintf(stderr, "cda_bench_tasks: no stream in %s or no DTS decoder\n", argv[2]);
        return 1;
    }
    // The codec context as the CDA input format declares a DTS track.
    AVCodecContext context{};
    context.codec_type = CODEC_TYPE_AUDIO;
    context.codec_id = CODEC_ID_DTS;
    context.channels = 2;
    context.sample_rate = static_cast<int>(cd_sample_rate);
    if (avcodec_open(&context, codec) < 0) {
        std::fprintf(stderr, "cda_bench_tasks: the DTS decoder does not open\n");
        return 1;
    }
    std::vector<int16_t> samples(AVCODEC_MAX_AUDIO_FRAME_SIZE / sizeof(int16_t));
    const auto start = std::chrono::steady_clock::now();
    long long bytes = 0;
    for (size_t at = 0; at < stream.size(); at += packet_bytes) {
        // The last packet may be short: 20,000 bytes go in as 9408, 9408 and 1184.
        const int size = static_cast<int>(std::min<size_t>(packet_bytes, stream.size() - at));
        const long long made = decode_packet(&context, samples, stream.data() + at, size);
        if (made < 0) {
            std::fprintf(stderr, "cda_bench_tasks: decode error at byte %zu\n", at);
            avcodec_close(&context);
            return 1;
        }
        bytes += made;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int channels = context.channels > 0 ? context.channels : 2;
    // Two bytes a sample: 1,764,000 bytes in stereo at 44,100 Hz are 10 seconds. The channels and
    // the rate are read from the context after decoding and before it is closed.
    const double audio = static_cast<double>(bytes) / (2.0 * channels * context.sample_rate);
    avcodec_close(&context);
    std::printf("dts audio_seconds %.3f decode_seconds %.4f\n", audio, seconds);
    return 0;
}
