// Raw access to a CD-ROM drive: four operations through which the plug-in's
// track reader and the framework read a disc (open, read_toc, read_raw,
// release), and seven optional ones through which a drive or a disc image
// says more of the disc and of itself (notes, missing_sector, text,
// last_session, read_q, inquiry, source).
//
// A backend is a table of operations plus an opaque environment pointer that
// is handed back to every operation (null for the platform's own backend, a
// test double's state for a scripted drive). The platform backend is picked
// by the build: the disc-image and libcdio backends on Linux, DeviceIoControl
// on Windows. platform/cd_unique_drive.h holds an opened drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd_disc_text.h"
#include "platform/cd_geometry.h"
#include "platform/cd_toc.h"

using cd_drive_handle = void*;  // an opened drive; null means none

// Who made the drive, as its inquiry data says (blanks trimmed).
struct cd_drive_inquiry {
    std::string vendor;
    std::string product;
    std::string revision;
};

// What a drive reads from: a disc in an optical drive or a disc image, and
// the name of that device or image as it was named for the drive letter.
struct cd_drive_source {
    bool image = false;
    std::string name;  // empty where the drive gives none
};

enum class cd_inquiry_status {
    answered,   // the drive gave its inquiry data
    no_answer,  // a drive that gives none (or a backend that cannot ask)
    image,      // a disc image: there is no drive to ask
};

struct cd_drive_ops {
    // Opens the drive named by a device path such as "\\.\D:".
    // Returns null when the drive cannot be opened, and then, when `error` is
    // not null, says why there in one line ("no such file: x.cue ..."):
    // the reason of this attempt, so nobody opens the drive again to ask.
    cd_drive_handle (*open)(void* env, const char* device_path, std::string* error);

    // Fills *toc with the disc's table of contents. Returns false when the
    // drive gives none (no disc, not a CD drive, request refused).
    bool (*read_toc)(void* env, cd_drive_handle drive, cd_toc* toc);

    // Reads `count` raw 2352-byte CD-DA sectors starting at logical sector
    // `sector` straight into `buffer`, which holds at least count * 2352
    // bytes. On success stores the bytes delivered in *delivered and returns
    // true; returns false when the drive refuses the read.
    bool (*read_raw)(void* env, cd_drive_handle drive, uint32_t sector, uint32_t count,
                     void* buffer, uint32_t* delivered);

    // Releases a handle returned by open.
    void (*release)(void* env, cd_drive_handle drive);

    // Optional (null: nothing of the kind to say). The lines a drive or a
    // disc image has for the user on how it is read (a data file found
    // under another name, a damaged part left out).
    std::vector<std::string> (*notes)(void* env, cd_drive_handle drive);
    // The first of `count` sectors from `sector` that lies before the
    // lead-out but for which the image holds no data (a data file shorter
    // than its cue sheet says), or -1: each has data.
    int64_t (*missing_sector)(void* env, cd_drive_handle drive, uint32_t sector, uint32_t count);
    // The catalog number, the ISRCs and the CD-Text the disc's source gives.
    cd_disc_text (*text)(void* env, cd_drive_handle drive);
    // Optional (null: the drive does not say). The number of the first
    // track of the disc's last session (its first track on a disc of one
    // session); 0 when the drive does not say.
    int (*last_session)(void* env, cd_drive_handle drive);
    // Optional (null: the drive gives no sub-channel). The track and index
    // numbers of the Q sub-channel at logical sector `sector` (index 0 in a
    // track's pregap); false when the drive does not answer.
    bool (*read_q)(void* env, cd_drive_handle drive, uint32_t sector, int* track, int* index);
    // The drive's vendor, product and revision from its inquiry data; null
    // or no_answer where it gives none.
    cd_inquiry_status (*inquiry)(void* env, cd_drive_handle drive, cd_drive_inquiry* out);
    // Optional (null: the drive does not say; an optical drive of no name).
    // What the opened drive reads from.
    cd_drive_source (*source)(void* env, cd_drive_handle drive);
};

struct cd_drive {
    const cd_drive_ops* ops;
    void* env;
};

// The platform's drive backend (env is null).
cd_drive cd_platform_drive();
