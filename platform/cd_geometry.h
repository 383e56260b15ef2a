// The geometry of an audio CD: sector size, timing, and the addresses of the
// table of contents.
//
// A CD-DA sector holds 2352 bytes, 588 stereo sample frames of 16-bit PCM at
// 44,100 Hz; 75 sectors make a second. Logical sectors count from the program
// area, which the table of contents places at 0:02:00 (150 sectors of lead-in
// before sector 0).
#pragma once

#include <cstdint>

inline constexpr uint32_t cd_sector_bytes = 2352;
inline constexpr uint32_t cd_frames_per_sector = 588;
inline constexpr uint32_t cd_sectors_per_second = 75;
inline constexpr uint32_t cd_bytes_per_second = cd_sector_bytes * cd_sectors_per_second;  // 176,400
inline constexpr uint32_t cd_sample_rate = cd_frames_per_sector * cd_sectors_per_second;  // 44,100
inline constexpr int32_t cd_lead_in_sectors = 150;

// The last address minutes/seconds/frames can give, 255:59:74, as a count
// of sectors from 0:00:00.
inline constexpr uint32_t cd_msf_last_address = (255 * 60 + 59) * cd_sectors_per_second + 74;

// Minutes, seconds and frames (75 a second) of an address.
struct cd_msf {
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
};

// Minutes/seconds/frames of the table of contents to a logical sector.
inline constexpr int32_t cd_msf_to_sector(uint8_t m, uint8_t s, uint8_t f)
{
    return (int32_t(m) * 60 + s) * 75 + f - cd_lead_in_sectors;
}

// A count of sectors as minutes/seconds/frames; minutes saturate at 255.
inline constexpr cd_msf cd_sectors_to_msf(uint32_t sectors)
{
    const uint32_t minutes = sectors / cd_sectors_per_second / 60;
    return {static_cast<uint8_t>(minutes > 255 ? 255 : minutes),
            static_cast<uint8_t>(sectors / cd_sectors_per_second % 60),
            static_cast<uint8_t>(sectors % cd_sectors_per_second)};
}

// A logical sector as the table of contents addresses it (lead-in included).
inline constexpr cd_msf cd_sector_to_msf(int32_t sector)
{
    const int32_t address = sector + cd_lead_in_sectors;
    return cd_sectors_to_msf(address < 0 ? 0u : static_cast<uint32_t>(address));
}
