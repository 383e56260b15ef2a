/*
 * Writes each byte as two hex digits, the high one first.
 */
#include <cstdio>

#include "cdaconv/checksum/checksum.h"

std::string sha256_digest_hex(const uint8_t digest[32])
{
    // Room for 64 digits and the last terminator.
    char text[65];
    for (int i = 0; i < 32; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", static_cast<unsigned>(digest[i]));
    return std::string(text, 64);
}
