// The platform's drive backend on Windows. Drive letter X of a device path
// "\\.\X:" reads the disc image that the environment variable CDA_DRIVE_X
// names (a cue sheet, a cdrdao TOC or NRG image) through the image readers,
// as on Linux, or the drive it names ("E:"); without the variable, the drive
// X: itself through its device requests (cd_drive_win32.cpp).
#include "platform/cd_file.h"
#include "platform/cd_track_path.h"
#include "platform/linux/cd_disc_linux.h"
#include "platform/win32/cd_drive_win32.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// An opened drive letter: an image's disc object, or the drive's own handle.
struct source_drive {
    bool image = false;
    cd_drive_handle handle = nullptr;
};

const cd_drive_ops& source_image_ops()
{
    static const cd_drive_ops ops = cd_disc_drive_ops(nullptr);
    return ops;
}

const cd_drive_ops& source_ops(cd_drive_handle drive)
{
    return static_cast<source_drive*>(drive)->image ? source_image_ops() : *cd_win32_device_drive().ops;
}

cd_drive_handle source_handle(cd_drive_handle drive)
{
    return static_cast<source_drive*>(drive)->handle;
}

// Opens the image `path`; `what` says where the name came from
// (" (CDA_DRIVE_D)") and follows it in every reason.
cd_linux_disc* source_open_image(const std::string& path, const std::string& what, std::string* error)
{
    if (!cd_file_exists(path)) {
        *error = "no such file: " + path + what;
        return nullptr;
    }
    // Said apart from the readers' own reasons: they cannot tell a file
    // they may not read from one they do not understand.
    std::string why;
    const cd_file_handle file = cd_file_open(path, &why);
    if (file == cd_file_closed) {
        *error = "not readable: " + path + what + " (" + why + ")";
        return nullptr;
    }
    uint64_t size = 0;
    const bool regular = cd_file_regular_size(file, &size);
    cd_file_close(file);
    if (!regular) {
        *error = path + what + " is a folder, not a disc image";
        return nullptr;
    }
    std::unique_ptr<cd_linux_disc> disc(cd_image_disc_open(path.c_str(), "", error));
    if (disc == nullptr) {
        *error += what;
        return nullptr;
    }
    disc->set_source({true, path});
    return disc.release();
}

// Nothing may throw across the plug-in's callbacks: a reader that runs out
// of memory is a drive that does not open.
cd_drive_handle source_open(void*, const char* device_path, std::string* error)
{
    try {
        auto drive = std::make_unique<source_drive>();
        const char letter = cd_device_drive_letter(device_path);
        char variable[cd_drive_variable_size] = "";
        if (letter != 0)
            cd_drive_variable(letter, variable);
        const char* path = letter != 0 ? std::getenv(variable) : nullptr;
        // "E:" names another drive; anything else an image.
        char device[7] = "";
        if (path != nullptr && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\0') {
            cd_device_path(path, device);
            device_path = device;
            path = nullptr;
        }
        if (path != nullptr && *path != '\0') {
            std::string reason;
            drive->image = true;
            drive->handle = source_open_image(path, " (" + std::string(variable) + ")", &reason);
            if (drive->handle == nullptr && error != nullptr)
                *error = reason;
        } else {
            drive->handle = cd_win32_device_drive().ops->open(nullptr, device_path, error);
        }
        return drive->handle != nullptr ? drive.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool source_read_toc(void*, cd_drive_handle drive, cd_toc* toc)
{
    return source_ops(drive).read_toc(nullptr, source_handle(drive), toc);
}

bool source_read_raw(void*, cd_drive_handle drive, uint32_t sector, uint32_t count, void* buffer,
                     uint32_t* delivered)
{
    return source_ops(drive).read_raw(nullptr, source_handle(drive), sector, count, buffer, delivered);
}

void source_release(void*, cd_drive_handle drive)
{
    source_ops(drive).release(nullptr, source_handle(drive));
    delete static_cast<source_drive*>(drive);
}

std::vector<std::string> source_notes(void*, cd_drive_handle drive)
{
    const cd_drive_ops& ops = source_ops(drive);
    return ops.notes != nullptr ? ops.notes(nullptr, source_handle(drive)) : std::vector<std::string>();
}

int64_t source_missing_sector(void*, cd_drive_handle drive, uint32_t sector, uint32_t count)
{
    const cd_drive_ops& ops = source_ops(drive);
    return ops.missing_sector != nullptr ? ops.missing_sector(nullptr, source_handle(drive), sector, count) : -1;
}

cd_disc_text source_text(void*, cd_drive_handle drive)
{
    const cd_drive_ops& ops = source_ops(drive);
    return ops.text != nullptr ? ops.text(nullptr, source_handle(drive)) : cd_disc_text{};
}

int source_last_session(void*, cd_drive_handle drive)
{
    const cd_drive_ops& ops = source_ops(drive);
    return ops.last_session != nullptr ? ops.last_session(nullptr, source_handle(drive)) : 0;
}

bool source_read_q(void*, cd_drive_handle drive, uint32_t sector, int* track, int* index)
{
    const cd_drive_ops& ops = source_ops(drive);
    return ops.read_q != nullptr && ops.read_q(nullptr, source_handle(drive), sector, track, index);
}

cd_inquiry_status source_inquiry(void*, cd_drive_handle drive, cd_drive_inquiry* out)
{
    const cd_drive_ops& ops = source_ops(drive);
    return ops.inquiry != nullptr ? ops.inquiry(nullptr, source_handle(drive), out) : cd_inquiry_status::no_answer;
}

// A drive is named by its letter alone; an image by its path.
cd_drive_source source_source(void*, cd_drive_handle drive)
{
    const cd_drive_ops& ops = source_ops(drive);
    return ops.source != nullptr ? ops.source(nullptr, source_handle(drive)) : cd_drive_source{};
}

constexpr cd_drive_ops source_drive_ops = {
    .open = source_open,
    .read_toc = source_read_toc,
    .read_raw = source_read_raw,
    .release = source_release,
    .notes = source_notes,
    .missing_sector = source_missing_sector,
    .text = source_text,
    .last_session = source_last_session,
    .read_q = source_read_q,
    .inquiry = source_inquiry,
    .source = source_source,
};

}  // namespace

cd_drive cd_platform_drive()
{
    return {&source_drive_ops, nullptr};
}
