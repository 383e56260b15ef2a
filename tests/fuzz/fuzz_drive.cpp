/*
 * Turns fuzzer bytes into a disc layout and a set of drive faults, and aborts the run when the
 * drive is used against its rules.
 */
#include "tests/fuzz/fuzz_drive.h"

#include <cstdio>
#include <cstdlib>

namespace {

void stop_on_misuse(const char* rule)
{
    std::fprintf(stderr, "drive used against its rules: %s\n", rule);
    std::abort();
}

}  // namespace

fuzz_drive::fuzz_drive()
{
    on_misuse = stop_on_misuse;
}

// The seed writer's disc function emits bytes in this same order, so adding or moving a read here
// shifts the meaning of the seed bytes after it.
void fuzz_drive::script(fuzz_input& in)
{
    const uint8_t shape = in.u8();
    fail_open = (shape & 0x01) != 0 && (shape & 0x02) != 0;  // rare: both bits
    fail_toc = (shape & 0x04) != 0 && (shape & 0x08) != 0;
    if (shape & 0x10)
        accepted_device.clear();

    toc.first_track = in.u8();
    toc.last_track = in.u8();
    if (shape & 0x20) {
        // Raw entries: any minutes, seconds (even past 59) and frames.
        const int n = in.u8() % (cd_toc_max_entries + 1);
        for (int i = 0; i < n; ++i)
            for (int b = 1; b < 4; ++b)
                toc.entries[i].address[b] = in.u8();
    } else {
        // Tracks one after the other, of fuzzed lengths, then the lead-out.
        const int tracks = in.u8() % cd_toc_max_entries;
        int64_t sector = in.u16() - cd_lead_in_sectors;
        for (int i = 0; i < tracks; ++i) {
            scripted_set_entry(toc, i, static_cast<uint8_t>(toc.first_track + i), sector);
            // A zero length is possible and gives two entries the same start sector.
            sector += in.flag() ? in.u16() : in.u8();
        }
        // The modulo above keeps tracks below the table's size, so the lead-out still has a slot.
        scripted_set_entry(toc, tracks, 0xAA, sector);
    }

    if (shape & 0x40) {
        const int n = in.u8() % 4;
        for (int i = 0; i < n; ++i)
            refused_sectors.push_back(in.u32() % 400000);
        if (in.flag())
            fail_from_sector = in.u32() % 400000;
    }
    // The cast keeps the sign: 0xFF9C becomes -100.
    if (shape & 0x80)
        reported_delta = static_cast<int16_t>(in.u16());
}
