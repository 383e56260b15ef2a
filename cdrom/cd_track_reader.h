// Reads the raw CD-DA sectors of one audio-CD track, named by the path of its
// track file (D:\Track01.cda is track 1 of drive D).
#pragma once

#include <cstdint>

#include "platform/cd_drive.h"
#include "platform/cd_toc.h"
#include "platform/cd_toc_read.h"
#include "platform/cd_unique_drive.h"

class cd_track_reader {
public:
    static constexpr uint32_t read_failed = 0xFFFFFFFFu;

    cd_track_reader();                            // the platform's drive
    explicit cd_track_reader(cd_drive drive);     // any backend (tests)
    virtual ~cd_track_reader();

    cd_track_reader(const cd_track_reader&) = delete;
    cd_track_reader& operator=(const cd_track_reader&) = delete;

    // Finds the drive and the track of `path`, opens the drive, reads the
    // table of contents and sets the sector range; the position is then the
    // track's first sector. Anything but ok leaves a reader that delivers no
    // sectors (cd_toc_track's rules decide).
    cd_toc_status open_track(const char* path);

    // Reads as many whole sectors as fit in `size` bytes at the position into
    // `buffer`. Returns the bytes delivered, 0 once the track has ended (or
    // the reader cannot serve it), read_failed when the drive refused.
    uint32_t read_sectors(void* buffer, uint32_t size);

    // The track's length in whole seconds.
    int32_t duration_seconds() const;

    cd_toc_status status() const { return status_; }

    // After the end of the track has released the drive, opens it again and
    // reads the table of contents, so that reads from a new position are
    // served; false when the drive or the track cannot be had now. A failed
    // reopen leaves the track ended, and the next call tries the drive
    // again (the disc may be back). A reader that holds its drive, or whose
    // open_track never located its track, is left as it is (true and false).
    bool reopen_drive();

    // Fields in the order of the reader's record; next_sector is the read
    // position, which the input format moves when it seeks. drive_handle
    // holds the opened drive until the read that meets the track's end, a
    // reopen that fails, a second open_track or the destructor releases it.
    cd_unique_drive drive_handle;
    cd_toc toc{};
    int32_t track_number = 0;
    int32_t first_sector = 0;
    int32_t last_sector = 0;
    uint32_t next_sector = 0;

private:
    // Opens the drive of device_, reads the table of contents and locates
    // track_number on it.
    cd_toc_status locate_track();

    cd_drive drive_;
    cd_toc_status status_ = cd_toc_status::not_opened;
    bool located_ = false;  // open_track found the track; a reopen may look again
    char device_[7] = "";
};
