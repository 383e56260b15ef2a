// Offsets and sizes of the framework records on i686-w64-mingw32 (int64_t members aligned to 8 bytes),
// as libavformat 52 / libavcodec 52 built for that target lay them out.
#pragma once

#include <stddef.h>

namespace record_layout {

// The names follow the pattern record_member, or sizeof_record for a size, because the macros in
// abi/record_layout_check.cpp paste them together from their arguments; a constant spelled
// otherwise is not found. The x86_64 Linux header defines the same names in the same namespace, so
// one compilation can include only one of the two.
inline constexpr size_t AVRational_num = 0;
inline constexpr size_t AVRational_den = 4;
inline constexpr size_t sizeof_AVRational = 8;

inline constexpr size_t AVFrame_data = 0;
// Pointers take 4 bytes on this target, so each array of four fills 16 bytes: data at 0, linesize
// at 16, base at 32.
inline constexpr size_t AVFrame_linesize = 16;
inline constexpr size_t AVFrame_base = 32;
inline constexpr size_t AVFrame_key_frame = 48;
// pict_type, which has no constant, sits at 52 and ends at 56, so pts is 8-byte aligned without
// padding.
inline constexpr size_t AVFrame_pts = 56;

inline constexpr size_t AVCodecContext_bit_rate = 4;
inline constexpr size_t AVCodecContext_time_base = 32;
inline constexpr size_t AVCodecContext_sample_rate = 64;
inline constexpr size_t AVCodecContext_channels = 68;
inline constexpr size_t AVCodecContext_sample_fmt = 72;
inline constexpr size_t AVCodecContext_frame_size = 76;
inline constexpr size_t AVCodecContext_codec = 132;
inline constexpr size_t AVCodecContext_priv_data = 136;
inline constexpr size_t AVCodecContext_codec_name = 188;
// codec_name is a char[32] held in the record itself, not a pointer, so the next member starts at
// 188 + 32 = 220.
inline constexpr size_t AVCodecContext_codec_type = 220;
inline constexpr size_t AVCodecContext_codec_id = 224;
inline constexpr size_t AVCodecContext_block_align = 268;
inline constexpr size_t AVCodecContext_coded_frame = 400;
// bits_per_raw_sample at 840 ends at 844, and the 8-byte alignment of 64-bit members adds 4 bytes
// of padding before this one.
inline constexpr size_t AVCodecContext_channel_layout = 848;

inline constexpr size_t AVStream_index = 0;
inline constexpr size_t AVStream_id = 4;
inline constexpr size_t AVStream_codec = 8;
// The AVFrac before it holds three 64-bit numbers from 32 on, and 32 + 24 = 56.
inline constexpr size_t AVStream_time_base = 56;
inline constexpr size_t AVStream_pts_wrap_bits = 64;
inline constexpr size_t AVStream_start_time = 80;
inline constexpr size_t AVStream_duration = 88;
inline constexpr size_t AVStream_need_parsing = 100;
inline constexpr size_t AVStream_parser = 104;
// The parser pointer ends at 108, so 4 bytes of padding follow. A target that aligns int64_t
// members to 4 bytes would put cur_dts at 108 instead, which is why this table does not serve
// every 32-bit x86 build.
inline constexpr size_t AVStream_cur_dts = 112;

inline constexpr size_t AVPacket_pts = 0;
inline constexpr size_t AVPacket_dts = 8;
inline constexpr size_t AVPacket_data = 16;
inline constexpr size_t AVPacket_size = 20;
inline constexpr size_t AVPacket_stream_index = 24;
inline constexpr size_t AVPacket_flags = 28;
inline constexpr size_t AVPacket_duration = 32;
inline constexpr size_t AVPacket_destruct = 36;
inline constexpr size_t AVPacket_priv = 40;
// priv ends at 44, and alignment moves pos on to 48.
inline constexpr size_t AVPacket_pos = 48;
// Counts convergence_duration, the last member, at 56: 56 + 8 = 64.
inline constexpr size_t sizeof_AVPacket = 64;

inline constexpr size_t AVProbeData_filename = 0;
inline constexpr size_t AVProbeData_buf = 4;
inline constexpr size_t AVProbeData_buf_size = 8;
inline constexpr size_t sizeof_AVProbeData = 12;

inline constexpr size_t AVFormatContext_iformat = 4;
inline constexpr size_t AVFormatContext_priv_data = 12;
inline constexpr size_t AVFormatContext_pb = 16;
inline constexpr size_t AVFormatContext_nb_streams = 20;
inline constexpr size_t AVFormatContext_streams = 24;
// streams holds MAX_STREAMS = 20 pointers of 4 bytes, so filename starts at 24 + 80 = 104.
// Changing MAX_STREAMS moves this and every later offset.
inline constexpr size_t AVFormatContext_filename = 104;
inline constexpr size_t AVFormatContext_start_time = 3744;
inline constexpr size_t AVFormatContext_duration = 3752;

inline constexpr size_t AVInputFormat_name = 0;
inline constexpr size_t AVInputFormat_long_name = 4;
inline constexpr size_t AVInputFormat_priv_data_size = 8;
inline constexpr size_t AVInputFormat_read_probe = 12;
inline constexpr size_t AVInputFormat_read_header = 16;
inline constexpr size_t AVInputFormat_read_packet = 20;
inline constexpr size_t AVInputFormat_read_close = 24;
inline constexpr size_t AVInputFormat_read_seek = 28;
inline constexpr size_t AVInputFormat_read_timestamp = 32;
inline constexpr size_t AVInputFormat_flags = 36;
inline constexpr size_t AVInputFormat_extensions = 40;
inline constexpr size_t AVInputFormat_value = 44;
inline constexpr size_t AVInputFormat_read_play = 48;
inline constexpr size_t AVInputFormat_read_pause = 52;
inline constexpr size_t AVInputFormat_codec_tag = 56;
// Also the place of `next` in the oldest libavformat 52 builds, so what is stored here must make
// sense under both readings.
inline constexpr size_t AVInputFormat_read_seek2 = 60;
inline constexpr size_t AVInputFormat_metadata_conv = 64;
inline constexpr size_t AVInputFormat_next = 68;
// Eighteen members of 4 bytes each, with no padding: 18 * 4 = 72.
inline constexpr size_t sizeof_AVInputFormat = 72;

inline constexpr size_t AVCodec_name = 0;
inline constexpr size_t AVCodec_type = 4;
inline constexpr size_t AVCodec_id = 8;
inline constexpr size_t AVCodec_priv_data_size = 12;
inline constexpr size_t AVCodec_init = 16;
inline constexpr size_t AVCodec_encode = 20;
inline constexpr size_t AVCodec_close = 24;
inline constexpr size_t AVCodec_decode = 28;
inline constexpr size_t AVCodec_capabilities = 32;
inline constexpr size_t AVCodec_next = 36;
inline constexpr size_t AVCodec_flush = 40;
inline constexpr size_t AVCodec_supported_framerates = 44;
inline constexpr size_t AVCodec_pix_fmts = 48;
inline constexpr size_t AVCodec_long_name = 52;
inline constexpr size_t AVCodec_supported_samplerates = 56;
inline constexpr size_t AVCodec_sample_fmts = 60;
inline constexpr size_t AVCodec_channel_layouts = 64;
// Seventeen members of 4 bytes each: 17 * 4 = 68.
inline constexpr size_t sizeof_AVCodec = 68;

}  // namespace record_layout
