#include "demux/cda_detect_dts.h"

#include <cstring>

extern "C" {
#include <dca.h>
}

#include "cdrom/cd_track_reader.h"

namespace {

// The head of a 44.1 kHz stereo 16-bit WAV header, up to the data size. The
// scan sees the track's first sectors behind it, as a DTS-aware player sees
// a DTS-CD track ripped to a WAV file. It holds none of the first bytes of
// the four DTS sync words (FF 1F FE 7F), so no window that begins in it is
// accepted and it changes no answer by itself; what it sets is the range:
// the scan covers the buffer's first 8 sectors' worth of bytes, the header
// and all but the last 40 bytes read, the range of the detection this
// format has always made, so a track is DTS here exactly where it was.
constexpr uint8_t cda_wav_header[40] = {
    'R', 'I', 'F', 'F', 0x24, 0xC0, 0xAA, 0x00,  // RIFF, chunk size 11,190,308
    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
    16, 0, 0, 0,                                 // format chunk size
    1, 0,                                        // PCM
    2, 0,                                        // channels
    0x44, 0xAC, 0x00, 0x00,                      // 44100 samples a second
    0x10, 0xB1, 0x02, 0x00,                      // 176400 bytes a second
    4, 0,                                        // block alignment
    16, 0,                                       // bits per sample
    'd', 'a', 't', 'a',
};

constexpr uint32_t header_bytes = sizeof cda_wav_header;
constexpr uint32_t read_bytes = 8 * cd_sector_bytes;    // the track's first eight sectors
constexpr uint32_t buffer_bytes = header_bytes + read_bytes;
constexpr uint32_t range_limit = read_bytes;            // the last 40 bytes read are not scanned
constexpr uint32_t window_bytes = 14;                   // a DTS core frame header, any packing

// Channels of each of the core's 16 arrangements (libdca's DCA_MONO up to
// the eight-channel ones), before the LFE channel.
constexpr int arrangement_channels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};

int header_channels(int flags)
{
    const int arrangement = flags & DCA_CHANNEL_MASK;
    if (arrangement >= 16)
        return 2;
    return arrangement_channels[arrangement] + ((flags & DCA_LFE) != 0 ? 1 : 0);
}

// The first bytes of the sync words in the four packings: 7F FE 80 01
// (16-bit big-endian), FE 7F 01 80 (16-bit little-endian), 1F FF E8 00
// (14-bit big-endian) and FF 1F 00 E8 (14-bit little-endian).
bool opens_sync_word(uint8_t first)
{
    return first == 0x7F || first == 0xFE || first == 0x1F || first == 0xFF;
}

}  // namespace

bool cda_detect_dts(cd_track_reader& scan_reader, int* channels)
{
    bool answer = false;
    uint8_t buffer[buffer_bytes];

    const uint32_t result = scan_reader.read_sectors(buffer + header_bytes, read_bytes);
    const uint32_t delivered = result == cd_track_reader::read_failed ? 0 : result;
    std::memcpy(buffer, cda_wav_header, header_bytes);

    const uint32_t range = delivered < range_limit - header_bytes ? header_bytes + delivered : range_limit;

    // Without a parser state (out of memory) the answer is no and the open
    // goes on with the pass-through codec.
    dca_state_t* state = dca_init(0);
    if (state == nullptr)
        return false;

    // dca_syncinfo reads whole 32-bit words from the 4-byte boundary at or
    // below the address it is given; in the 14-bit packings its last word
    // reaches two bytes past the header. So the window has storage of its own,
    // aligned and 16 bytes long, its two spare bytes zero.
    //
    // It takes no window that does not open with the first byte of one of the
    // four sync words, so only the windows that do are copied and asked:
    // audio has few of those bytes, and the scan is then a small part of an
    // open's cost instead of most of it.
    alignas(4) uint8_t window[16] = {};
    for (uint32_t at = 0; at + window_bytes <= range; ++at) {
        if (!opens_sync_word(buffer[at]))
            continue;
        std::memcpy(window, buffer + at, window_bytes);
        int flags = 0, sample_rate = 0, bit_rate = 0, frame_length = 0;
        if (dca_syncinfo(state, window, &flags, &sample_rate, &bit_rate, &frame_length) != 0) {
            answer = true;
            if (channels != nullptr)
                *channels = header_channels(flags);
            break;
        }
    }

    dca_free(state);
    return answer;
}
