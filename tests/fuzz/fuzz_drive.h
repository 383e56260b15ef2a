// A CD drive whose disc and faults come from fuzzer input, and which checks
// how the track reader treats it: every request must come with a handle that
// is open, no read may ask for more sectors than the caller's buffer holds,
// and a handle is released once. A broken rule aborts the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cd_drive.h"
#include "tests/fuzz/fuzz_input.h"

struct fuzz_drive_request {
    uint32_t sector = 0;
    uint32_t count = 0;
    bool refused = false;
    uint32_t reported = 0;  // bytes the drive said it delivered
};

class fuzz_drive {
public:
    cd_drive drive() { return {&ops, this}; }

    // The disc and its faults.
    cd_toc toc{};
    std::string device = "\\\\.\\D:";     // the one device path that opens; empty opens any
    bool fail_open = false;
    bool fail_toc = false;
    std::vector<uint8_t> content;          // the disc's bytes, repeated; empty: a mark per sector
    std::vector<uint8_t> tail_fill;        // written behind the bytes reported, when short
    std::vector<uint32_t> refused;         // a read covering one of these sectors is refused
    uint32_t gone_from = UINT32_MAX;       // reads reaching this sector fail, and all after
    int64_t reported_delta = 0;            // added to the bytes each read reports
    bool gone = false;

    // Set by the caller before each read: the sectors the buffer holds.
    uint32_t max_count = UINT32_MAX;

    // What happened.
    int opens = 0;
    int releases = 0;
    int requests = 0;
    fuzz_drive_request last;

    int open_handles() const { return static_cast<int>(live_.size()); }

    // Reads the disc, faults included, from the input.
    void script(fuzz_input& in);

    // Sector `sector` as the drive delivers it.
    void sector_bytes(uint32_t sector, uint8_t* out) const;

private:
    static const cd_drive_ops ops;
    static cd_drive_handle op_open(void* env, const char* device_path);
    static bool op_read_toc(void* env, cd_drive_handle drive, cd_toc* toc);
    static bool op_read_raw(void* env, cd_drive_handle drive, uint32_t sector, uint32_t count,
                            void* buffer, uint32_t* delivered);
    static void op_release(void* env, cd_drive_handle drive);

    bool is_live(cd_drive_handle handle) const;

    std::vector<uintptr_t> live_;
    uintptr_t next_handle_ = 0x1000;
};

// Entry `index` of `toc` starts at logical sector `sector`; sectors the
// address bytes cannot hold are cut to 255 minutes.
void fuzz_set_entry(cd_toc& toc, int index, uint8_t track, int64_t sector);
