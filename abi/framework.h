// The media framework as the plug-in and the converter see it: records,
// callback forms, operations and constants of libavformat 52 / libavcodec 52.
//
// The records are laid out member for member as those libraries lay them out,
// from the first member up to the last one that the plug-in, the stand-in
// framework or a converter of this project touches; members nobody touches
// keep their places under their own names so every later offset holds. The
// framework allocates AVFormatContext, AVStream, AVCodecContext, AVPacket,
// AVProbeData and AVFrame; a declaration here may end before the library's
// record does. AVInputFormat and AVCodec are declared whole: the plug-in owns
// one of each, and the framework writes their `next`.
//
// The offsets are checked for each target by record_layout_check.cpp.
#pragma once

// C headers: the layout check also compiles this with g++ -m32, which finds
// no 32-bit C++ library headers.
#include <stdint.h>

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

// What the framework does to a stream's packets before they reach the
// decoder: AVSTREAM_PARSE_FULL runs the codec's parser, which cuts whole
// frames out of the demuxer's packets.
enum AVStreamParseType : int {
    AVSTREAM_PARSE_NONE = 0,
    AVSTREAM_PARSE_FULL = 1,
    AVSTREAM_PARSE_HEADERS = 2,
    AVSTREAM_PARSE_TIMESTAMPS = 3,
};

inline constexpr int CODEC_CAP_DR1 = 0x0002;
inline constexpr int AVPROBE_SCORE_MAX = 100;
inline constexpr int64_t AV_TIME_BASE = 1000000;
inline constexpr int64_t AV_NOPTS_VALUE = static_cast<int64_t>(UINT64_C(0x8000000000000000));
inline constexpr int AVCODEC_MAX_AUDIO_FRAME_SIZE = 192000;  // bytes of decoded audio per call
inline constexpr int MAX_STREAMS = 20;
inline constexpr int AVSEEK_FLAG_BACKWARD = 1;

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

// Records of the framework that nobody here looks into.
struct AVClass;
struct AVOutputFormat;
struct AVCodecParserContext;
struct AVPacketList;
struct AVMetadataConv;
struct AVCodecTag;
struct AVPaletteControl;
struct RcOverride;
struct ByteIOContext;       // the byte stream behind an opened file
struct AVFormatParameters;  // never read by demuxers of this framework
struct AVCodec;
struct AVInputFormat;

// The slot of a callback nobody here calls; every function pointer has the
// same size.
typedef void (*framework_unused_fn)(void);

// The library's enums that nobody here names are 4-byte ints.
typedef int framework_enum;

struct AVRational {
    int num;
    int den;
};

// An exact fraction of time, kept by muxers.
struct AVFrac {
    int64_t val, num, den;
};

// A decoded picture or audio frame's description; audio decoders only mark
// key frames.
struct AVFrame {
    uint8_t* data[4];
    int linesize[4];
    uint8_t* base[4];
    int key_frame;
    int pict_type;
    int64_t pts;
};

struct AVCodecContext {
    const AVClass* av_class;
    int bit_rate;
    int bit_rate_tolerance, flags, sub_id, me_method;
    uint8_t* extradata;
    int extradata_size;
    AVRational time_base;
    int width, height, gop_size;
    framework_enum pix_fmt;
    int rate_emu;
    framework_unused_fn draw_horiz_band;
    int sample_rate;       // Hz
    int channels;
    SampleFormat sample_fmt;
    int frame_size;        // samples per channel in one frame
    int frame_number, real_pict_num, delay;
    float qcompress, qblur;
    int qmin, qmax, max_qdiff, max_b_frames;
    float b_quant_factor;
    int rc_strategy, b_frame_strategy, hurry_up;
    // Owned by the framework while a decoder is open.
    const AVCodec* codec;
    void* priv_data;
    int rtp_payload_size;
    framework_unused_fn rtp_callback;
    int mv_bits, header_bits, i_tex_bits, p_tex_bits, i_count, p_count, skip_count, misc_bits, frame_bits;
    void* opaque;
    char codec_name[32];
    CodecType codec_type;
    CodecID codec_id;
    unsigned int codec_tag;
    int workaround_bugs, luma_elim_threshold, chroma_elim_threshold, strict_std_compliance;
    float b_quant_offset;
    int error_recognition;
    framework_unused_fn get_buffer, release_buffer;
    int has_b_frames;
    int block_align;       // bytes per sample frame
    int parse_only, mpeg_quant;
    char* stats_out;
    char* stats_in;
    float rc_qsquish, rc_qmod_amp;
    int rc_qmod_freq;
    RcOverride* rc_override;
    int rc_override_count;
    const char* rc_eq;
    int rc_max_rate, rc_min_rate, rc_buffer_size;
    float rc_buffer_aggressivity, i_quant_factor, i_quant_offset, rc_initial_cplx;
    int dct_algo;
    float lumi_masking, temporal_cplx_masking, spatial_cplx_masking, p_masking, dark_masking;
    int idct_algo, slice_count;
    int* slice_offset;
    int error_concealment;
    unsigned dsp_mask;
    int bits_per_coded_sample, prediction_method;
    AVRational sample_aspect_ratio;
    AVFrame* coded_frame;
    int debug, debug_mv;
    uint64_t error[4];
    int mb_qmin, mb_qmax, me_cmp, me_sub_cmp, mb_cmp, ildct_cmp, dia_size, last_predictor_count, pre_me,
        me_pre_cmp, pre_dia_size, me_subpel_quality;
    framework_unused_fn get_format;
    int dtg_active_format, me_range, intra_quant_bias, inter_quant_bias, color_table_id,
        internal_buffer_count;
    void* internal_buffer;
    int global_quality, coder_type, context_model, slice_flags, xvmc_acceleration, mb_decision;
    uint16_t* intra_matrix;
    uint16_t* inter_matrix;
    unsigned int stream_codec_tag;
    int scenechange_threshold, lmin, lmax;
    AVPaletteControl* palctrl;
    int noise_reduction;
    framework_unused_fn reget_buffer;
    int rc_initial_buffer_occupancy, inter_threshold, flags2, error_rate, antialias_algo,
        quantizer_noise_shaping, thread_count;
    framework_unused_fn execute;
    void* thread_opaque;
    int me_threshold, mb_threshold, intra_dc_precision, nsse_weight, skip_top, skip_bottom, profile, level,
        lowres, coded_width, coded_height, frame_skip_threshold, frame_skip_factor, frame_skip_exp,
        frame_skip_cmp;
    float border_masking;
    int mb_lmin, mb_lmax, me_penalty_compensation;
    framework_enum skip_loop_filter, skip_idct, skip_frame;
    int bidir_refine, brd_scale;
    float crf;
    int cqp, keyint_min, refs, chromaoffset, bframebias, trellis;
    float complexityblur;
    int deblockalpha, deblockbeta, partitions, directpred, cutoff, scenechange_factor, mv0_threshold,
        b_sensitivity, compression_level, use_lpc, lpc_coeff_precision, min_prediction_order,
        max_prediction_order, prediction_order_method, min_partition_order, max_partition_order;
    int64_t timecode_frame_start;
    int request_channels;
    float drc_scale;
    int64_t reordered_opaque;
    int bits_per_raw_sample;
    uint64_t channel_layout;   // CH_* mask, 0 when unknown
};

struct AVStream {
    int index;             // position in the context's streams
    int id;                // format-specific stream id
    AVCodecContext* codec;
    AVRational r_frame_rate;
    void* priv_data;
    int64_t first_dts;
    AVFrac pts;
    // The unit of every time of the stream, and how many bits of it its
    // timestamps carry before they wrap.
    AVRational time_base;
    int pts_wrap_bits;
    int stream_copy;
    framework_enum discard;
    float quality;
    int64_t start_time;
    int64_t duration;
    char language[4];
    AVStreamParseType need_parsing;
    AVCodecParserContext* parser;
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
    void (*destruct)(AVPacket*);
    void* priv;
    int64_t pos;
    // The record goes on for one more 64-bit member; a converter keeps its
    // packets in storage of its own, so the whole record is declared.
    int64_t convergence_duration;
};

struct AVProbeData {
    const char* filename;
    unsigned char* buf;    // followed by zero padding
    int buf_size;
};

struct AVFormatContext {
    const AVClass* av_class;
    const AVInputFormat* iformat;
    const AVOutputFormat* oformat;
    void* priv_data;                 // iformat->priv_data_size bytes, zero-filled
    ByteIOContext* pb;
    unsigned int nb_streams;
    AVStream* streams[MAX_STREAMS];
    char filename[1024];
    int64_t timestamp;
    char title[512];
    char author[512];
    char copyright[512];
    char comment[512];
    char album[512];
    int year, track;
    char genre[32];
    int ctx_flags;
    AVPacketList* packet_buffer;
    int64_t start_time;
    int64_t duration;                // AV_TIME_BASE units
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
    const AVCodecTag* const* codec_tag;
    // Absent from the oldest libavformat 52 builds, which keep `next` where
    // read_seek2 is: a record with these two null serves both.
    int (*read_seek2)(AVFormatContext*, int stream_index, int64_t min_ts, int64_t ts, int64_t max_ts,
                      int flags);
    const AVMetadataConv* metadata_conv;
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
