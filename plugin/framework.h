// The media framework as the plug-in sees it: records, callback forms,
// operations and constants of a generation-52 style demuxer/codec library.
//
// The layouts are this project's own; the stand-in framework (framework/)
// and the plug-in are both built against this header, so they agree on them.
// Only fields the two sides need are declared.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#  define FRAMEWORK_IMPORT __declspec(dllimport)
#  define FRAMEWORK_EXPORT __declspec(dllexport)
#else
#  define FRAMEWORK_IMPORT
#  define FRAMEWORK_EXPORT __attribute__((visibility("default")))
#endif

// The framework's libraries define FRAMEWORK_BUILDING_FORMAT / _CODEC while
// they are built; everybody else imports.
#if defined(FRAMEWORK_BUILDING_FORMAT)
#  define AVFORMAT_API FRAMEWORK_EXPORT
#else
#  define AVFORMAT_API FRAMEWORK_IMPORT
#endif
#if defined(FRAMEWORK_BUILDING_CODEC)
#  define AVCODEC_API FRAMEWORK_EXPORT
#else
#  define AVCODEC_API FRAMEWORK_IMPORT
#endif

extern "C" {

// ---- constants -------------------------------------------------------------

enum CodecType : int {
    CODEC_TYPE_UNKNOWN = -1,
    CODEC_TYPE_VIDEO = 0,
    CODEC_TYPE_AUDIO = 1,
};

enum CodecID : uint32_t {
    CODEC_ID_NONE = 0,
    CODEC_ID_PCM_S16LE = 0x10000,
    CODEC_ID_DTS = 0x15004,
};
// The plug-in's private id: 0xA0 above the characters 'C', 'D', 'A'.
inline constexpr CodecID CODEC_ID_CDA = static_cast<CodecID>(0xA0434441u);

enum SampleFormat : int {
    SAMPLE_FMT_NONE = -1,
    SAMPLE_FMT_S16 = 1,
};

inline constexpr int CODEC_CAP_DR1 = 0x0002;
inline constexpr int AVPROBE_SCORE_MAX = 100;
inline constexpr int64_t AV_TIME_BASE = 1000000;
inline constexpr int64_t AV_NOPTS_VALUE = static_cast<int64_t>(UINT64_C(0x8000000000000000));
inline constexpr int AVCODEC_MAX_AUDIO_FRAME_SIZE = 192000;  // bytes of decoded audio per call
inline constexpr int MAX_STREAMS = 20;

// Errors are negated errno values.
#define AVERROR(e) (-(e))
inline constexpr int AVERROR_EIO = -5;      // AVERROR(EIO)
inline constexpr int AVERROR_ENOMEM = -12;  // AVERROR(ENOMEM)
inline constexpr int AVERROR_EINVAL = -22;  // AVERROR(EINVAL)

// Speaker positions of a channel layout, WAVE_FORMAT_EXTENSIBLE's mask bits.
inline constexpr uint64_t CH_FRONT_LEFT = 0x001;
inline constexpr uint64_t CH_FRONT_RIGHT = 0x002;
inline constexpr uint64_t CH_FRONT_CENTER = 0x004;
inline constexpr uint64_t CH_LOW_FREQUENCY = 0x008;
inline constexpr uint64_t CH_BACK_LEFT = 0x010;
inline constexpr uint64_t CH_BACK_RIGHT = 0x020;
inline constexpr uint64_t CH_BACK_CENTER = 0x100;
inline constexpr uint64_t CH_SIDE_LEFT = 0x200;
inline constexpr uint64_t CH_SIDE_RIGHT = 0x400;

// ---- records ---------------------------------------------------------------

struct AVRational {
    int num;
    int den;
};

// A decoded picture or audio frame's description; audio decoders only mark
// key frames.
struct AVFrame {
    int key_frame;
    int64_t pts;
};

struct AVCodec;

struct AVCodecContext {
    CodecType codec_type;
    CodecID codec_id;
    char codec_name[32];
    int sample_rate;       // Hz
    int channels;
    int frame_size;        // samples per channel in one frame
    int block_align;       // bytes per sample frame
    AVFrame* coded_frame;
    int bit_rate;
    SampleFormat sample_fmt;
    uint64_t channel_layout;   // CH_* mask, 0 when unknown
    AVRational time_base;
    // Owned by the framework while a decoder is open.
    const AVCodec* codec;
    void* priv_data;
};

struct AVStream {
    int index;             // position in the context's streams
    int id;                // format-specific stream id
    AVCodecContext* codec;
    AVRational time_base;  // the stand-in framework counts microseconds
    int64_t start_time;
    int64_t duration;
    int64_t cur_dts;
};

struct AVPacket {
    int64_t pts;
    int64_t dts;
    uint8_t* data;
    int size;
    int stream_index;
    int flags;
    int duration;
    int64_t pos;
    void (*destruct)(AVPacket*);
    void* priv;
};

struct AVProbeData {
    const char* filename;
    unsigned char* buf;    // followed by zero padding
    int buf_size;
};

// The byte stream behind an opened file (the framework's own).
struct ByteIOContext;

struct AVFormatParameters;  // never read by demuxers of this framework

struct AVInputFormat;

struct AVFormatContext {
    const AVInputFormat* iformat;
    void* priv_data;                 // iformat->priv_data_size bytes, zero-filled
    ByteIOContext* pb;
    unsigned int nb_streams;
    AVStream* streams[MAX_STREAMS];
    char filename[1024];
    int64_t start_time;
    int64_t duration;                // microseconds
};

struct AVInputFormat {
    const char* name;
    const char* long_name;
    int priv_data_size;
    int (*read_probe)(AVProbeData*);
    int (*read_header)(AVFormatContext*, AVFormatParameters*);
    int (*read_packet)(AVFormatContext*, AVPacket*);
    int (*read_close)(AVFormatContext*);
    int (*read_seek)(AVFormatContext*, int stream_index, int64_t timestamp, int flags);
    int64_t (*read_timestamp)(AVFormatContext*, int stream_index, int64_t* pos, int64_t pos_limit);
    int flags;
    const char* extensions;
    int value;
    int (*read_play)(AVFormatContext*);
    int (*read_pause)(AVFormatContext*);
    const void* const* codec_tag;
    AVInputFormat* next;
};

struct AVCodec {
    const char* name;
    CodecType type;
    CodecID id;
    int priv_data_size;
    int (*init)(AVCodecContext*);
    int (*encode)(AVCodecContext*, uint8_t* buf, int buf_size, void* data);
    int (*close)(AVCodecContext*);
    // Decodes buf_size bytes of buf into outdata; *outdata_size holds the
    // capacity in bytes on entry and the bytes written on return. Returns the
    // bytes consumed, negative on error.
    int (*decode)(AVCodecContext*, void* outdata, int* outdata_size, const uint8_t* buf, int buf_size);
    int capabilities;
    AVCodec* next;
    void (*flush)(AVCodecContext*);
    const AVRational* supported_framerates;
    const int* pix_fmts;
    const char* long_name;
    const int* supported_samplerates;
    const SampleFormat* sample_fmts;
    const int64_t* channel_layouts;
};

// ---- operations the plug-in imports ----------------------------------------

// Codec library, bound by name.
AVCODEC_API void register_avcodec(AVCodec* codec);
AVCODEC_API AVFrame* avcodec_alloc_frame(void);

// Format library, bound by ordinal on Windows: 22, 23, 36, 242.
AVFORMAT_API int av_new_packet(AVPacket* pkt, int size);
AVFORMAT_API AVStream* av_new_stream(AVFormatContext* s, int id);
AVFORMAT_API void av_register_input_format(AVInputFormat* format);
AVFORMAT_API int64_t url_fseek(ByteIOContext* s, int64_t offset, int whence);

// The plug-in's one export: stores its close callback into *close_slot,
// registers its decoder and input format, returns 0.
// The converter may call the close callback with a codec context or with
// nothing; it reads no argument.
typedef int (*plugin_close_fn)(AVCodecContext*);
typedef int (*plugin_open_fn)(plugin_close_fn* close_slot);

}  // extern "C"
