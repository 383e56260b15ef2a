/*
 * Lays the tracks end to end in one BIN file and builds the sheet's text in the same pass; a
 * running start sector gives both the byte offset and the printed time. Content is pulled sector
 * by sector through each track's callback. The sheet is written last, so an earlier failure leaves
 * no new sheet beside a partial image.
 */
#include "tools/disc_image/disc_image.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/cd_geometry.h"

namespace {


std::string bin_path_for(const std::string& cue_path)
{
    std::filesystem::path p(cue_path);
    p.replace_extension(".bin");
    return p.string();
}

// "mm:ss:ff" of a sector counted from the BIN file's start.
std::string cue_time(uint32_t sector)
{
    const cd_msf msf = cd_sectors_to_msf(sector);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(msf.minutes), unsigned(msf.seconds),
                  unsigned(msf.frames));
    return text;
}

}  // namespace

std::string write_bin_cue(const std::string& cue_path, const std::vector<disc_image_track>& tracks,
                          int first_track)
{
    // first_track < 1 is tested first because the sum is unsigned. Three tracks from 98 would end
    // at 100 and are refused.
    if (tracks.empty() || first_track < 1 || first_track + tracks.size() - 1 > 99)
        return "a disc holds tracks numbered 1 to 99";
    const std::string bin_path = bin_path_for(cue_path);

    std::ofstream bin(bin_path, std::ios::binary | std::ios::trunc);
    if (!bin)
        return "cannot create " + bin_path;
    std::string cue = "FILE \"" + std::filesystem::path(bin_path).filename().string() + "\" BINARY\n";

    uint64_t start = 0;
    std::vector<uint8_t> sector(cd_sector_bytes);
    for (size_t t = 0; t < tracks.size(); ++t) {
        const disc_image_track& track = tracks[t];
        if (track.sectors == 0)
            return "track " + std::to_string(first_track + t) + " has no sectors";
        // Guards the cast to 32 bits below. Only the start must fit; the last track may run past
        // that address.
        if (start > cd_msf_last_address)
            return "track " + std::to_string(first_track + t) + " starts beyond 255:59:74";
        char head[32];
        std::snprintf(head, sizeof head, "  TRACK %02u %s\n", unsigned(first_track + t),
                      track.data ? "MODE1/2352" : "AUDIO");
        cue += head;
        cue += "    INDEX 01 " + cue_time(static_cast<uint32_t>(start)) + "\n";
        if (track.fill) {
            // Tracks without fill write nothing, so the stream position can lag behind start.
            // After an unfilled track of 900 sectors the next begins at byte 2,116,800.
            bin.seekp(std::streamoff(start * cd_sector_bytes));
            for (uint32_t i = 0; i < track.sectors; ++i) {
                // Keeps the previous sector's bytes out of one that the callback fills only in
                // part.
                std::memset(sector.data(), 0, sector.size());
                track.fill(i, sector.data());
                bin.write(reinterpret_cast<const char*>(sector.data()), cd_sector_bytes);
            }
            if (!bin)
                return "cannot write " + bin_path;
        }
        start += track.sectors;
    }
    // Closing flushes the buffer, so late write errors show here and the resize follows all
    // writes.
    bin.close();
    if (!bin)
        return "cannot write " + bin_path;

    // Tracks without content stay holes: the file only gets its full length.
    std::error_code ec;
    std::filesystem::resize_file(bin_path, start * cd_sector_bytes, ec);
    if (ec)
        return "cannot size " + bin_path + ": " + ec.message();

    std::ofstream cue_file(cue_path, std::ios::binary | std::ios::trunc);
    cue_file << cue;
    cue_file.close();
    if (!cue_file)
        return "cannot write " + cue_path;
    return {};
}
