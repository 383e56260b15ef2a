// Drive backend over the Windows CD-ROM device requests: the drive is opened
// as "\\.\X:", the table of contents and raw CD-DA sectors are read with
// DeviceIoControl straight into the caller's storage.
#include "platform/win32/cd_drive_win32.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/win32/cd_disc_text_win32.h"
#include "platform/win32/windows_cdrom.h"

// The drive writes its CDROM_TOC straight into the reader's cd_toc.
static_assert(offsetof(cd_toc, last_session) == sizeof(CDROM_TOC) && sizeof(CDROM_TOC) == 804);
static_assert(offsetof(cd_toc, length) == offsetof(CDROM_TOC, Length));
static_assert(offsetof(cd_toc, first_track) == offsetof(CDROM_TOC, FirstTrack));
static_assert(offsetof(cd_toc, last_track) == offsetof(CDROM_TOC, LastTrack));
static_assert(offsetof(cd_toc, entries) == offsetof(CDROM_TOC, TrackData));
static_assert(sizeof(cd_toc_entry) == sizeof(TRACK_DATA));
static_assert(offsetof(cd_toc_entry, track_number) == offsetof(TRACK_DATA, TrackNumber));
static_assert(offsetof(cd_toc_entry, address) == offsetof(TRACK_DATA, Address));
static_assert(sizeof(RAW_READ_INFO) == 16);
static_assert(IOCTL_CDROM_READ_TOC == 0x24000 && IOCTL_CDROM_RAW_READ == 0x2403E);

namespace {

constexpr DWORD win32_offset_bytes_per_sector = 2048;  // DiskOffset counts 2048-byte sectors

// What the system says of a failed CreateFileA of `device_path`, taken
// right after it (GetLastError is the thread's last error).
std::string win32_open_failure(const char* device_path, DWORD error)
{
    const std::string device = device_path;
    // "\\.\D:" names drive D:.
    const std::string drive = device.size() > 4 ? device.substr(4) : device;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return "no drive " + drive;
    char text[256] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                        0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' ||
                               reason.back() == ' '))
        reason.pop_back();
    if (reason.empty())
        reason = "error " + std::to_string(error);
    return "drive " + drive + ": " + reason;
}

cd_drive_handle win32_open(void*, const char* device_path, std::string* error)
{
    HANDLE drive = CreateFileA(device_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (drive != INVALID_HANDLE_VALUE)
        return drive;
    if (error != nullptr)
        *error = win32_open_failure(device_path, GetLastError());
    return nullptr;
}

bool win32_read_toc(void*, cd_drive_handle drive, cd_toc* toc)
{
    DWORD bytes = 0;
    return DeviceIoControl(drive, IOCTL_CDROM_READ_TOC, nullptr, 0, toc, sizeof(CDROM_TOC), &bytes,
                           nullptr) != FALSE;
}

bool win32_read_raw(void*, cd_drive_handle drive, uint32_t sector, uint32_t count, void* buffer,
                    uint32_t* delivered)
{
    RAW_READ_INFO info{};
    // The byte offset is formed in 32 bits; its upper half stays 0.
    info.DiskOffset.QuadPart = static_cast<uint32_t>(sector * win32_offset_bytes_per_sector);
    info.SectorCount = count;
    info.TrackMode = CDDA;
    DWORD bytes = 0;
    if (!DeviceIoControl(drive, IOCTL_CDROM_RAW_READ, &info, sizeof info, buffer, count * cd_sector_bytes,
                         &bytes, nullptr))
        return false;
    *delivered = bytes;
    return true;
}

// The first track of the disc's last session, as the drive's session
// request gives it (that of its first session where it holds one).
int win32_last_session(void*, cd_drive_handle drive)
{
    CDROM_TOC_SESSION_DATA session{};
    DWORD bytes = 0;
    if (!DeviceIoControl(drive, IOCTL_CDROM_GET_LAST_SESSION, nullptr, 0, &session, sizeof session, &bytes,
                         nullptr) ||
        bytes < sizeof session)
        return 0;
    return session.TrackData[0].TrackNumber;
}

// The Q sub-channel at `sector`: the drive is sent there and asked for its
// current position, which counts only where it names that very sector.
bool win32_read_q(void*, cd_drive_handle drive, uint32_t sector, int* track, int* index)
{
    const cd_msf at = cd_sector_to_msf(static_cast<int32_t>(sector));
    CDROM_SEEK_AUDIO_MSF seek{at.minutes, at.seconds, at.frames};
    DWORD bytes = 0;
    if (!DeviceIoControl(drive, IOCTL_CDROM_SEEK_AUDIO_MSF, &seek, sizeof seek, nullptr, 0, &bytes, nullptr))
        return false;
    CDROM_SUB_Q_DATA_FORMAT format{IOCTL_CDROM_CURRENT_POSITION, 0};
    SUB_Q_CHANNEL_DATA q{};
    if (!DeviceIoControl(drive, IOCTL_CDROM_READ_Q_CHANNEL, &format, sizeof format, &q, sizeof q, &bytes, nullptr) ||
        bytes < sizeof(SUB_Q_CURRENT_POSITION))
        return false;
    const SUB_Q_CURRENT_POSITION& position = q.CurrentPosition;
    if (position.AbsoluteAddress[1] != at.minutes || position.AbsoluteAddress[2] != at.seconds ||
        position.AbsoluteAddress[3] != at.frames)
        return false;
    *track = position.TrackNumber;
    *index = position.IndexNumber;
    return true;
}

bool win32_request(void* drive, DWORD code, void* in, DWORD in_bytes, void* out, DWORD out_bytes, DWORD* returned)
{
    return DeviceIoControl(drive, code, in, in_bytes, out, out_bytes, returned, nullptr) != FALSE;
}

// The disc's catalog number, ISRCs and CD-Text, for the tracks of its table
// of contents (read once more for their numbers). CD-Text that cannot be
// read is left out.
cd_disc_text win32_text(void* env, cd_drive_handle drive)
{
    cd_toc toc{};
    if (!win32_read_toc(env, drive, &toc))
        return {};
    std::string problem;
    return cd_win32_disc_text(win32_request, drive, toc.first_track, toc.last_track, &problem);
}

// The warning of CD-Text that cannot be read, where the drive gives such.
std::vector<std::string> win32_notes(void* env, cd_drive_handle drive)
{
    cd_toc toc{};
    if (!win32_read_toc(env, drive, &toc))
        return {};
    std::string warning = cd_win32_text_warning(win32_request, drive, toc.first_track, toc.last_track);
    if (warning.empty())
        return {};
    return {std::move(warning)};
}

void win32_release(void*, cd_drive_handle drive)
{
    CloseHandle(drive);
}

// A NUL-ended field of the descriptor at `offset`, its padding blanks cut off.
std::string win32_descriptor_field(const uint8_t* descriptor, DWORD size, DWORD offset)
{
    std::string field;
    for (DWORD i = offset; offset != 0 && i < size && descriptor[i] != 0; ++i)
        field.push_back(static_cast<char>(descriptor[i]));
    while (!field.empty() && field.back() == ' ')
        field.pop_back();
    while (!field.empty() && field.front() == ' ')
        field.erase(field.begin());
    return field;
}

cd_inquiry_status win32_inquiry(void*, cd_drive_handle drive, cd_drive_inquiry* out)
{
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    alignas(STORAGE_DEVICE_DESCRIPTOR) uint8_t descriptor[1024] = {};
    DWORD bytes = 0;
    if (!DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor, sizeof descriptor,
                         &bytes, nullptr) ||
        bytes < sizeof(STORAGE_DEVICE_DESCRIPTOR))
        return cd_inquiry_status::no_answer;
    STORAGE_DEVICE_DESCRIPTOR header;
    std::memcpy(&header, descriptor, sizeof header);
    const DWORD size = std::min<DWORD>(bytes, sizeof descriptor);
    out->vendor = win32_descriptor_field(descriptor, size, header.VendorIdOffset);
    out->product = win32_descriptor_field(descriptor, size, header.ProductIdOffset);
    out->revision = win32_descriptor_field(descriptor, size, header.ProductRevisionOffset);
    if (out->vendor.empty() && out->product.empty())
        return cd_inquiry_status::no_answer;
    return cd_inquiry_status::answered;
}

constexpr cd_drive_ops win32_ops = {
    .open = win32_open,
    .read_toc = win32_read_toc,
    .read_raw = win32_read_raw,
    .release = win32_release,
    // A drive's one word: CD-Text it gives that cannot be read. No data of a
    // drive stops short of its table of contents.
    .notes = win32_notes,
    .missing_sector = nullptr,
    .text = win32_text,
    .last_session = win32_last_session,
    .read_q = win32_read_q,
    .inquiry = win32_inquiry,
    // A drive is named by its letter alone.
    .source = nullptr,
};

}  // namespace

cd_drive cd_win32_device_drive()
{
    return {&win32_ops, nullptr};
}
