// Byte streams: url_fseek and reads over a file or a platform track file.
#include "framework/format/byte_io.h"
#include "framework/format/track_file_tables.h"

#include <cstdio>
#include <new>

#include "platform/cd_drive.h"
#include "platform/cd_source_check.h"

int byte_io_open(const char* path, ByteIOContext** out)
{
    *out = nullptr;
    if (path == nullptr)
        return AVERROR_EINVAL;
    // Opening a FIFO waits for a writer; a socket or a terminal is no file.
    if (!cd_source_refusal(path).empty())
        return AVERROR_EIO;
    ByteIOContext* s = new (std::nothrow) ByteIOContext;
    if (s == nullptr)
        return AVERROR_ENOMEM;
    s->file.open(path, std::ios::in | std::ios::binary);
    if (!s->file.is_open()) {
        // A table of contents the converter handed over spares a reading
        // of the drive per file.
        bool found = false;
        // A true return settles the matter, with found as its answer even when that is false; only
        // a false return goes on to read the drive.
        if (!track_file_from_handed_table(path, s->memory, &found))
            found = cd_track_file_for_path(path, cd_platform_drive(), s->memory);
        if (!found) {
            delete s;
            return AVERROR_EIO;
        }
        s->in_memory = true;
        s->memory_size = cd_track_file_size;
    }
    *out = s;
    return 0;
}

void byte_io_close(ByteIOContext* s)
{
    delete s;
}

// Returns the new absolute position or a negative error. A refused seek in memory leaves the
// position as it was.
int64_t url_fseek(ByteIOContext* s, int64_t offset, int whence)
{
    if (s == nullptr)
        return AVERROR_EINVAL;
    if (s->in_memory) {
        int64_t base = 0;
        switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = s->position; break;
        case SEEK_END: base = s->memory_size; break;
        default: return AVERROR_EINVAL;
        }
        // base is never negative, so only a positive offset can overflow. From position 10,
        // SEEK_CUR with -11 gives -1 and is refused; a target past the end is accepted, and reads
        // there return 0 bytes.
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
            return AVERROR_EINVAL;
        s->position = base + offset;
        return s->position;
    }
    std::ios::seekdir dir = std::ios::beg;
    switch (whence) {
    case SEEK_SET: dir = std::ios::beg; break;
    case SEEK_CUR: dir = std::ios::cur; break;
    case SEEK_END: dir = std::ios::end; break;
    default: return AVERROR_EINVAL;
    }
    // seekg does nothing on a stream whose fail bit is set, so old state goes first.
    s->file.clear();
    if (whence == SEEK_SET && offset < 0)
        return AVERROR_EINVAL;
    s->file.seekg(static_cast<std::streamoff>(offset), dir);
    const std::streamoff position = s->file.tellg();
    if (!s->file || position < 0) {
        s->file.clear();
        return AVERROR_EINVAL;
    }
    return static_cast<int64_t>(position);
}

int get_buffer(ByteIOContext* s, unsigned char* buf, int size)
{
    if (s == nullptr || buf == nullptr || size < 0)
        return AVERROR_EINVAL;
    if (s->in_memory) {
        // A seek may have left the position past the end; left is then 0, not negative. With 10
        // bytes left and size 64, n is 10.
        const int64_t left = s->position < s->memory_size ? s->memory_size - s->position : 0;
        const int n = static_cast<int>(left < size ? left : size);
        for (int i = 0; i < n; ++i)
            buf[i] = s->memory[s->position + i];
        s->position += n;
        return n;
    }
    s->file.clear();
    s->file.read(reinterpret_cast<char*>(buf), size);
    const std::streamsize n = s->file.gcount();
    // Reaching the end sets the eof and fail bits, which is an ordinary short read here: the count
    // is returned, 0 at the very end. Only the bad bit counts as an error.
    if (s->file.bad())
        return AVERROR_EIO;
    s->file.clear();
    return static_cast<int>(n);
}
