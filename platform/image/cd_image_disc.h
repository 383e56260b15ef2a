// A disc laid out from an image's data files as runs of bytes: the disc
// model of the cdrdao TOC and NRG readers. A run is bytes of one file, or
// zeros (silence the image holds no bytes for, such as the gaps a TAO burn
// leaves between tracks), or sectors the image has no raw bytes for (data
// tracks stored as user data only), whose reads are refused.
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
};

class cd_image_disc final : public cd_linux_disc {
public:
    ~cd_image_disc() override;
    bool read_toc(cd_toc* toc) override;
    bool read_raw(uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered) override;
    int64_t missing_sector(uint32_t sector, uint32_t count) const override;

    // Appends a run at the disc's current end.
    void append(int file, uint64_t bytes, uint64_t offset, bool swap, uint32_t stride = 2352);
    // Zeros up to the next whole sector.
    void pad_to_sector();
    uint64_t end_byte() const { return end_; }

    std::vector<cd_image_file> files;
    std::vector<cd_image_track> tracks;
    int64_t lead_out = 0;  // logical sector; set by the reader once all runs are in

private:
    bool read_run(const cd_image_run& run, uint64_t from, uint64_t bytes, uint8_t* out) const;

    std::vector<cd_image_run> runs_;
    uint64_t end_ = 0;
};

// Whether the disc's lead-out lies within what a table of contents can
// address and its tracks number 1 to 99.
std::string cd_image_disc_check(const cd_image_disc& disc);
