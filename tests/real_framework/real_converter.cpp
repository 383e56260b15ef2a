/*
 * Plays the converter's part against the real libraries: registers their formats and codecs, loads
 * the plug-in once, then opens, reads, decodes and seeks tracks. A track is opened in the
 * constructor, which keeps the durations from before and after the stream search. PCM needs
 * open_decoder first; without it read_to_end gathers packet bytes alone.
 */
#include "tests/real_framework/real_converter.h"

#include <cstring>

#include "tests/real_framework/plugin_library.h"

const loaded_plugin& load_plugin_once()
{
    // Runs once, and later calls get the same record. The library's own formats and codecs are
    // registered before the plug-in is opened. A failed step returns early with `error` set, while
    // the result of plugin_open is only stored for the caller to judge.
    static const loaded_plugin loaded = [] {
        loaded_plugin p;
        av_register_all();
        p.library = load_library(CDA_PLUGIN_PATH, p.error);
        if (p.library == nullptr)
            return p;
        p.open = reinterpret_cast<plugin_open_fn>(library_symbol(p.library, "plugin_open"));
        if (p.open == nullptr) {
            p.error = std::string(CDA_PLUGIN_PATH) + " has no plugin_open";
            return p;
        }
        p.open_result = p.open(&p.close);
        return p;
    }();
    return loaded;
}

std::vector<AVInputFormat*> formats_named(const char* name)
{
    // Collects all matches instead of stopping at the first, so two records under one name both
    // show.
    std::vector<AVInputFormat*> found;
    for (AVInputFormat* f = av_iformat_next(nullptr); f != nullptr; f = av_iformat_next(f))
        if (f->name != nullptr && std::strcmp(f->name, name) == 0)
            found.push_back(f);
    return found;
}

std::vector<AVCodec*> codecs_named(const char* name)
{
    std::vector<AVCodec*> found;
    for (AVCodec* c = av_codec_next(nullptr); c != nullptr; c = av_codec_next(c))
        if (c->name != nullptr && std::strcmp(c->name, name) == 0)
            found.push_back(c);
    return found;
}

int64_t stream_time_us(const AVStream* stream, int64_t count)
{
    // Multiplies before dividing, so 100 ticks of 1/75 second give 1333333, the fraction cut off.
    // In int64_t the product could overflow for a large count.
    const long double us = static_cast<long double>(count) * stream->time_base.num * AV_TIME_BASE;
    return static_cast<int64_t>(us / stream->time_base.den);
}

converter_track::converter_track(const std::string& path)
{
    open_result_ = av_open_input_file(&context_, path.c_str(), nullptr, 0, nullptr);
    // Without a stream there is no duration to ask for, so the search is skipped and the duration
    // fields keep their initial values.
    if (open_result_ < 0 || context_->nb_streams < 1)
        return;
    file_duration_opened = context_->duration;
    stream_duration_opened = stream_time_us(stream(), stream()->duration);
    stream_info_result_ = av_find_stream_info(context_);
    file_duration_found = context_->duration;
    stream_duration_found = stream_time_us(stream(), stream()->duration);
}

converter_track::~converter_track()
{
    // The decoder is closed first, since closing the file frees the codec context it works on.
    if (decoder_open_)
        avcodec_close(stream()->codec);
    if (open_result_ >= 0)
        av_close_input_file(context_);
}

int converter_track::open_decoder()
{
    AVCodec* codec = avcodec_find_decoder(stream()->codec->codec_id);
    if (codec == nullptr)
        return -1;
    const int result = avcodec_open(stream()->codec, codec);
    decoder_open_ = result >= 0;
    return result;
}

const char* converter_track::decoder_name() const
{
    const AVCodec* codec = stream()->codec->codec;
    return codec != nullptr ? codec->name : "";
}

void converter_track::decode(const uint8_t* data, int size, std::vector<int16_t>& pcm)
{
    std::vector<int16_t> out(AVCODEC_MAX_AUDIO_FRAME_SIZE / sizeof(int16_t));
    while (size > 0) {
        // Goes in as the room in `out` and comes back as the bytes written, so it is set afresh
        // for each call.
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        const int used = avcodec_decode_audio2(stream()->codec, out.data(), &out_size, data, size);
        if (used < 0) {
            ++decode_errors;
            return;
        }
        // The size is in bytes and the samples are 16 bits: 9408 bytes add 4704 values.
        pcm.insert(pcm.end(), out.begin(), out.begin() + out_size / 2);
        // With no input used, `size` would never shrink and the loop would not end.
        if (used == 0)
            return;
        data += used;
        size -= used;
    }
}

int converter_track::read_one(std::vector<uint8_t>& bytes)
{
    AVPacket pkt;
    std::memset(&pkt, 0, sizeof pkt);
    const int result = av_read_frame(context_, &pkt);
    if (result >= 0) {
        bytes.insert(bytes.end(), pkt.data, pkt.data + pkt.size);
        release_packet(&pkt);
    }
    return result;
}

int converter_track::read_to_end(std::vector<uint8_t>& bytes, std::vector<int16_t>* pcm)
{
    for (;;) {
        AVPacket pkt;
        std::memset(&pkt, 0, sizeof pkt);
        const int result = av_read_frame(context_, &pkt);
        if (result < 0)
            return result;
        // Both the copy and the decoding read the payload, so they come before release_packet.
        bytes.insert(bytes.end(), pkt.data, pkt.data + pkt.size);
        if (pcm != nullptr && decoder_open_)
            decode(pkt.data, pkt.size, *pcm);
        release_packet(&pkt);
    }
}

int converter_track::seek(int stream_index, int64_t timestamp, int flags)
{
    return av_seek_frame(context_, stream_index, timestamp, flags);
}
