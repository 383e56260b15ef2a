// A CD drive whose disc, answers and faults a test scripts.
//
// Sector s holds, unless the test gives it content, the mark of disc sector
// s (tests/support/sector_content.h), so a test can tell which sectors a
// read delivered.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cd_drive.h"
#include "tests/support/sector_content.h"

struct scripted_track {
    int32_t first_sector;
    int32_t sectors;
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
    std::string accepted_device = "\\\\.\\D:";  // the only device path that opens
    // Bytes that replace the generated content from `at` on (sector * 2352).
    void put_bytes(uint32_t sector, const std::vector<uint8_t>& bytes);

    // Faults.
    bool fail_open = false;
    bool fail_toc = false;
    std::vector<uint32_t> refused_sectors;   // a read that covers one of these is refused
    uint32_t fail_from_sector = UINT32_MAX;  // the drive is gone for reads reaching this sector
    bool gone = false;                       // set once a read reached fail_from_sector
    int64_t short_by_bytes = 0;              // each read reports this many bytes fewer
    int64_t report_extra_bytes = 0;          // each read reports this many bytes more than asked

    // What happened.
    int opens = 0;
    int releases = 0;
    int toc_requests = 0;
    int read_requests = 0;
    std::vector<std::pair<uint32_t, uint32_t>> reads;  // (sector, count) of each read request
    bool released_unknown_handle = false;

    // The bytes of sector `sector` as the drive would deliver them.
    void sector_bytes(uint32_t sector, uint8_t* out) const;

private:
    static const cd_drive_ops ops;
    static cd_drive_handle op_open(void* env, const char* device_path);
    static bool op_read_toc(void* env, cd_drive_handle drive, cd_toc* toc);
    static bool op_read_raw(void* env, cd_drive_handle drive, uint32_t sector, uint32_t count,
                            void* buffer, uint32_t* delivered);
    static void op_release(void* env, cd_drive_handle drive);

    std::map<uint32_t, std::vector<uint8_t>> content_;  // sector -> 2352 bytes
    std::vector<int> handles_;                           // open handle ids
    int next_handle_ = 1;
    mutable std::mutex mutex_;
};

// Sets entry `index` of a table of contents to the sector's address.
void scripted_set_entry(cd_toc& toc, int index, uint8_t track, int32_t sector);
