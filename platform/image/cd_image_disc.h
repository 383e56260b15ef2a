// A disc laid out from an image's data files as runs of bytes: the one disc
// model of the cue, cdrdao TOC and NRG readers. A run is bytes of one file,
// or zeros (silence the image holds no bytes for: a sheet's PREGAP, the gaps
// a TAO burn leaves between tracks), or sectors the image has no raw bytes
// for (data tracks stored as user data only, a data file shorter than its
// sheet, an Enhanced CD's session gap), whose reads are refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/cd_image_file.h"
#include "platform/linux/cd_disc_linux.h"

inline constexpr int cd_image_run_zeros = -1;
inline constexpr int cd_image_run_absent = -2;

struct cd_image_run {
    uint64_t disc_byte = 0;  // first byte on the disc, 2352 a sector from sector 0
    uint64_t bytes = 0;      // length on the disc
    int file = cd_image_run_zeros;  // index into the disc's files, or one of the two kinds above
    uint64_t offset = 0;     // of the run's first byte in the file's data
    // Bytes a sector takes in the file: 2352, or more when the file holds
    // sub-channel data behind each sector. Runs of another stride than 2352
    // start and end on sector boundaries.
    uint32_t stride = 2352;
    bool swap = false;       // 16-bit samples stored big-endian
};

struct cd_image_track {
    int64_t start = 0;  // logical sector of INDEX 01
    bool data = false;
    uint8_t flags = 0;  // control bits of the table of contents: pre-emphasis, copy, four channels
    std::vector<int64_t> indexes = {};  // logical sectors of INDEX 02, 03, ... where the image gives them
};

class cd_image_disc final : public cd_linux_disc {
public:
    ~cd_image_disc() override;
    bool read_toc(cd_toc* toc) override;
    bool read_raw(uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered) override;
    int64_t missing_sector(uint32_t sector, uint32_t count) const override;
    // The image's own word on sessions where it gives one, else its layout's.
    cd_toc_session last_session() override;
    // From the tracks' first sectors where the image gives them: a track's
    // number from its first index, index 0 before its INDEX 01, 2 from its
    // INDEX 02 on, and so on.
    bool read_q(uint32_t sector, int* track, int* index) override;

    // Appends a run at the disc's current end.
    void append(int file, uint64_t bytes, uint64_t offset, bool swap, uint32_t stride = 2352);
    // Zeros up to the next whole sector.
    void pad_to_sector();
    uint64_t end_byte() const { return end_; }
    int64_t end_sector() const { return int64_t(end_ / cd_sector_bytes); }
    // Places an Enhanced CD's session gap that the image says lies outside
    // its files: cd_toc_session_gap sectors of no data before the last
    // track's first sector (where a run begins), which a drive cannot read
    // either. Silence at the end of the audio before it stays that track's
    // audio. The disc then says its last track begins a later session.
    void hold_session_gap();

    // Says that the audio before the closing data track ends where the
    // sectors without data before that track begin (its pregap stored as
    // user data, or data the image does not hold), so the last audio track
    // ends there. Call once all runs are in.
    void end_audio_before_data();

    std::vector<cd_image_file> files;
    std::vector<cd_image_track> tracks;
    int first_track = 1;
    // Each track's first sector (of INDEX 00 where it has one), in disc
    // order, where the image says; empty: it gives no sub-channel.
    std::vector<int64_t> first_sectors;
    int64_t lead_out = 0;  // logical sector; set by the reader once all runs are in

private:
    bool read_run(const cd_image_run& run, uint64_t from, uint64_t bytes, uint8_t* out) const;
    // Whether the sector whose first byte is `sector_byte` lacks data in `run`.
    bool run_lacks(const cd_image_run& run, uint64_t sector_byte) const;
    // The first run that ends after `byte`.
    std::vector<cd_image_run>::const_iterator run_at(uint64_t byte) const;

    std::vector<cd_image_run> runs_;
    uint64_t end_ = 0;
    bool later_session_ = false;  // said by the image itself
    int64_t audio_end_ = 0;       // cd_toc::audio_end; 0: the image says nothing
};

// Whether the disc's lead-out lies within what a table of contents can
// address and its tracks number 1 to 99.
std::string cd_image_disc_check(const cd_image_disc& disc);
