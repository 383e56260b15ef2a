/*
 * Turns a track number into image bytes: the earlier tracks' lengths add up to its start sector,
 * and the range from there is read out of the BIN file.
 */
#include "tests/real_framework/real_disc.h"

#include <fstream>

#include "platform/cd_geometry.h"

uint32_t real_disc::track_start(int track) const
{
    uint32_t start = 0;
    for (int t = 1; t < track; ++t)
        start += track_sectors(t);
    return start;
}

std::vector<uint8_t> real_disc::image_sectors(uint32_t first, uint32_t count) const
{
    std::vector<uint8_t> bytes(size_t(count) * cd_sector_bytes);
    std::ifstream in(bin_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(first) * cd_sector_bytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A range past the file's end comes back shorter, an unopened file as empty.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}
