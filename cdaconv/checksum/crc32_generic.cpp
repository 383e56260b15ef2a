/*
 * Sends every call to the table method, whatever the processor.
 */
#include "cdaconv/checksum/checksum.h"

uint32_t crc32_update(uint32_t state, const uint8_t* bytes, size_t size)
{
    return crc32_update_tables(state, bytes, size);
}
