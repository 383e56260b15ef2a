/* The drive file's settings and the single-BIN cue sheets the tests write:
 * FILE "x.bin" BINARY, then TRACK nn AUDIO with INDEX 01 mm:ss:ff lines
 * (an INDEX 00 line before it for a track with a pregap). */
#include "disc_state.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Turns the drive's settings text and the cue sheet it names into a disc_state. disc_load closes
   the previous image, resets the struct and reads the settings; disc_parse_cue then fills the
   track table, opens the BIN and takes the lead-out from its size. Both split lines with strtok,
   which keeps a single position, so the settings loop must end before the sheet is parsed. */
enum { sector_bytes = 2352, text_max = 16384 };

static int disc_read_text(const char* path, int fd, char* text)
{
    /* A negative fd means the file is opened here by path and closed again; a caller's descriptor
       stays open. */
    int own = fd < 0;
    if (own && (fd = open(path, O_RDONLY | O_CLOEXEC)) < 0)
        return -1;
    /* Reading at offset 0 ignores the descriptor's file position, so a reload through the same one
       gets the text from its start. */
    ssize_t n = pread(fd, text, text_max - 1, 0);
    if (own)
        close(fd);
    if (n < 0)
        return -1;
    text[n] = '\0';
    return 0;
}

/* `name` taken relative to the folder of `beside`. */
static void disc_join(const char* beside, const char* name, char* out, size_t size)
{
    const char* slash = strrchr(beside, '/');
    if (name[0] == '/' || slash == NULL)
        snprintf(out, size, "%s", name);
    else
        snprintf(out, size, "%.*s/%s", (int)(slash - beside), beside, name);
}

static int disc_parse_cue(const char* cue_path, struct disc_state* disc)
{
    static char text[text_max];
    if (disc_read_text(cue_path, -1, text) < 0)
        return -1;
    char bin[4096] = "";
    int track = 0, count = 0, pregap = -1, data = 0;
    for (char* line = strtok(text, "\r\n"); line != NULL; line = strtok(NULL, "\r\n")) {
        char name[1024];
        int m, s, f;
        while (*line == ' ' || *line == '\t')
            ++line;
        if (sscanf(line, "FILE \"%1023[^\"]\"", name) == 1)
            disc_join(cue_path, name, bin, sizeof bin);
        else if (sscanf(line, "TRACK %d", &track) == 1) {
            if (count == 0)
                disc->first_track = track;
            data = strstr(line, "MODE") != NULL;
        } else if (sscanf(line, "INDEX 00 %d:%d:%d", &m, &s, &f) == 3) {
            pregap = (m * 60 + s) * 75 + f;
        } else if (sscanf(line, "INDEX 01 %d:%d:%d", &m, &s, &f) == 3 && count < disc_max_tracks) {
            /* Sectors count from the start of the BIN, 75 to a second: 03:20:10 gives (3 * 60 +
               20) * 75 + 10 = 15010. */
            disc->track_start[count] = (m * 60 + s) * 75 + f;
            disc->track_pregap[count] = pregap >= 0 ? pregap : disc->track_start[count];
            disc->track_data[count] = data;
            ++count;
            /* Without this reset a track with no INDEX 00 would inherit the previous track's
               pregap. */
            pregap = -1;
            disc->last_track = track;
        }
    }
    struct stat st;
    if (count == 0 || bin[0] == '\0' || (disc->bin_fd = open(bin, O_RDONLY | O_CLOEXEC)) < 0 ||
        fstat(disc->bin_fd, &st) < 0) {
        errno = EIO;
        return -1;
    }
    /* The division drops a partial sector at the end of the BIN. */
    disc->leadout = (int32_t)(st.st_size / sector_bytes);
    return 0;
}

int disc_load(int drive_fd, const char* drive_path, struct disc_state* disc)
{
    /* The caller sets bin_fd to -1 before the first load; a zeroed struct would close descriptor 0
       here. */
    if (disc->bin_fd >= 0)
        close(disc->bin_fd);
    memset(disc, 0, sizeof *disc);
    disc->bin_fd = -1;
    disc->refuse_sector = disc_no_sector;
    disc->gone_sector = disc_no_sector;

    static char text[text_max];
    if (disc_read_text(drive_path, drive_fd, text) < 0)
        return -1;
    char cue[4096] = "";
    for (char* line = strtok(text, "\n"); line != NULL; line = strtok(NULL, "\n")) {
        char value[1024];
        long n;
        if (sscanf(line, "cue %1023[^\r\n]", value) == 1)
            disc_join(drive_path, value, cue, sizeof cue);
        else if (sscanf(line, "refuse %ld", &n) == 1)
            disc->refuse_sector = (int32_t)n;
        else if (sscanf(line, "gone %ld", &n) == 1)
            disc->gone_sector = (int32_t)n;
        else if (sscanf(line, "faults %255[^\r\n]", disc->faults) == 1)
            ;
        else if (sscanf(line, "delay-ms %ld", &n) == 1)
            disc->delay_ms = (int32_t)n;
    }
    if (cue[0] == '\0')
        return 0;
    if (disc_parse_cue(cue, disc) < 0)
        return -1;
    /* Set last, so a failed load leaves the drive without a disc. */
    disc->loaded = 1;
    return 0;
}
