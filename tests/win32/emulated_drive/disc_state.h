/* The disc in the emulated drive: the drive file's settings and the BIN/CUE
 * image they name. */
#pragma once

#include <stdint.h>

enum { disc_max_tracks = 99, disc_no_sector = -1 };

struct disc_state {
    int loaded;                 /* a disc is in the drive */
    int first_track, last_track;
    int32_t track_start[disc_max_tracks + 1]; /* [i]: sector of track first_track + i */
    int32_t track_pregap[disc_max_tracks + 1]; /* [i]: its INDEX 00, or its start when it has none */
    int track_data[disc_max_tracks + 1];       /* [i]: a data track (TRACK nn MODE...) */
    int32_t position;           /* where the last seek put the drive's head */
    int32_t leadout;            /* first sector after the last track */
    int bin_fd;                 /* the image's BIN, -1 when none */
    int32_t refuse_sector;      /* a read covering it fails (EIO) */
    int32_t gone_sector;        /* from here on the medium is gone (ENOMEDIUM) */
    int32_t delay_ms;           /* every request waits this long */
    char faults[256];           /* the drive model's faults (tests/support/drive_faults.h) */
};

/* Reads the settings from the drive file `drive_fd` (text lines):
 *     cue PATH          the disc image, relative to the drive file's folder
 *     refuse N          refuse the read that covers sector N
 *     gone N            the medium is gone from sector N on
 *     delay-ms N        wait before every answer
 *     faults TEXT       fail:SECTOR:COUNT, unstable:SECTOR, cache:SECTORS, as
 *                       CDA_FAULTS gives them on Linux
 *     full-folder PATH  the files of folder PATH take at most 1 MiB
 * The sheet's INDEX 00 lines give the tracks' pregaps, which the Q
 * sub-channel reports. A drive file without a "cue" line holds no disc. Replaces `disc`, whose
 * BIN it closes. Returns 0, or -1 with errno when the image cannot be read. */
int disc_load(int drive_fd, const char* drive_path, struct disc_state* disc);
