/* An audio-CD drive for wine, preloaded into every wine process
 * (LD_PRELOAD). The prefix's drive device (dosdevices/d::) is a small text
 * file, CDA_EMULATED_DRIVE, naming a BIN/CUE image and faults (disc_state.h).
 * wine's Linux CD-ROM layer asks that file for the table of contents, raw
 * CD-DA sectors and the drive status with the Linux ioctls; this library
 * answers them from the image. Every other call passes through.
 *
 * It also counts, in CDA_EMULATED_DRIVE.log, the drive's opens (made by the
 * wine server, one per CreateFile) and the closes of the program's own
 * descriptor of it (one per CloseHandle; a process that exits without closing
 * leaves none). */
#define _GNU_SOURCE
#include "disc_state.h"
#include "drive_faults.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { sector_bytes = 2352, lead_in_sectors = 150 };

static pthread_mutex_t drive_lock = PTHREAD_MUTEX_INITIALIZER;
static struct disc_state drive_disc = {.bin_fd = -1};
static int drive_disc_read;

static const char* drive_path(void)
{
    const char* path = getenv("CDA_EMULATED_DRIVE");
    return path != NULL && path[0] != '\0' ? path : NULL;
}

static int drive_is(int fd)
{
    const char* path = drive_path();
    struct stat a, b;
    return path != NULL && fd >= 0 && fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

static void drive_log(const char* event)
{
    char log[4096];
    snprintf(log, sizeof log, "%s.log", drive_path());
    static int (*real_open)(const char*, int, ...);
    if (real_open == NULL)
        real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    const int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[64];
    const int n = snprintf(line, sizeof line, "%s %d\n", event, (int)getpid());
    if (write(fd, line, (size_t)n) != n)
        perror("emulated drive log");
    static int (*real_close)(int);
    if (real_close == NULL)
        real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    real_close(fd);
}

/* The seeks and sub-channel requests go into CDA_EMULATED_DRIVE.log too,
 * one line each, so a test sees that they reached the drive. */
static void drive_log(const char* event);

static void drive_msf(int32_t sector, struct cdrom_msf0* msf)
{
    const int32_t frames = sector + lead_in_sectors;
    msf->minute = (uint8_t)(frames / (60 * 75));
    msf->second = (uint8_t)(frames / 75 % 60);
    msf->frame = (uint8_t)(frames % 75);
}

static int drive_fail(int error)
{
    errno = error;
    return -1;
}

/* The drive model's state lives across the reloads of the drive file (each
 * table-of-contents request reads it again): it starts anew only when the
 * faults the file names change. */
static struct drive_faults drive_model;
static char drive_model_text[sizeof drive_disc.faults] = "";
static int drive_model_read = 0;

static int drive_medium(void* env, int32_t sector, int32_t count, uint8_t* buffer)
{
    const struct disc_state* disc = env;
    const size_t bytes = (size_t)count * sector_bytes;
    return pread(disc->bin_fd, buffer, bytes, (off_t)sector * sector_bytes) == (ssize_t)bytes ? 0 : -1;
}

static int drive_read_audio(const struct disc_state* disc, struct cdrom_read_audio* request)
{
    int32_t start = request->addr.lba;
    if (request->addr_format == CDROM_MSF)
        start = (request->addr.msf.minute * 60 + request->addr.msf.second) * 75 + request->addr.msf.frame -
                lead_in_sectors;
    const int32_t count = request->nframes;
    if (count < 1 || start < 0 || start + count > disc->leadout)
        return drive_fail(EINVAL);
    if (disc->gone_sector != disc_no_sector && start + count > disc->gone_sector)
        return drive_fail(ENOMEDIUM);
    if (disc->refuse_sector >= start && disc->refuse_sector < start + count)
        return drive_fail(EIO);
    if (!drive_model_read || strcmp(drive_model_text, disc->faults) != 0) {
        if (drive_faults_parse(disc->faults, &drive_model) < 0)
            return drive_fail(EINVAL);
        strcpy(drive_model_text, disc->faults);
        drive_model_read = 1;
    }
    if (drive_faults_read(&drive_model, start, count, request->buf, drive_medium, (void*)disc) < 0)
        return drive_fail(EIO);
    return 0;
}

/* The Q sub-channel at the head's position: its track (the last whose
 * pregap or start lies at or before it), index 0 in the pregap. The drive
 * says it plays, so that wine passes seeks on and reads the position from
 * the drive rather than from its own cache. */
static void drive_subchannel(const struct disc_state* disc, struct cdrom_subchnl* q)
{
    const int32_t at = disc->position;
    int t = 0;
    while (t + 1 <= disc->last_track - disc->first_track && disc->track_pregap[t + 1] <= at)
        ++t;
    const int format = q->cdsc_format;
    q->cdsc_audiostatus = CDROM_AUDIO_PLAY;
    q->cdsc_adr = 1;
    q->cdsc_ctrl = 0;
    q->cdsc_trk = (uint8_t)(disc->first_track + t);
    q->cdsc_ind = at < disc->track_start[t] ? 0 : 1;
    const int32_t relative = at < disc->track_start[t] ? disc->track_start[t] - at : at - disc->track_start[t];
    if (format == CDROM_MSF) {
        drive_msf(at, &q->cdsc_absaddr.msf);
        drive_msf(relative - lead_in_sectors, &q->cdsc_reladdr.msf);
    } else {
        q->cdsc_absaddr.lba = at;
        q->cdsc_reladdr.lba = relative;
    }
}

/* One request of wine's CD-ROM layer on the drive file. */
static int drive_answer(int fd, unsigned long request, void* arg)
{
    pthread_mutex_lock(&drive_lock);
    if (request == CDROMREADTOCHDR || request == CDROM_DRIVE_STATUS || !drive_disc_read) {
        if (disc_load(fd, drive_path(), &drive_disc) < 0) {
            const int error = errno;
            pthread_mutex_unlock(&drive_lock);
            return drive_fail(error);
        }
        drive_disc_read = 1;
    }
    struct disc_state* disc = &drive_disc;
    if (disc->delay_ms > 0) {
        const struct timespec wait = {disc->delay_ms / 1000, (long)(disc->delay_ms % 1000) * 1000000L};
        nanosleep(&wait, NULL);
    }
    const int gone = disc->gone_sector != disc_no_sector && disc->gone_sector <= 0;
    int result = 0;
    if (request == CDROM_DRIVE_STATUS) {
        result = disc->loaded && !gone ? CDS_DISC_OK : CDS_NO_DISC;
    } else if (!disc->loaded || gone) {
        result = drive_fail(ENOMEDIUM);
    } else if (request == CDROMREADTOCHDR) {
        struct cdrom_tochdr* header = arg;
        header->cdth_trk0 = (uint8_t)disc->first_track;
        header->cdth_trk1 = (uint8_t)disc->last_track;
    } else if (request == CDROMREADTOCENTRY) {
        struct cdrom_tocentry* entry = arg;
        const int32_t index = entry->cdte_track == CDROM_LEADOUT ? disc->last_track - disc->first_track + 1
                                                                  : entry->cdte_track - disc->first_track;
        if (index < 0 || index > disc->last_track - disc->first_track + 1) {
            result = drive_fail(EINVAL);
        } else {
            const int32_t sector =
                entry->cdte_track == CDROM_LEADOUT ? disc->leadout : disc->track_start[index];
            entry->cdte_adr = 1;
            entry->cdte_ctrl = entry->cdte_track != CDROM_LEADOUT && disc->track_data[index] ? CDROM_DATA_TRACK : 0;
            entry->cdte_datamode = 0;
            if (entry->cdte_format == CDROM_MSF)
                drive_msf(sector, &entry->cdte_addr.msf);
            else
                entry->cdte_addr.lba = sector;
        }
    } else if (request == CDROMREADAUDIO) {
        result = drive_read_audio(disc, arg);
    } else if (request == CDROMSEEK) {
        const struct cdrom_msf* msf = arg;
        disc->position = (msf->cdmsf_min0 * 60 + msf->cdmsf_sec0) * 75 + msf->cdmsf_frame0 - lead_in_sectors;
        drive_log("seek");
    } else if (request == CDROMSUBCHNL) {
        drive_subchannel(disc, arg);
        drive_log("subchannel");
    } else {
        result = drive_fail(ENOSYS);
    }
    pthread_mutex_unlock(&drive_lock);
    return result;
}

static int drive_request(unsigned long request)
{
    return request == CDROMREADTOCHDR || request == CDROMREADTOCENTRY || request == CDROMREADAUDIO ||
           request == CDROM_DRIVE_STATUS || request == CDROMSEEK || request == CDROMSUBCHNL;
}

typedef int (*ioctl_fn)(int, unsigned long, void*);

static int drive_ioctl(const char* name, int fd, unsigned long request, void* arg)
{
    if (drive_request(request) && drive_is(fd))
        return drive_answer(fd, request, arg);
    const ioctl_fn real = (ioctl_fn)dlsym(RTLD_NEXT, name);
    return real != NULL ? real(fd, request, arg) : drive_fail(ENOSYS);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list list;
    va_start(list, request);
    void* arg = va_arg(list, void*);
    va_end(list);
    return drive_ioctl("ioctl", fd, request, arg);
}

#if defined(__i386__)
int __ioctl_time64(int fd, unsigned long request, ...)
{
    va_list list;
    va_start(list, request);
    void* arg = va_arg(list, void*);
    va_end(list);
    return drive_ioctl("__ioctl_time64", fd, request, arg);
}
#endif

static int drive_in_server(void)
{
    return strstr(program_invocation_short_name, "wineserver") != NULL;
}

static int drive_open(const char* name, const char* path, int flags, va_list list)
{
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(list, int) : 0;
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
    const int fd = real(path, flags, mode);
    if (fd >= 0 && drive_path() != NULL && drive_in_server() && drive_is(fd))
        drive_log("open");
    return fd;
}

int open(const char* path, int flags, ...)
{
    va_list list;
    va_start(list, flags);
    const int fd = drive_open("open", path, flags, list);
    va_end(list);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list list;
    va_start(list, flags);
    const int fd = drive_open("open64", path, flags, list);
    va_end(list);
    return fd;
}

int close(int fd)
{
    static int (*real)(int);
    if (real == NULL)
        real = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (drive_path() != NULL && !drive_in_server() && drive_is(fd))
        drive_log("close");
    return real(fd);
}

/* A nearly full disk: the drive file's line "full-folder PATH", read once by
 * each process, names a folder whose files take at most full_folder_room
 * bytes; a write past that fails with ENOSPC. */
enum { full_folder_room = 1 << 20 };

static const char* full_folder(void)
{
    static char folder[4096];
    static int read_once;
    if (!read_once && drive_path() != NULL) {
        read_once = 1;
        static char text[4096];
        /* Through stdio, whose close is not this library's (no count). */
        FILE* file = fopen(drive_path(), "re");
        const size_t n = file != NULL ? fread(text, 1, sizeof text - 1, file) : 0;
        if (file != NULL)
            fclose(file);
        text[n] = '\0';
        const char* line = strstr(text, "\nfull-folder ");
        if (line != NULL)
            sscanf(line, "\nfull-folder %4095[^\n]", folder);
    }
    return folder;
}

static int full_folder_refuses(int fd, off_t offset, size_t bytes)
{
    const char* folder = full_folder();
    if (folder[0] == '\0')
        return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    const size_t length = strlen(folder);
    if (strncmp(path, folder, length) != 0 || path[length] != '/')
        return 0;
    if (offset < 0)
        offset = lseek(fd, 0, SEEK_CUR);
    return offset + (off_t)bytes > full_folder_room;
}

ssize_t write(int fd, const void* data, size_t bytes)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (real == NULL)
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (full_folder_refuses(fd, -1, bytes))
        return drive_fail(ENOSPC);
    return real(fd, data, bytes);
}

ssize_t pwrite64(int fd, const void* data, size_t bytes, off64_t offset)
{
    static ssize_t (*real)(int, const void*, size_t, off64_t);
    if (real == NULL)
        real = (ssize_t(*)(int, const void*, size_t, off64_t))dlsym(RTLD_NEXT, "pwrite64");
    if (full_folder_refuses(fd, (off_t)offset, bytes))
        return drive_fail(ENOSPC);
    return real(fd, data, bytes, offset);
}
