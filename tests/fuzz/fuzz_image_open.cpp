// Disc images whose cue sheet, TOC file or NRG image is fuzzed, opened
// through the platform drive as a drive letter's source, with the table of
// contents and reads at its edges.
//
// The first input byte picks the kind; the rest is the file. Beside it lie
// the data files the seeds name (disc.bin, disc.wav, disc.raw, and tail.bin,
// which ends inside a sector). Checked:
// nothing crashes or hangs; a read delivers exactly its sectors or nothing
// and never writes behind them; a read past the lead-out is refused.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cd_drive.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr uint8_t guard = 0x5A;
constexpr uint32_t data_sectors = 12;

void write_file(const char* name, const void* data, size_t size)
{
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, data, size) == ssize_t(size));
    ::close(fd);
}

// A scratch folder with the data files the seeds name; returns its
// descriptor. The image files are written in it, and it is the current
// folder while the drive opens, so a reader that looked there instead of
// the image's folder would find them too.
int prepare_folder()
{
    static int folder = -1;
    if (folder >= 0)
        return folder;
    char dir[] = "/tmp/cda_fuzz_image_XXXXXX";
    FUZZ_CHECK(::mkdtemp(dir) != nullptr);
    const int outside = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(::chdir(dir) == 0);
    folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(folder >= 0 && outside >= 0);
    std::vector<uint8_t> sectors(data_sectors * cd_sector_bytes);
    for (size_t i = 0; i < sectors.size(); ++i)
        sectors[i] = static_cast<uint8_t>(i * 7 + i / 2352);
    write_file("disc.bin", sectors.data(), sectors.size());
    write_file("disc.raw", sectors.data(), sectors.size());
    write_file("tail.bin", sectors.data(), 5 * cd_sector_bytes + 1000);
    const uint32_t bytes = uint32_t(sectors.size());
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                                'd', 'a', 't', 'a', 0, 0, 0, 0};
    std::memcpy(wav.data() + 40, &bytes, 4);
    wav.insert(wav.end(), sectors.begin(), sectors.end());
    write_file("disc.wav", wav.data(), wav.size());
    FUZZ_CHECK(::fchdir(outside) == 0);
    ::close(outside);
    return folder;
}

void check_read(const cd_drive& drive, cd_drive_handle h, uint32_t sector, uint32_t count, bool may_succeed)
{
    std::vector<uint8_t> buffer((count + 1) * cd_sector_bytes, guard);
    uint32_t delivered = 12345;
    const bool ok = drive.ops->read_raw(drive.env, h, sector, count, buffer.data(), &delivered);
    if (ok) {
        FUZZ_CHECK(may_succeed);
        FUZZ_CHECK(delivered == count * cd_sector_bytes);
    }
    for (size_t i = size_t(count) * cd_sector_bytes; i < buffer.size(); ++i)
        FUZZ_CHECK(buffer[i] == guard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int folder = prepare_folder();
    const int outside = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(outside >= 0 && ::fchdir(folder) == 0);
    fuzz_input in(data, size);
    static const char* const names[] = {"image.cue", "image.toc", "image.nrg"};
    const char* name = names[in.u8() % 3];
    const size_t skip = size - in.remaining();
    write_file(name, data + skip, size - skip);
    ::setenv("CDA_DRIVE_F", name, 1);

    const cd_drive drive = cd_platform_drive();
    cd_drive_handle h = drive.ops->open(drive.env, "\\\\.\\F:", nullptr);
    FUZZ_CHECK(::fchdir(outside) == 0);
    ::close(outside);
    if (h == nullptr)
        return 0;
    cd_toc toc{};
    if (drive.ops->read_toc(drive.env, h, &toc)) {
        const int tracks = toc.last_track - toc.first_track + 1;
        FUZZ_CHECK(tracks >= 1 && tracks <= 99);
        const cd_toc_entry& end = toc.entries[tracks];
        FUZZ_CHECK(end.track_number == 0xAA);
        const int32_t lead_out = cd_msf_to_sector(end.address[1], end.address[2], end.address[3]);
        for (int i = 0; i < tracks; ++i) {
            const cd_toc_entry& e = toc.entries[i];
            const int32_t start = cd_msf_to_sector(e.address[1], e.address[2], e.address[3]);
            if (start >= 0)
                check_read(drive, h, uint32_t(start), 4, true);
        }
        if (lead_out >= 0) {
            check_read(drive, h, uint32_t(lead_out), 1, false);
            if (lead_out >= 4)
                check_read(drive, h, uint32_t(lead_out - 4), 4, true);
            if (lead_out >= 2)
                check_read(drive, h, uint32_t(lead_out - 2), 4, false);
        }
    }
    check_read(drive, h, 0xFFFFFF00u, 8, false);
    drive.ops->release(drive.env, h);
    return 0;
}
