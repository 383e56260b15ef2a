// The converter's side of the stand-in framework: what a converter calls to
// load plug-ins, open inputs, read, seek and decode.
//
// Conventions of this framework:
// - After a read_header that failed it does not call read_close: an input
//   format releases everything it made before it returns an error.
// - It frees no payload of a packet whose read failed, as the real
//   libraries do not: an input format gives that payload back itself. A
//   read that failed because av_new_packet could not allocate the payload
//   gives AVERROR_ENOMEM, whatever code the format returned.
// - Registering appends a record to its list and sets its next to null, as
//   the real libraries do: registering the last record again changes
//   nothing, registering an earlier one again cuts off the records after it.
//   avcodec_register_all registers the framework's decoders once.
// - A new stream counts time in 1/90,000 s with 33 bits (MPEG's timing),
//   has no start time or duration, and a codec context with the library's
//   defaults (codec type unknown, S16 samples, no bit rate when decoding);
//   an input format that counts otherwise sets the stream's time base.
// - After read_header the file's start time and duration are taken from its
//   streams' (read in their time bases), as av_find_stream_info does.
// - avcodec_close frees the codec context's coded_frame; av_close_input_file
//   closes every stream's codec context that is still open.
// - A packet's payload from av_new_packet is followed by
//   FF_INPUT_BUFFER_PADDING_SIZE zero bytes.
// - On a platform whose file system shows no audio-CD track files, opening a
//   path that names no existing file but a track of a drive (D:\Track01.cda,
//   D:/Track01.cda) reads the 44-byte track file the platform would show
//   (framework/format/track_file.h); an existing file is always read as it is.
// - Input formats are chosen by probing the file's first 2048 bytes (zero
//   padded); the best score above 0 wins, the first registered on a tie.
// - Plug-ins stay loaded until the process ends.
#pragma once

#include "abi/framework.h"
#include "platform/cd_toc.h"

inline constexpr int FF_INPUT_BUFFER_PADDING_SIZE = 16;

extern "C" {

// ---- format library --------------------------------------------------------

// Registered input formats, in registration order; null starts, null ends.
AVFORMAT_API AVInputFormat* av_iformat_next(const AVInputFormat* previous);
AVFORMAT_API AVInputFormat* av_find_input_format(const char* name);

// Opens `filename`: probes its first bytes with every registered format (or
// uses `format` when not null), allocates the private context, opens the
// byte stream and calls read_header. On success *out is the new context.
// Returns 0 or a negative error: AVERROR_EIO when the file cannot be opened,
// AVERROR_EINVAL when no format claims it, read_header's own error when that
// fails (everything made for the file is freed, read_close is not called).
AVFORMAT_API int av_open_input_file(AVFormatContext** out, const char* filename,
                                    AVInputFormat* format, int buf_size, AVFormatParameters* params);

// Reads the next packet into *pkt (which the caller frees with
// av_free_packet). Returns 0 or the negative error of the format, in which
// case the packet is not the caller's: its payload was the format's to give
// back.
AVFORMAT_API int av_read_packet(AVFormatContext* s, AVPacket* pkt);

// Reads the next packet as the decoder is to get it into *pkt (which the
// caller frees with av_free_packet): on a stream whose need_parsing is
// AVSTREAM_PARSE_FULL and whose codec is DTS, one whole frame (the bytes
// before the first frame and after the last go with those); on any other
// stream the format's packet as av_read_packet gives it. The packets of a
// stream together are the format's bytes. At the end, or when a read fails,
// what is held goes out first, then the format's error comes back.
AVFORMAT_API int av_read_frame(AVFormatContext* s, AVPacket* pkt);

// Seeks through the format's read_seek: to `timestamp` in the time base of
// stream `stream_index`, or, when stream_index is negative, to `timestamp`
// AV_TIME_BASE units on the default stream (the first video, else the first
// audio stream), handed to read_seek in that stream's time base.
AVFORMAT_API int av_seek_frame(AVFormatContext* s, int stream_index, int64_t timestamp, int flags);

// Calls read_close, frees streams, codec contexts, the byte stream and the context.
AVFORMAT_API void av_close_input_file(AVFormatContext* s);

// Resets every field: no payload, no timestamps (AV_NOPTS_VALUE), pos -1.
AVFORMAT_API void av_init_packet(AVPacket* pkt);
// Releases the payload through the packet's destruct and clears data/size.
AVFORMAT_API void av_free_packet(AVPacket* pkt);

// Reads up to `size` bytes of the byte stream at its position. Returns the
// bytes read, 0 at the end, negative on error. url_fseek (abi/framework.h)
// returns the new position or a negative error.
AVFORMAT_API int get_buffer(ByteIOContext* s, unsigned char* buf, int size);

// From now on the track files of drive `letter` ("D" or "d") that this
// framework serves itself (see the conventions above) come from `toc`, a
// table of contents the converter has read from that drive, rather than
// from a reading of the drive per file: a converter that reads the disc
// once a run hands its reading on. A null `toc` goes back to reading the
// drive. Other letters than A to Z are ignored.
AVFORMAT_API void host_track_files_from_toc(char letter, const cd_toc* toc);

// ---- codec library ---------------------------------------------------------

// What the framework's DTS decoder of an opened codec context has met so
// far. A damaged frame (changed header, or one libdca cannot decode) becomes
// one frame of silence in the stream's layout.
struct host_dts_report {
    int64_t frames_decoded;
    int64_t frames_concealed;
    int64_t first_concealed_sample;  // sample frame of the output where the first began
    int64_t samples_delivered;       // sample frames of the output, silence included
};
// Returns 0, or AVERROR_EINVAL when `ctx` is not open on the DTS decoder.
AVCODEC_API int host_dts_decode_report(const AVCodecContext* ctx, host_dts_report* out);

// Registers the framework's own decoders (the DTS decoder among them).
AVCODEC_API void avcodec_register_all(void);
AVCODEC_API AVCodec* av_codec_next(const AVCodec* previous);
AVCODEC_API AVCodec* avcodec_find_decoder(CodecID id);

// Opens `codec` on `ctx`: zero-filled priv_data of priv_data_size, then init.
AVCODEC_API int avcodec_open(AVCodecContext* ctx, AVCodec* codec);

// Decodes one packet into interleaved 16-bit samples; *out_size holds the
// capacity in bytes on entry, the bytes written on return. Returns the bytes
// consumed or a negative error: the decoder's own error as it is, or
// AVERROR_EINVAL when it claims more output than the capacity. *out_size is
// 0 after an error.
AVCODEC_API int avcodec_decode_audio2(AVCodecContext* ctx, int16_t* samples, int* out_size,
                                      const uint8_t* buf, int buf_size);

// Calls the codec's close, frees priv_data and the coded frame.
AVCODEC_API int avcodec_close(AVCodecContext* ctx);

// ---- plug-ins ----------------------------------------------------------------

struct host_plugin;

// Loads the library at `path` and calls its plugin_open. Returns 0 and the
// loaded plug-in, or a negative error with a message in `error` (may be null):
// AVERROR(ENOENT) when there is no such file, AVERROR_EINVAL when it is not a
// loadable library or has no plugin_open, plugin_open's error when it fails.
AVFORMAT_API int host_load_plugin(const char* path, host_plugin** out, char* error, int error_size);
// The close callback the plug-in handed back.
AVFORMAT_API plugin_close_fn host_plugin_close_callback(const host_plugin* plugin);

}  // extern "C"
