// The track reader against a drive whose disc, answers and faults are fuzzed,
// driven by a fuzzed mix of reads of any size and moves of the position.
//
// Checked on every step: the status open_track gives, the sector range from
// the table of contents, that a read asks for exactly the sectors left up to
// the last one and never more than the buffer's whole sectors, that nothing
// behind those sectors is written, the position after each read, that the
// handle is released exactly once (at the end rule or in the destructor) and
// that no request reaches the drive after the release.
#include <cstring>
#include <memory>
#include <string>

#include "cdrom/cd_track_reader.h"
#include "platform/cd_track_path.h"
#include "tests/fuzz/fuzz_drive.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr uint8_t guard = 0xA5;
constexpr uint32_t max_read_sectors = 16;

std::string fuzz_path(fuzz_input& in)
{
    const uint8_t form = in.u8();
    if (form & 1) {
        // A track file of drive D with two fuzzed characters before ".cda".
        std::string path = "D:\\Track";
        for (int i = 0; i < 2; ++i) {
            const char c = static_cast<char>(in.u8());
            path += c != '\0' ? c : '0';  // never a terminator
        }
        return path + (form & 2 ? ".cda" : "");
    }
    std::string path;
    for (int n = in.u8() % 24; n > 0; --n) {
        const char c = static_cast<char>(in.u8());
        if (c == '\0')
            break;
        path += c;
    }
    return path;
}

int32_t entry_sector(const cd_toc_entry& e)
{
    return cd_msf_to_sector(e.address[1], e.address[2], e.address[3]);
}

cd_toc_status expected_status(const fuzz_drive& d, const std::string& path)
{
    char device[7];
    cd_device_path(path.c_str(), device);
    if (d.fail_open || (!d.accepted_device.empty() && d.accepted_device != device))
        return cd_toc_status::no_drive;
    const int first = d.toc.first_track;
    const int last = d.toc.last_track;
    if (d.fail_toc)
        return cd_toc_status::unreadable_toc;
    if (first < 1 || last > 99 || first > last)
        return cd_toc_status::no_tracks;
    const int32_t n = cd_track_number(path.c_str());
    if (n == 0)
        return cd_toc_status::no_track;
    if (n < first || n > last)
        return cd_toc_status::not_on_disc;
    // A data track is no audio; an audio track lies within the program
    // area, before the lead-out, and has sectors.
    const cd_toc_entry* start = &d.toc.entries[n - first];
    if (start[0].control_adr & 0x04)
        return cd_toc_status::data_track;
    if (entry_sector(start[0]) < 0)
        return cd_toc_status::before_program_area;
    const int32_t lead_out = entry_sector(d.toc.entries[last - first + 1]);
    if (entry_sector(start[0]) >= lead_out || entry_sector(start[1]) > lead_out)
        return cd_toc_status::past_lead_out;
    if (entry_sector(start[1]) <= entry_sector(start[0]))
        return cd_toc_status::no_sectors;
    return cd_toc_status::ok;
}

uint32_t fuzz_size(fuzz_input& in)
{
    const uint8_t form = in.u8();
    const uint32_t sectors = form % (max_read_sectors + 1);
    switch (form >> 6) {
    case 0: return sectors * cd_sector_bytes;                 // whole sectors
    case 1: return sectors * cd_sector_bytes + in.u16() % cd_sector_bytes;
    case 2: return in.u16() % cd_sector_bytes;                 // less than one
    default: return 4 * cd_sector_bytes;                       // a packet
    }
}

uint32_t fuzz_position(fuzz_input& in, const cd_track_reader& r)
{
    const auto first = static_cast<uint32_t>(r.first_sector);
    const auto last = static_cast<uint32_t>(r.last_sector);
    const uint8_t form = in.u8();
    const auto delta = static_cast<uint32_t>(static_cast<int16_t>(in.u16()));
    switch (form % 5) {
    case 0: return in.u32();                  // anywhere, wrapped positions included
    case 1: return first + delta;
    case 2: return last - (delta & 0x3FF);    // near the end
    case 3: return last + 1 + (delta & 0xF);  // just past it
    default: return first;
    }
}

void check_read(cd_track_reader& reader, fuzz_drive& d, uint32_t size)
{
    const cd_toc_status status = reader.status();
    const uint32_t pos = reader.next_sector;
    const auto last = static_cast<uint32_t>(reader.last_sector);
    const bool held = reader.drive_handle != nullptr;
    const int requests = d.read_requests;
    const int releases = d.releases;
    const uint32_t whole = size / cd_sector_bytes;

    auto buffer = std::make_unique<uint8_t[]>(size + 64);
    std::memset(buffer.get(), guard, size + 64);
    d.max_count = whole;
    const uint32_t got = reader.read_sectors(buffer.get(), size);
    d.max_count = UINT32_MAX;

    for (size_t i = size_t(whole) * cd_sector_bytes; i < size + 64; ++i)
        FUZZ_CHECK(buffer[i] == guard);

    if (status != cd_toc_status::ok || pos > last) {
        // Nothing to serve: the handle goes, the position stays.
        FUZZ_CHECK(got == 0);
        FUZZ_CHECK(d.read_requests == requests);
        FUZZ_CHECK(reader.drive_handle == nullptr);
        FUZZ_CHECK(d.releases == releases + (held ? 1 : 0));
        FUZZ_CHECK(reader.next_sector == pos);
        return;
    }
    FUZZ_CHECK(d.releases == releases);
    if (!held) {
        FUZZ_CHECK(got == cd_track_reader::read_failed);
        FUZZ_CHECK(d.read_requests == requests);
        FUZZ_CHECK(reader.next_sector == pos);
        return;
    }
    // Every sector up to the last one is delivered; the last read is short.
    const uint64_t left = uint64_t(last) - pos + 1;
    const uint32_t count = static_cast<uint32_t>(left < whole ? left : whole);
    FUZZ_CHECK(d.read_requests == requests + 1);
    FUZZ_CHECK(d.last.sector == pos && d.last.count == count);
    if (d.last.refused) {
        FUZZ_CHECK(got == cd_track_reader::read_failed);
        FUZZ_CHECK(reader.next_sector == pos);
        return;
    }
    const uint32_t asked = count * cd_sector_bytes;
    FUZZ_CHECK(got == (d.last.reported < asked ? d.last.reported : asked));
    FUZZ_CHECK(reader.next_sector == pos + count);
    if (count > 0) {
        uint8_t expect[cd_sector_bytes];
        d.sector_bytes(pos, expect);
        FUZZ_CHECK(std::memcmp(buffer.get(), expect, cd_sector_bytes) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_input in(data, size);
    const std::string path = fuzz_path(in);
    fuzz_drive d;
    d.script(in);

    std::unique_ptr<cd_track_reader> reader(new cd_track_reader(d.drive()));
    const cd_toc_status status = reader->open_track(path.c_str());
    FUZZ_CHECK(status == expected_status(d, path));
    FUZZ_CHECK(reader->status() == status);
    FUZZ_CHECK(d.opens <= 1);
    if (status == cd_toc_status::ok) {
        const int index = reader->track_number - d.toc.first_track;
        FUZZ_CHECK(reader->first_sector == entry_sector(d.toc.entries[index]));
        FUZZ_CHECK(reader->last_sector == entry_sector(d.toc.entries[index + 1]) - 1);
        FUZZ_CHECK(reader->next_sector == static_cast<uint32_t>(reader->first_sector));
        const int64_t sectors = int64_t(reader->last_sector) - reader->first_sector + 1;
        FUZZ_CHECK(reader->duration_seconds() == sectors * 2352 / 176400);
    }

    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.u8() % 3) {
        case 0:
        case 1: check_read(*reader, d, fuzz_size(in)); break;
        default: reader->next_sector = fuzz_position(in, *reader); break;
        }
    }

    const bool held = reader->drive_handle != nullptr;
    const int releases = d.releases;
    reader.reset();
    FUZZ_CHECK(d.releases == releases + (held ? 1 : 0));
    FUZZ_CHECK(d.open_handles() == 0);
    FUZZ_CHECK(d.releases == d.opens);
    return 0;
}
