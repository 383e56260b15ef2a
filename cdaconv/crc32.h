// CRC-32 as zlib and the rippers' logs compute it (reflected polynomial
// 0xEDB88320). The state runs un-inverted: start from 0xFFFFFFFF and invert
// the final state.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32_update(uint32_t state, const uint8_t* bytes, size_t size);

// The table method alone, eight bytes a step (every processor).
uint32_t crc32_update_tables(uint32_t state, const uint8_t* bytes, size_t size);
