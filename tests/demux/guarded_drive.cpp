#include "tests/demux/guarded_drive.h"

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
// Without the sanitizer header these only evaluate their arguments: the bookkeeping still runs,
// but nothing is poisoned.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

const cd_drive_ops guarded_drive::ops = {
    .open = op_open,
    .read_toc = op_read_toc,
    .read_raw = op_read_raw,
    .release = op_release,
    .notes = nullptr,
    .missing_sector = nullptr,
    .text = nullptr,
    .last_session = nullptr,
    .read_q = nullptr,
    .inquiry = nullptr,
    .source = nullptr,
};

void guarded_drive::unpoison()
{
    if (poisoned_ != nullptr)
        ASAN_UNPOISON_MEMORY_REGION(poisoned_, poisoned_size_);
    poisoned_ = nullptr;
    poisoned_size_ = 0;
}

cd_drive_handle guarded_drive::op_open(void* env, const char* device_path, std::string* error)
{
    const cd_drive inner = static_cast<guarded_drive*>(env)->disc_.drive();
    return inner.ops->open(inner.env, device_path, error);
}

bool guarded_drive::op_read_toc(void* env, cd_drive_handle drive, cd_toc* toc)
{
    const cd_drive inner = static_cast<guarded_drive*>(env)->disc_.drive();
    return inner.ops->read_toc(inner.env, drive, toc);
}

bool guarded_drive::op_read_raw(void* env, cd_drive_handle drive, uint32_t sector, uint32_t count,
                                void* buffer, uint32_t* delivered)
{
    auto* self = static_cast<guarded_drive*>(env);
    const cd_drive inner = self->disc_.drive();
    if (!inner.ops->read_raw(inner.env, drive, sector, count, buffer, delivered))
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t asked = size_t(count) * cd_sector_bytes;
    // Delivered counts bytes, not sectors: two sectors asked and cd_sector_bytes delivered poisons
    // the whole second sector.
    if (*delivered < asked) {
        // Only one region is remembered, so the former one must be released before its pointer is
        // overwritten, or it would stay poisoned.
        self->unpoison();
        self->poisoned_ = out + *delivered;
        self->poisoned_size_ = asked - *delivered;
        ASAN_POISON_MEMORY_REGION(self->poisoned_, self->poisoned_size_);
    }
    return true;
}

void guarded_drive::op_release(void* env, cd_drive_handle drive)
{
    const cd_drive inner = static_cast<guarded_drive*>(env)->disc_.drive();
    inner.ops->release(inner.env, drive);
}
