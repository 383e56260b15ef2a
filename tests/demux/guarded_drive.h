// A scripted drive behind a guard that makes misuse of a read's buffer
// visible: the bytes a read wrote but did not report as delivered are
// poisoned for AddressSanitizer until unpoison().
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cd_drive.h"
#include "tests/support/scripted_drive.h"

class guarded_drive {
public:
    explicit guarded_drive(scripted_drive& disc) : disc_(disc) {}
    guarded_drive(const guarded_drive&) = delete;
    guarded_drive& operator=(const guarded_drive&) = delete;
    ~guarded_drive() { unpoison(); }

    cd_drive drive() { return {&ops, this}; }

    // Makes the bytes poisoned by the last read addressable again; call it
    // as soon as the code that read into the buffer has returned.
    void unpoison();

private:
    static const cd_drive_ops ops;
    static cd_drive_handle op_open(void* env, const char* device_path, std::string* error);
    static bool op_read_toc(void* env, cd_drive_handle drive, cd_toc* toc);
    static bool op_read_raw(void* env, cd_drive_handle drive, uint32_t sector, uint32_t count,
                            void* buffer, uint32_t* delivered);
    static void op_release(void* env, cd_drive_handle drive);

    scripted_drive& disc_;
    uint8_t* poisoned_ = nullptr;
    size_t poisoned_size_ = 0;
};
