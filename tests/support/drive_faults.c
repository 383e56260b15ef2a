/* The drive faults of the tests: failing sectors, unstable ones and a cache. */
#include "drive_faults.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Frees the cache and zeroes the whole struct, so a second call does nothing more. The struct must
   be zeroed or already parsed before the first call, or free() gets stray pointers. */
void drive_faults_free(struct drive_faults* f)
{
    free(f->cache_sector);
    free(f->cache_bytes);
    memset(f, 0, sizeof *f);
}

int drive_faults_item(const char* name, int length)
{
    return (length == 4 && strncmp(name, "fail", 4) == 0) || (length == 8 && strncmp(name, "unstable", 8) == 0) ||
           (length == 5 && strncmp(name, "cache", 5) == 0);
}

/* An error leaves the items read so far in place, including a cache buffer, for drive_faults_free
   to release. */
int drive_faults_parse(const char* text, struct drive_faults* f)
{
    drive_faults_free(f);
    for (const char* at = text; *at != '\0';) {
        const char* end = strchr(at, ',');
        const int length = end != NULL ? (int)(end - at) : (int)strlen(at);
        const char* colon = memchr(at, ':', (size_t)length);
        char item[64];
        if (colon != NULL && drive_faults_item(at, (int)(colon - at))) {
            /* The copy needs room for its terminator, so an item of 64 characters or more is
               malformed. */
            if (length >= (int)sizeof item)
                return -1;
            memcpy(item, at, (size_t)length);
            item[length] = '\0';
            long a = 0, b = 0;
            int used = 0;
            struct drive_fault_sector* s = &f->sectors[f->count];
            /* The %n count must equal the item's length, which rejects trailing text: "fail:12:3x"
               yields both numbers but uses 9 of 10 characters. */
            if (sscanf(item, "fail:%ld:%ld%n", &a, &b, &used) == 2 && used == length && a >= 0 && b >= 0 &&
                f->count < drive_faults_max) {
                *s = (struct drive_fault_sector){.sector = (int32_t)a, .fails_left = (int32_t)b};
                ++f->count;
            } else if (sscanf(item, "unstable:%ld%n", &a, &used) == 1 && used == length && a >= 0 &&
                       f->count < drive_faults_max) {
                *s = (struct drive_fault_sector){.sector = (int32_t)a, .unstable = 1};
                ++f->count;
            } else if (sscanf(item, "cache:%ld%n", &a, &used) == 1 && used == length && a > 0 && a <= 65536) {
                f->cache_sectors = (int32_t)a;
                f->cache_sector = calloc((size_t)a, sizeof *f->cache_sector);
                f->cache_bytes = malloc((size_t)a * drive_faults_sector_bytes);
                if (f->cache_sector == NULL || f->cache_bytes == NULL)
                    return -1;
            } else {
                return -1;
            }
        }
        at += length;
        if (*at == ',')
            ++at;
    }
    return 0;
}

static int32_t cache_find(const struct drive_faults* f, int32_t sector)
{
    /* Only the first cache_held slots are searched; the zeroed ones after them would pass for
       sector 0. */
    for (int32_t i = 0; i < f->cache_held; ++i)
        if (f->cache_sector[i] == sector)
            return i;
    return -1;
}

/* A sector already held is overwritten in its slot and keeps its age. With three slots holding 10,
   11 and 12, keeping 13 replaces 10 and moves cache_next to 1. */
static void cache_keep(struct drive_faults* f, int32_t sector, const uint8_t* bytes)
{
    int32_t slot = cache_find(f, sector);
    if (slot < 0) {
        slot = f->cache_next;
        f->cache_next = (f->cache_next + 1) % f->cache_sectors;
        if (f->cache_held < f->cache_sectors)
            ++f->cache_held;
        f->cache_sector[slot] = sector;
    }
    memcpy(f->cache_bytes + (size_t)slot * drive_faults_sector_bytes, bytes, drive_faults_sector_bytes);
}

/* The order is cache, refusals, disc, unstable bytes, then storing in the cache. A refused read
   therefore leaves the buffer, the unstable counts and the cache as they were. */
int drive_faults_read(struct drive_faults* f, int32_t sector, int32_t count, uint8_t* buffer,
                      drive_medium_read medium, void* env)
{
    if (f->cache_sectors > 0 && count > 0) {
        int32_t held = 0;
        while (held < count && cache_find(f, sector + held) >= 0)
            ++held;
        /* One sector missing from the cache sends the whole read to the disc, the held sectors
           included. */
        if (held == count) {
            for (int32_t i = 0; i < count; ++i)
                memcpy(buffer + (size_t)i * drive_faults_sector_bytes,
                       f->cache_bytes + (size_t)cache_find(f, sector + i) * drive_faults_sector_bytes,
                       drive_faults_sector_bytes);
            return 0;
        }
    }
    int refused = 0;
    /* The loop does not stop at the first match: a read over two failing sectors uses up one
       refusal of both. */
    for (int i = 0; i < f->count; ++i) {
        struct drive_fault_sector* s = &f->sectors[i];
        if (s->sector >= sector && s->sector < sector + count && s->fails_left > 0) {
            --s->fails_left;
            refused = 1;
        }
    }
    if (refused || medium(env, sector, count, buffer) != 0)
        return -1;
    for (int i = 0; i < f->count; ++i) {
        struct drive_fault_sector* s = &f->sectors[i];
        if (!s->unstable || s->sector < sector || s->sector >= sector + count)
            continue;
        /* Each read after the first gives the sector's bytes changed anew. */
        if (++s->reads > 1) {
            uint8_t* bytes = buffer + (size_t)(s->sector - sector) * drive_faults_sector_bytes;
            /* The second read adds 2 to the disc's bytes and the third adds 3, modulo 256, so 0x10
               comes back as 0x12, then 0x13. */
            for (int b = 0; b < drive_faults_sector_bytes; ++b)
                bytes[b] = (uint8_t)(bytes[b] + s->reads);
        }
    }
    /* Only the tail of a long read is kept: 100 sectors with a cache of 64 start at i = 36. The
       bytes stored are the changed ones, so a cache hit repeats them. */
    if (f->cache_sectors > 0)
        for (int32_t i = (count > f->cache_sectors ? count - f->cache_sectors : 0); i < count; ++i)
            cache_keep(f, sector + i, buffer + (size_t)i * drive_faults_sector_bytes);
    return 0;
}
