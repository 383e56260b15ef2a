// A DTS core frame header (16-bit big-endian, 1024-byte frame) that libdca
// accepts: written where no byte was delivered, it shows whether a scan
// looks at bytes the drive did not deliver.
#pragma once

#include <cstdint>

inline constexpr uint8_t fuzz_dts_header[14] = {0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x3C, 0x3F,
                                                0xF0, 0xA3, 0x00, 0x00, 0x00, 0x00, 0x00};
