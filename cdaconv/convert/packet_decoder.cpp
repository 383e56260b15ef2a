#include "cdaconv/convert/packet_decoder.h"

#include <algorithm>
#include <bit>

packet_decoder::packet_decoder(AVCodecContext* context, bool batch, size_t data_offset, sample_sink& sink,
                               const output_target& target, const track_reader& reader, const std::string& name)
    : context_(context), block_(batch, data_offset), sink_(sink), target_(target), reader_(reader), name_(name)
{
}

bool packet_decoder::copy(const uint8_t* data, size_t size, std::string& error)
{
    static_assert(std::endian::native == std::endian::little, "packets are little-endian PCM");
    if (!block_.has_room() && !flush(error))
        return false;
    // Raw CD-DA: the packet's whole stereo frames. A packet cut at a DTS
    // frame may end inside a stereo frame, whose bytes wait for the next.
    auto* out = reinterpret_cast<uint8_t*>(block_.free_end());
    size_t copied = 0;
    for (; split_bytes_ > 0 && split_bytes_ < 4 && size > 0; --size)
        split_[split_bytes_++] = *data++;
    if (split_bytes_ == 4) {
        std::copy_n(split_, 4, out);
        copied = 4;
        split_bytes_ = 0;
    }
    const size_t whole = std::min(size / 4 * 4, sample_block::room * 2 - copied);
    std::copy_n(data, whole, out + copied);
    copied += whole;
    for (size_t i = whole; i < size && split_bytes_ < 4; ++i)
        split_[split_bytes_++] = data[i];
    block_.append(copied / 2);
    return true;
}

bool packet_decoder::decode(const uint8_t* data, size_t size, std::string& error)
{
    int left = static_cast<int>(size);
    while (left > 0) {
        const int channels_before = context_->channels;
        if (!block_.has_room() && !flush(error))
            return false;
        int out_size = AVCODEC_MAX_AUDIO_FRAME_SIZE;
        const int used = avcodec_decode_audio2(context_, block_.free_end(), &out_size, data, left);
        if (used < 0) {
            error = name_ + ": decode error at " + reader_.time_read() + " (error " + std::to_string(used) + ")";
            return false;
        }
        // The decoder tells the stream's layout with its first samples; a
        // file holds one layout, so a change after that cannot be written.
        if (context_->channels != channels_before && (!block_.empty() || target_.is_open())) {
            error = name_ + ": the channel count changed at " + reader_.time_read();
            return false;
        }
        if (out_size > 0)
            block_.append(static_cast<size_t>(out_size) / sizeof(int16_t));
        if (used == 0)
            break;
        data += std::min(used, left);
        left -= std::min(used, left);
    }
    return true;
}
