// Holds the framework records of abi/framework.h to the offsets and sizes that
// libavformat 52 / libavcodec 52 give them on the target being built. The
// build puts the target's record_offsets.h (abi/layout/TARGET/) on the
// include path; a record that drifts from it stops the build here.
#include <stddef.h>

#include "abi/framework.h"
#include "record_offsets.h"

// Pastes the two arguments into the name of the constant and turns them into the message:
// (AVPacket, pos) compares offsetof(AVPacket, pos) with record_layout::AVPacket_pos and reports
// "AVPacket.pos". A new check therefore needs a constant of that name in the header of every
// target. Nothing is left to run: the assertions are settled while compiling.
#define CDA_CHECK_OFFSET(record, member) \
    static_assert(offsetof(record, member) == record_layout::record##_##member, #record "." #member)
// Catches what offsets can't: a member added or dropped after the last checked one, and tail
// padding.
#define CDA_CHECK_SIZE(record) static_assert(sizeof(record) == record_layout::sizeof_##record, "sizeof " #record)

CDA_CHECK_OFFSET(AVRational, num);
CDA_CHECK_OFFSET(AVRational, den);
CDA_CHECK_SIZE(AVRational);

// AVFrame, AVCodecContext, AVStream and AVFormatContext get no size check, since their
// declarations may end before the library's records do. Their sizeof here must not be used to
// allocate one.
CDA_CHECK_OFFSET(AVFrame, data);
CDA_CHECK_OFFSET(AVFrame, linesize);
CDA_CHECK_OFFSET(AVFrame, base);
CDA_CHECK_OFFSET(AVFrame, key_frame);
CDA_CHECK_OFFSET(AVFrame, pts);

// Only some members are checked. Each check also holds the total size of everything declared
// before it, so a member left out, or one of the wrong width, usually shows up at the next checked
// member.
CDA_CHECK_OFFSET(AVCodecContext, bit_rate);
CDA_CHECK_OFFSET(AVCodecContext, time_base);
CDA_CHECK_OFFSET(AVCodecContext, sample_rate);
CDA_CHECK_OFFSET(AVCodecContext, channels);
CDA_CHECK_OFFSET(AVCodecContext, sample_fmt);
CDA_CHECK_OFFSET(AVCodecContext, frame_size);
CDA_CHECK_OFFSET(AVCodecContext, codec);
CDA_CHECK_OFFSET(AVCodecContext, priv_data);
CDA_CHECK_OFFSET(AVCodecContext, codec_name);
CDA_CHECK_OFFSET(AVCodecContext, codec_type);
CDA_CHECK_OFFSET(AVCodecContext, codec_id);
CDA_CHECK_OFFSET(AVCodecContext, block_align);
CDA_CHECK_OFFSET(AVCodecContext, coded_frame);
// The last declared member, so this one check covers the long run of unchecked members after
// coded_frame.
CDA_CHECK_OFFSET(AVCodecContext, channel_layout);

CDA_CHECK_OFFSET(AVStream, index);
CDA_CHECK_OFFSET(AVStream, id);
CDA_CHECK_OFFSET(AVStream, codec);
CDA_CHECK_OFFSET(AVStream, time_base);
CDA_CHECK_OFFSET(AVStream, pts_wrap_bits);
CDA_CHECK_OFFSET(AVStream, start_time);
CDA_CHECK_OFFSET(AVStream, duration);
CDA_CHECK_OFFSET(AVStream, need_parsing);
CDA_CHECK_OFFSET(AVStream, parser);
// The alignment of int64_t decides this offset on the 32-bit target, so a compiler option that
// changes it stops the build here.
CDA_CHECK_OFFSET(AVStream, cur_dts);

CDA_CHECK_OFFSET(AVPacket, pts);
CDA_CHECK_OFFSET(AVPacket, dts);
CDA_CHECK_OFFSET(AVPacket, data);
CDA_CHECK_OFFSET(AVPacket, size);
CDA_CHECK_OFFSET(AVPacket, stream_index);
CDA_CHECK_OFFSET(AVPacket, flags);
CDA_CHECK_OFFSET(AVPacket, duration);
CDA_CHECK_OFFSET(AVPacket, destruct);
CDA_CHECK_OFFSET(AVPacket, priv);
CDA_CHECK_OFFSET(AVPacket, pos);
// The size matters because a converter provides the storage for its packets: a record too short
// would let the framework write past its end.
CDA_CHECK_SIZE(AVPacket);

CDA_CHECK_OFFSET(AVProbeData, filename);
CDA_CHECK_OFFSET(AVProbeData, buf);
CDA_CHECK_OFFSET(AVProbeData, buf_size);
CDA_CHECK_SIZE(AVProbeData);

CDA_CHECK_OFFSET(AVFormatContext, iformat);
CDA_CHECK_OFFSET(AVFormatContext, priv_data);
CDA_CHECK_OFFSET(AVFormatContext, pb);
CDA_CHECK_OFFSET(AVFormatContext, nb_streams);
// Together with the filename check below, this holds MAX_STREAMS to the library's array length.
CDA_CHECK_OFFSET(AVFormatContext, streams);
CDA_CHECK_OFFSET(AVFormatContext, filename);
CDA_CHECK_OFFSET(AVFormatContext, start_time);
CDA_CHECK_OFFSET(AVFormatContext, duration);

CDA_CHECK_OFFSET(AVInputFormat, name);
CDA_CHECK_OFFSET(AVInputFormat, long_name);
CDA_CHECK_OFFSET(AVInputFormat, priv_data_size);
CDA_CHECK_OFFSET(AVInputFormat, read_probe);
CDA_CHECK_OFFSET(AVInputFormat, read_header);
CDA_CHECK_OFFSET(AVInputFormat, read_packet);
CDA_CHECK_OFFSET(AVInputFormat, read_close);
CDA_CHECK_OFFSET(AVInputFormat, read_seek);
CDA_CHECK_OFFSET(AVInputFormat, read_timestamp);
CDA_CHECK_OFFSET(AVInputFormat, flags);
CDA_CHECK_OFFSET(AVInputFormat, extensions);
CDA_CHECK_OFFSET(AVInputFormat, value);
CDA_CHECK_OFFSET(AVInputFormat, read_play);
CDA_CHECK_OFFSET(AVInputFormat, read_pause);
CDA_CHECK_OFFSET(AVInputFormat, codec_tag);
CDA_CHECK_OFFSET(AVInputFormat, read_seek2);
CDA_CHECK_OFFSET(AVInputFormat, metadata_conv);
// The framework writes this member in a record that the plug-in owns, so a wrong offset would
// overwrite a neighbouring member.
CDA_CHECK_OFFSET(AVInputFormat, next);
CDA_CHECK_SIZE(AVInputFormat);

CDA_CHECK_OFFSET(AVCodec, name);
CDA_CHECK_OFFSET(AVCodec, type);
CDA_CHECK_OFFSET(AVCodec, id);
CDA_CHECK_OFFSET(AVCodec, priv_data_size);
CDA_CHECK_OFFSET(AVCodec, init);
CDA_CHECK_OFFSET(AVCodec, encode);
CDA_CHECK_OFFSET(AVCodec, close);
CDA_CHECK_OFFSET(AVCodec, decode);
CDA_CHECK_OFFSET(AVCodec, capabilities);
CDA_CHECK_OFFSET(AVCodec, next);
CDA_CHECK_OFFSET(AVCodec, flush);
CDA_CHECK_OFFSET(AVCodec, supported_framerates);
CDA_CHECK_OFFSET(AVCodec, pix_fmts);
CDA_CHECK_OFFSET(AVCodec, long_name);
CDA_CHECK_OFFSET(AVCodec, supported_samplerates);
CDA_CHECK_OFFSET(AVCodec, sample_fmts);
CDA_CHECK_OFFSET(AVCodec, channel_layouts);
// The plug-in owns this record as well, so it must be as long as the one the framework reads and
// writes.
CDA_CHECK_SIZE(AVCodec);
