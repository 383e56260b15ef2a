// Raw access to a CD-ROM drive: the four operations through which the
// plug-in's track reader and the framework read a disc.
//
// A backend is a table of operations plus an opaque environment pointer that
// is handed back to every operation (null for the platform's own backend, a
// test double's state for a scripted drive). The platform backend is picked
// by the build: the disc-image and libcdio backends on Linux, DeviceIoControl
// on Windows. platform/cd_unique_drive.h holds an opened drive.
#pragma once

#include <cstdint>

#include "platform/cd_geometry.h"
#include "platform/cd_toc.h"

using cd_drive_handle = void*;  // an opened drive; null means none

struct cd_drive_ops {
    // Opens the drive named by a device path such as "\\.\D:".
    // Returns null when the drive cannot be opened.
    cd_drive_handle (*open)(void* env, const char* device_path);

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
};

struct cd_drive {
    const cd_drive_ops* ops;
    void* env;
};

// The platform's drive backend (env is null).
cd_drive cd_platform_drive();
