// What a converter calls in the real generation-52 libraries (libavformat
// 52.31.1, libavcodec 52.21.0), in their own forms: cdecl, exported by name.
// The records are the project's own declarations.
#pragma once

#include "abi/framework.h"

extern "C" {

// ---- format library ----------------------------------------------------------

// Registers the library's own formats and codecs, once per process.
void av_register_all(void);
// fmt, buf_size and ap may be null / 0.
int av_open_input_file(AVFormatContext** ic_ptr, const char* filename, AVInputFormat* fmt, int buf_size,
                       AVFormatParameters* ap);
// Reads packets ahead to learn the streams; av_read_frame hands them out after.
int av_find_stream_info(AVFormatContext* ic);
// The next whole frame of a stream whose need_parsing asks for the parser,
// the demuxer's next packet otherwise. The end of a track is what read_packet
// returned.
int av_read_frame(AVFormatContext* s, AVPacket* pkt);
// stream_index -1: `timestamp` in AV_TIME_BASE units, rescaled to the default
// stream's time base; otherwise in that stream's own time base.
int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags);
void av_close_input_file(AVFormatContext* s);
// null gives the first registered format.
AVInputFormat* av_iformat_next(AVInputFormat* f);

// ---- codec library -------------------------------------------------------------

AVCodec* avcodec_find_decoder(CodecID id);
// null gives the first registered codec.
AVCodec* av_codec_next(AVCodec* c);
int avcodec_open(AVCodecContext* avctx, AVCodec* codec);
// *frame_size_ptr: the output's size in bytes on entry (at least
// AVCODEC_MAX_AUDIO_FRAME_SIZE), the bytes written on return. Returns the
// input bytes used, or a negative error.
int avcodec_decode_audio2(AVCodecContext* avctx, int16_t* samples, int* frame_size_ptr, const uint8_t* buf,
                          int buf_size);
int avcodec_close(AVCodecContext* avctx);

}  // extern "C"

// av_free_packet is an inline function of the library's header in this
// generation: the packet's own destructor releases its payload.
inline void release_packet(AVPacket* pkt)
{
    if (pkt->destruct != nullptr)
        pkt->destruct(pkt);
    pkt->data = nullptr;
    pkt->size = 0;
}
