/* The faults of a CD drive's reading, one model for both fault layers of the
 * tests (the Linux stand-in of the platform's drive and the emulated drive
 * under wine), written in one syntax, items separated by commas:
 *     fail:SECTOR:COUNT   a read covering SECTOR fails, COUNT times
 *     unstable:SECTOR     the reads of SECTOR after the first give other bytes
 *     cache:SECTORS       the drive keeps the last SECTORS sectors it read;
 *                         a read of sectors all held gives the held bytes
 *                         and reaches no fault
 * Items of other names are left to the layer that reads them. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { drive_faults_max = 16, drive_faults_sector_bytes = 2352 };

struct drive_fault_sector {
    int32_t sector;
    int32_t fails_left; /* fail: refusals still to come */
    int unstable;
    int32_t reads;      /* reads of the sector that reached the disc */
};

struct drive_faults {
    int count;
    struct drive_fault_sector sectors[drive_faults_max];
    int32_t cache_sectors;  /* 0: no cache */
    int32_t cache_held;     /* sectors in the cache */
    int32_t cache_next;     /* where the next one goes (the oldest, once full) */
    int32_t* cache_sector;
    uint8_t* cache_bytes;
};

/* Reads the items of `text` this model knows into `faults`, which starts
 * empty (its cache freed). Returns 0, or -1 when one of them is malformed. */
int drive_faults_parse(const char* text, struct drive_faults* faults);

/* Whether `name` (the part of an item before its first colon, `length`
 * characters) is one of this model's. */
int drive_faults_item(const char* name, int length);

/* Reads `count` sectors from `sector` into `buffer` through the faults, the
 * disc itself read by medium(env, sector, count, buffer) (0 or -1).
 * Returns 0, or -1 when the read fails. */
typedef int (*drive_medium_read)(void* env, int32_t sector, int32_t count, uint8_t* buffer);
int drive_faults_read(struct drive_faults* faults, int32_t sector, int32_t count, uint8_t* buffer,
                      drive_medium_read medium, void* env);

void drive_faults_free(struct drive_faults* faults);

#ifdef __cplusplus
}
#endif
