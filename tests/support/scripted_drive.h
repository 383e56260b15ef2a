// A CD drive whose disc, answers and faults a test scripts, and which checks
// how it is used: every request must come with a handle that is open, no
// read may ask for more sectors than the caller said its buffer holds, and a
// handle is released once. A broken rule is added to `misuses`, and passed
// to `on_misuse` when one is set (the fuzz targets stop there).
//
// Sector s holds, unless the test gives it content, the mark of disc sector
// s (tests/support/sector_content.h), so a test can tell which sectors a
// read delivered.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/cd_drive.h"
#include "tests/support/sector_content.h"

// One read request as the drive saw and answered it.
struct scripted_read {
    uint32_t sector = 0;
    uint32_t count = 0;
    bool refused = false;
    uint32_t reported = 0;  // bytes the drive said it delivered
};

class scripted_drive {
public:
    scripted_drive() = default;
    // A disc whose tracks (lengths in sectors) lie one after the other from
    // `first_sector`; `first_track` is the number of the first one.
    explicit scripted_drive(const std::vector<int32_t>& track_sectors, int first_track = 1,
                            int32_t first_sector = 0);
    scripted_drive(const scripted_drive&) = delete;
    scripted_drive& operator=(const scripted_drive&) = delete;

    cd_drive drive() { return {&ops, this}; }

    // The disc.
    cd_toc toc{};
    int last_session_track = 0;  // first track of the last session; 0: the drive does not say
    std::string accepted_device = "\\\\.\\D:";  // the one device path that opens; empty opens any
    std::vector<uint8_t> stream;                 // the disc's bytes from sector 0, repeated; empty: marks
    // Bytes that replace the disc's own from sector `sector` on.
    void put_bytes(uint32_t sector, const std::vector<uint8_t>& bytes);

    // Faults.
    bool fail_open = false;
    bool fail_toc = false;
    std::vector<uint32_t> refused_sectors;   // a read that covers one of these is refused
    std::map<uint32_t, int> refusals;        // sector -> how many reads covering it are refused, then none
    uint32_t fail_from_sector = UINT32_MAX;  // the drive is gone for reads reaching this sector
    bool gone = false;                       // set once a read reached fail_from_sector
    int64_t reported_delta = 0;              // added to the bytes each read reports
    std::vector<uint8_t> tail_fill;          // written, repeated, behind the bytes a short read reports
    bool scribble_on_refusal = false;        // a refused read still writes sector content

    // Rules of use.
    uint32_t max_count = UINT32_MAX;  // the sectors the caller's buffer holds, set before a read
    void (*on_misuse)(const char* rule) = nullptr;
    std::vector<std::string> misuses;

    // What happened.
    int opens = 0;
    int releases = 0;
    int toc_requests = 0;
    int read_requests = 0;
    std::vector<std::pair<uint32_t, uint32_t>> reads;  // (sector, count) of each read request
    scripted_read last;                                // the last read request
    int open_handles() const;

    // The bytes of sector `sector` as the drive would deliver them.
    void sector_bytes(uint32_t sector, uint8_t* out) const;

private:
    static const cd_drive_ops ops;
    static cd_drive_handle op_open(void* env, const char* device_path, std::string* error);
    static bool op_read_toc(void* env, cd_drive_handle drive, cd_toc* toc);
    static bool op_read_raw(void* env, cd_drive_handle drive, uint32_t sector, uint32_t count,
                            void* buffer, uint32_t* delivered);
    static void op_release(void* env, cd_drive_handle drive);
    static int op_last_session(void* env, cd_drive_handle drive);

    // Records a broken rule; false, so a check reads `ok || misused(...)`.
    bool misused(const char* rule);
    bool is_open(cd_drive_handle drive) const;
    bool refuses(uint32_t sector, uint32_t count);

    std::map<uint32_t, std::vector<uint8_t>> content_;  // sector -> 2352 bytes
    std::vector<intptr_t> handles_;                      // open handles
    intptr_t next_handle_ = 0x1000;
    mutable std::mutex mutex_;
};

// Sets entry `index` of a table of contents to the sector's address; sectors
// the address bytes cannot hold are cut to 0:00:00 and 255:59:74.
void scripted_set_entry(cd_toc& toc, int index, uint8_t track, int64_t sector);
