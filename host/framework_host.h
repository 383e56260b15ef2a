// The converter's side of the stand-in framework: what a converter calls to
// load plug-ins, open inputs, read, seek and decode.
//
// Conventions of this framework:
// - After a read_header that failed it does not call read_close: an input
//   format releases everything it made before it returns an error.
// - It frees the payload of a packet whose read failed.
// - Registering a record that is already registered changes nothing, so a
//   second plugin_open lists each name once.
// - Streams count time in microseconds (time_base 1/1,000,000).
// - avcodec_close frees the codec context's coded_frame.
#pragma once

#include "plugin/framework.h"

extern "C" {

// ---- format library --------------------------------------------------------

// Registered input formats, in registration order; null starts, null ends.
AVFORMAT_API AVInputFormat* av_iformat_next(const AVInputFormat* previous);
AVFORMAT_API AVInputFormat* av_find_input_format(const char* name);

// Opens `filename`: probes its first bytes with every registered format (or
// uses `format` when not null), allocates the private context, opens the
// byte stream and calls read_header. On success *out is the new context.
// Returns 0 or a negative error (AVERROR_EINVAL when no format claims it).
AVFORMAT_API int av_open_input_file(AVFormatContext** out, const char* filename,
                                    AVInputFormat* format, int buf_size, AVFormatParameters* params);

// Reads the next packet into *pkt (which the caller frees with
// av_free_packet). Returns 0 or the negative error of the format.
AVFORMAT_API int av_read_packet(AVFormatContext* s, AVPacket* pkt);

// Seeks to `timestamp` microseconds through the format's read_seek.
AVFORMAT_API int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags);

// Calls read_close, frees streams, codec contexts, the byte stream and the context.
AVFORMAT_API void av_close_input_file(AVFormatContext* s);

AVFORMAT_API void av_init_packet(AVPacket* pkt);
AVFORMAT_API void av_free_packet(AVPacket* pkt);

// ---- codec library ---------------------------------------------------------

// Registers the framework's own decoders (the DTS decoder among them).
AVCODEC_API void avcodec_register_all(void);
AVCODEC_API AVCodec* av_codec_next(const AVCodec* previous);
AVCODEC_API AVCodec* avcodec_find_decoder(CodecID id);

// Opens `codec` on `ctx`: zero-filled priv_data of priv_data_size, then init.
AVCODEC_API int avcodec_open(AVCodecContext* ctx, AVCodec* codec);

// Decodes one packet into interleaved 16-bit samples; *out_size holds the
// capacity in bytes on entry, the bytes written on return. Returns the bytes
// consumed or a negative error.
AVCODEC_API int avcodec_decode_audio2(AVCodecContext* ctx, int16_t* samples, int* out_size,
                                      const uint8_t* buf, int buf_size);

// Calls the codec's close, frees priv_data and the coded frame.
AVCODEC_API int avcodec_close(AVCodecContext* ctx);

// ---- plug-ins ----------------------------------------------------------------

struct host_plugin;

// Loads the library at `path` and calls its plugin_open. Returns 0 and the
// loaded plug-in, or a negative error with a message in `error` (may be null).
AVFORMAT_API int host_load_plugin(const char* path, host_plugin** out, char* error, int error_size);
// The close callback the plug-in handed back.
AVFORMAT_API plugin_close_fn host_plugin_close_callback(const host_plugin* plugin);

}  // extern "C"
