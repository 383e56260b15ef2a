// Offsets and sizes of the framework records on x86_64 Linux,
// as libavformat 52 / libavcodec 52 built for that target lay them out.
#pragma once

#include <stddef.h>

namespace record_layout {

inline constexpr size_t AVRational_num = 0;
inline constexpr size_t AVRational_den = 4;
inline constexpr size_t sizeof_AVRational = 8;

inline constexpr size_t AVFrame_data = 0;
// Four 8-byte pointers put linesize at 32; its four ints still take 16 bytes, so base follows at
// 48.
inline constexpr size_t AVFrame_linesize = 32;
inline constexpr size_t AVFrame_base = 48;
inline constexpr size_t AVFrame_key_frame = 80;
inline constexpr size_t AVFrame_pts = 88;

inline constexpr size_t AVCodecContext_bit_rate = 8;
// me_method ends at 28, extradata is aligned up to 32 and extradata_size fills 40 to 44.
// AVRational consists of two ints and needs only 4-byte alignment, so time_base follows at once.
inline constexpr size_t AVCodecContext_time_base = 44;
inline constexpr size_t AVCodecContext_sample_rate = 80;
inline constexpr size_t AVCodecContext_channels = 84;
inline constexpr size_t AVCodecContext_sample_fmt = 88;
inline constexpr size_t AVCodecContext_frame_size = 92;
// hurry_up ends at 148, and the pointer is aligned up to 152. On the 32-bit target the same spot
// needs no padding.
inline constexpr size_t AVCodecContext_codec = 152;
inline constexpr size_t AVCodecContext_priv_data = 160;
inline constexpr size_t AVCodecContext_codec_name = 232;
inline constexpr size_t AVCodecContext_codec_type = 264;
inline constexpr size_t AVCodecContext_codec_id = 268;
inline constexpr size_t AVCodecContext_block_align = 324;
inline constexpr size_t AVCodecContext_coded_frame = 488;
// bits_per_raw_sample ends at 972, so 4 bytes of padding come before this 64-bit mask.
inline constexpr size_t AVCodecContext_channel_layout = 976;

inline constexpr size_t AVStream_index = 0;
inline constexpr size_t AVStream_id = 4;
inline constexpr size_t AVStream_codec = 8;
// The 8-byte codec pointer moves r_frame_rate to 16 and the AVFrac to 40, which ends at 40 + 24 =
// 64.
inline constexpr size_t AVStream_time_base = 64;
inline constexpr size_t AVStream_pts_wrap_bits = 72;
inline constexpr size_t AVStream_start_time = 88;
inline constexpr size_t AVStream_duration = 96;
inline constexpr size_t AVStream_need_parsing = 108;
inline constexpr size_t AVStream_parser = 112;
// Follows the 8-byte parser pointer directly, 112 + 8 = 120, with none of the padding that the
// 32-bit layout has here.
inline constexpr size_t AVStream_cur_dts = 120;

inline constexpr size_t AVPacket_pts = 0;
inline constexpr size_t AVPacket_dts = 8;
inline constexpr size_t AVPacket_data = 16;
inline constexpr size_t AVPacket_size = 24;
inline constexpr size_t AVPacket_stream_index = 28;
inline constexpr size_t AVPacket_flags = 32;
inline constexpr size_t AVPacket_duration = 36;
inline constexpr size_t AVPacket_destruct = 40;
inline constexpr size_t AVPacket_priv = 48;
inline constexpr size_t AVPacket_pos = 56;
// pos at 56 and convergence_duration at 64 end the record at 72, already a multiple of 8.
inline constexpr size_t sizeof_AVPacket = 72;

inline constexpr size_t AVProbeData_filename = 0;
inline constexpr size_t AVProbeData_buf = 8;
inline constexpr size_t AVProbeData_buf_size = 16;
// buf_size ends at 20; the record is padded to 24 so that the pointers stay aligned in an array of
// these records.
inline constexpr size_t sizeof_AVProbeData = 24;

inline constexpr size_t AVFormatContext_iformat = 8;
inline constexpr size_t AVFormatContext_priv_data = 24;
inline constexpr size_t AVFormatContext_pb = 32;
inline constexpr size_t AVFormatContext_nb_streams = 40;
// nb_streams ends at 44, and the pointer array is aligned up to 48.
inline constexpr size_t AVFormatContext_streams = 48;
// Twenty pointers of 8 bytes fill 160 bytes: 48 + 160 = 208.
inline constexpr size_t AVFormatContext_filename = 208;
// ctx_flags ends at 3844, the packet_buffer pointer is aligned up to 3848, and it ends at 3856.
inline constexpr size_t AVFormatContext_start_time = 3856;
inline constexpr size_t AVFormatContext_duration = 3864;

inline constexpr size_t AVInputFormat_name = 0;
inline constexpr size_t AVInputFormat_long_name = 8;
inline constexpr size_t AVInputFormat_priv_data_size = 16;
inline constexpr size_t AVInputFormat_read_probe = 24;
inline constexpr size_t AVInputFormat_read_header = 32;
inline constexpr size_t AVInputFormat_read_packet = 40;
inline constexpr size_t AVInputFormat_read_close = 48;
inline constexpr size_t AVInputFormat_read_seek = 56;
inline constexpr size_t AVInputFormat_read_timestamp = 64;
inline constexpr size_t AVInputFormat_flags = 72;
inline constexpr size_t AVInputFormat_extensions = 80;
inline constexpr size_t AVInputFormat_value = 88;
inline constexpr size_t AVInputFormat_read_play = 96;
inline constexpr size_t AVInputFormat_read_pause = 104;
inline constexpr size_t AVInputFormat_codec_tag = 112;
// Holds `next` in the oldest libavformat 52 builds, as offset 60 does in the 32-bit layout.
inline constexpr size_t AVInputFormat_read_seek2 = 120;
inline constexpr size_t AVInputFormat_metadata_conv = 128;
inline constexpr size_t AVInputFormat_next = 136;
// Each int of this record stands between pointers and is padded to 8 bytes, so the eighteen
// members take 18 * 8 = 144.
inline constexpr size_t sizeof_AVInputFormat = 144;

inline constexpr size_t AVCodec_name = 0;
inline constexpr size_t AVCodec_type = 8;
// type and id are two 4-byte enums in a row and share one 8-byte slot, unlike the single ints
// further down.
inline constexpr size_t AVCodec_id = 12;
inline constexpr size_t AVCodec_priv_data_size = 16;
// priv_data_size ends at 20, so 4 bytes of padding align this first callback to 24.
inline constexpr size_t AVCodec_init = 24;
inline constexpr size_t AVCodec_encode = 32;
inline constexpr size_t AVCodec_close = 40;
inline constexpr size_t AVCodec_decode = 48;
inline constexpr size_t AVCodec_capabilities = 56;
inline constexpr size_t AVCodec_next = 64;
inline constexpr size_t AVCodec_flush = 72;
inline constexpr size_t AVCodec_supported_framerates = 80;
inline constexpr size_t AVCodec_pix_fmts = 88;
inline constexpr size_t AVCodec_long_name = 96;
inline constexpr size_t AVCodec_supported_samplerates = 104;
inline constexpr size_t AVCodec_sample_fmts = 112;
inline constexpr size_t AVCodec_channel_layouts = 120;
// Seventeen members in sixteen 8-byte slots, as type and id share one: 16 * 8 = 128.
inline constexpr size_t sizeof_AVCodec = 128;

}  // namespace record_layout
