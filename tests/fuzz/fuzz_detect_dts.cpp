// The DTS detection over fuzzed first sectors of a track, of a fuzzed length,
// delivered in full or short by a fuzzed byte count.
//
// The detection runs twice on the same disc: once with the drive leaving the
// undelivered rest of the buffer as the disc's bytes, once with a DTS header
// written there. Only delivered bytes may decide, so the answers must agree.
// Each run reads once, at most eight sectors, and leaves no handle open.
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <dca.h>
}

#include "cdrom/cd_track_reader.h"
#include "demux/cda_detect_dts.h"
#include "tests/fuzz/dts_poison.h"
#include "tests/fuzz/fuzz_drive.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr uint32_t scan_bytes = 8 * cd_sector_bytes;
constexpr uint32_t disc_sectors = 16;

bool detect(const std::vector<uint8_t>& disc, uint32_t track_sectors, int64_t reported_delta,
            bool poison)
{
    fuzz_drive d;
    d.toc.first_track = 1;
    d.toc.last_track = 1;
    scripted_set_entry(d.toc, 0, 1, 0);
    scripted_set_entry(d.toc, 1, 0xAA, track_sectors);
    d.stream = disc;
    d.reported_delta = reported_delta;
    if (poison)
        d.tail_fill.assign(fuzz_dts_header, fuzz_dts_header + sizeof fuzz_dts_header);
    d.max_count = 8;

    auto reader = std::make_unique<cd_track_reader>(d.drive());
    FUZZ_CHECK(reader->open_track("D:\\Track01.cda") == cd_toc_status::ok);
    const bool found = cda_detect_dts(*reader);
    FUZZ_CHECK(d.read_requests <= 1);
    reader.reset();
    FUZZ_CHECK(d.open_handles() == 0);
    return found;
}

bool header_is_accepted()
{
    alignas(4) uint8_t window[16] = {};
    std::memcpy(window, fuzz_dts_header, sizeof fuzz_dts_header);
    dca_state_t* state = dca_init(0);
    FUZZ_CHECK(state != nullptr);
    int flags = 0, rate = 0, bit_rate = 0, length = 0;
    const bool ok = dca_syncinfo(state, window, &flags, &rate, &bit_rate, &length) != 0;
    dca_free(state);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool poison_works = header_is_accepted();
    FUZZ_CHECK(poison_works);

    fuzz_input in(data, size);
    const uint32_t track_sectors = 1 + in.u8() % disc_sectors;
    // Bytes short of a full read; 0 for most inputs.
    const uint16_t short_form = in.u16();
    const int64_t delta = short_form & 0x8000 ? -int64_t(short_form % (scan_bytes + 1)) : 0;

    std::vector<uint8_t> disc = in.bytes(scan_bytes);
    disc.resize(disc_sectors * cd_sector_bytes);

    const bool plain = detect(disc, track_sectors, delta, false);
    const bool poisoned = detect(disc, track_sectors, delta, true);
    FUZZ_CHECK(plain == poisoned);
    return 0;
}
