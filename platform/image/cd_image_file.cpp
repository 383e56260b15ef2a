#include "platform/image/cd_image_file.h"

#include "platform/cd_file.h"
#include "platform/cd_geometry.h"
#include "platform/cd_source_check.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t image_le32(const uint8_t* p)
{
    // Built byte by byte, so neither the host's byte order nor the pointer's alignment matters.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t image_le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Finds the "fmt " and "data" chunks of a RIFF WAVE file and checks that it
// holds what a CD holds.
std::string image_wave_data(cd_image_file& file, uint64_t file_size)
{
    uint8_t head[12];
    if (!cd_file_read_at(file.handle, 0, sizeof head, head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return file.name + " is not a RIFF WAVE file";
    bool have_format = false;
    uint64_t at = 12;
    while (at + 8 <= file_size) {
        uint8_t chunk[8];
        if (!cd_file_read_at(file.handle, at, sizeof chunk, chunk))
            break;
        const uint64_t size = image_le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < sizeof fmt || !cd_file_read_at(file.handle, at + 8, sizeof fmt, fmt))
                return file.name + ": damaged WAVE format chunk";
            const unsigned tag = image_le16(fmt), channels = image_le16(fmt + 2);
            const uint32_t rate = image_le32(fmt + 4);
            const unsigned bits = image_le16(fmt + 14);
            // 0xFFFE (extensible) with these figures is the same PCM.
            if ((tag != 1 && tag != 0xFFFE) || channels != 2 || rate != cd_sample_rate || bits != 16)
                return file.name + ": WAVE of " + std::to_string(bits) + "-bit " +
                       std::to_string(rate) + " Hz " + std::to_string(channels) +
                       "-channel " + (tag == 1 || tag == 0xFFFE ? "PCM" : "non-PCM") +
                       "; a CD image needs 16-bit 44100 Hz stereo PCM";
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format)
                return file.name + ": WAVE data before its format chunk";
            file.data_offset = at + 8;
            file.data_bytes = std::min(size, file_size - file.data_offset);
            return {};
        }
        at += 8 + size + (size & 1);
    }
    return file.name + ": WAVE file without a data chunk";
}

}  // namespace

std::string cd_image_file_open(const std::string& path, cd_image_file_format format,
                               cd_image_file* file)
{
    if (std::string refusal = cd_source_refusal(path.c_str()); !refusal.empty())
        return refusal;
    std::string why;
    file->handle = cd_file_open(path, &why);
    if (file->handle == cd_file_closed)
        return "cannot open " + file->name + ": " + why;
    uint64_t size = 0;
    if (!cd_file_regular_size(file->handle, &size))
        return file->name + " is not a regular file";
    file->swap_samples = format == cd_image_file_format::motorola;
    if (format == cd_image_file_format::wave) {
        uint8_t magic[4] = {};
        if (size >= sizeof magic && cd_file_read_at(file->handle, 0, sizeof magic, magic) &&
            std::memcmp(magic, "fLaC", 4) == 0) {
            std::string problem;
            file->flac = cd_image_flac::open(path, file->name, &problem);
            if (file->flac == nullptr)
                return problem;
            file->data_offset = 0;
            file->data_bytes = file->flac->data_bytes();
            return {};
        }
        return image_wave_data(*file, size);
    }
    file->data_offset = 0;
    file->data_bytes = size;
    return {};
}

void cd_image_file_close(cd_image_file* file)
{
    file->flac.reset();
    cd_file_close(file->handle);
    file->handle = cd_file_closed;
}

namespace {

constexpr uint32_t read_ahead_bytes = 256 * 1024;

// Reads `bytes` (all present in the file) at data offset `offset`: from the
// read-ahead block, refilled from `offset` on when it does not hold them;
// requests as large as the block itself go straight to the caller.
bool image_read_present(const cd_image_file& file, uint64_t offset, size_t bytes, uint8_t* out)
{
    cd_image_file::read_ahead& ahead = file.ahead;
    const bool held = offset >= ahead.start && offset - ahead.start + bytes <= ahead.size;
    if (!held) {
        if (bytes >= read_ahead_bytes)
            return cd_file_read_at(file.handle, file.data_offset + offset, bytes, out);
        if (!ahead.bytes)
            ahead.bytes.reset(new uint8_t[read_ahead_bytes]);
        const auto size = static_cast<uint32_t>(std::min<uint64_t>(read_ahead_bytes, file.data_bytes - offset));
        ahead.size = 0;
        if (!cd_file_read_at(file.handle, file.data_offset + offset, size, ahead.bytes.get()))
            return false;
        ahead.start = offset;
        ahead.size = size;
    }
    std::memcpy(out, ahead.bytes.get() + (offset - ahead.start), bytes);
    return true;
}

}  // namespace

bool cd_image_file_read(const cd_image_file& file, uint64_t offset, uint32_t bytes, uint8_t* out)
{
    const uint64_t padded = (file.data_bytes + cd_sector_bytes - 1) / cd_sector_bytes * cd_sector_bytes;
    if (offset > padded || bytes > padded - offset)
        return false;
    const uint64_t present = offset < file.data_bytes ? std::min<uint64_t>(bytes, file.data_bytes - offset) : 0;
    // Bytes the file held when it was opened and holds no more fail the read.
    if (present > 0 && file.flac != nullptr) {
        if (!file.flac->read(offset, uint32_t(present), out))
            return false;
    } else if (present > 0 && !image_read_present(file, offset, size_t(present), out)) {
        return false;
    }
    std::memset(out + present, 0, size_t(bytes - present));
    if (file.swap_samples) {
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
            std::swap(out[i], out[i + 1]);
    }
    return true;
}

