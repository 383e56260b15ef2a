#include "cdaconv/disc/rip_log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cdaconv/disc/disc_listing.h"
#include "cdaconv/os/os.h"
#include "cdaconv/output/output.h"
#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"

rip_log::rip_log(const std::string& folder, bool overwrite)
    : path_(cli_path_text(cli_path(folder) / "rip.log")), overwrite_(overwrite)
{
}

std::string rip_log::check() const
{
    std::error_code ec;
    if (!overwrite_ && std::filesystem::exists(cli_path(path_), ec))
        return "output exists (use -y to overwrite it)";
    return {};
}

void rip_log::disc(const std::string& drive, const std::string& source, const disc_layout* disc,
                   const std::string& why)
{
    char date[40] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* utc = std::gmtime(&now); utc != nullptr)
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", utc);
    head_ = "cdaconv " CDACONV_VERSION " rip log\n";
    head_ += std::string("Date:  ") + date + "\n";
    head_ += "Drive: " + drive + (source.empty() ? "" : " (" + source + ")") + "\n";
    if (disc == nullptr) {
        head_ += "Disc:  table of contents not read: " + why + "\n";
        warning("no table of contents: no AccurateRip sums, no disc ids");
        return;
    }
    head_ += "Disc:  " + std::to_string(disc->tracks.size()) + " track" + (disc->tracks.size() == 1 ? "" : "s") +
             "\n\nTable of contents\n" + disc_table_text(*disc, disc_ids_of(*disc));
}

void rip_log::reading(const read_settings& settings, bool image)
{
    char offset[80];
    if (settings.offset)
        std::snprintf(offset, sizeof offset, "%+d sample frames", static_cast<int>(*settings.offset));
    else
        std::snprintf(offset, sizeof offset, "%s", image ? "0 (a disc image holds what the drive gave)"
                                                         : "not set (0 applied)");
    reading_ = std::string("Read offset: ") + offset + "\n";
    reading_ += "Read mode:   " + std::to_string(settings.retries) + " retries a refused sector" +
                (settings.test ? ", test and copy" : "") + "\n";
    reading_ += std::string("Cache:       defeated before each re-read") + (settings.test ? " and the copy pass" : "") +
                " by " + cache_defeat_text + "\n";
}

void rip_log::track(const std::string& track, const std::string& output, bool written, const std::string& failure,
                    const track_report& report)
{
    tracks_ += "\n" + track + "\n  file:      " + output + "\n";
    if (!written) {
        tracks_ += "  failed:    " + failure + "\n";
        warning(failure);
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "  length:    %s, %lld frames of %d Hz %d ch\n",
                  cli_clock(static_cast<double>(report.frames) / report.format.sample_rate, true).c_str(),
                  static_cast<long long>(report.frames), report.format.sample_rate, report.format.channels);
    tracks_ += line;
    char crc[9], v1[9], v2[9];
    track_checksum_hex(report.checksums.crc32, crc);
    tracks_ += std::string("  CRC32:     ") + crc + "\n";
    if (report.deemphasised)
        tracks_ += "  de-emphasis: applied (the track was recorded with pre-emphasis; checksums are of the disc)\n";
    if (report.accuraterip) {
        track_checksum_hex(report.checksums.accuraterip_v1, v1);
        track_checksum_hex(report.checksums.accuraterip_v2, v2);
        tracks_ += std::string("  AccurateRip: v1 ") + v1 + ", v2 " + v2 + "\n";
    }
    if (report.test_crc32) {
        track_checksum_hex(*report.test_crc32, crc);
        tracks_ += std::string("  test CRC32: ") + crc + "\n  test and copy: match\n";
    }
    if (report.zero_frames > 0)
        tracks_ += "  offset:    " + std::to_string(report.zero_frames) +
                   " frames from outside the disc's readable frames, written as zeros\n";
    if (report.retries > 0)
        tracks_ += "  retries:   " + std::to_string(report.retries) + "\n";
    if (!report.suspicious.empty()) {
        tracks_ += "  suspicious positions:";
        for (const int32_t sector : report.suspicious)
            tracks_ += " " + cli_clock(static_cast<double>(sector - report.first_sector) / cd_sectors_per_second, true) +
                       " (sector " + std::to_string(sector) + ")";
        tracks_ += "\n";
    }
}

void rip_log::warning(const std::string& text)
{
    warnings_.push_back(text);
}

bool rip_log::write(const std::string& result, std::string& message)
{
    std::string text = head_ + "\n" + reading_ + "\nTracks\n" + tracks_ + "\nWarnings\n";
    if (warnings_.empty())
        text += "  none\n";
    for (const std::string& w : warnings_)
        text += "  " + w + "\n";
    text += "\nResult: " + result + "\n";

    const std::string temporary = output_temporary_name(path_);
    bool written = false;
    {
        std::ofstream out(cli_path(temporary), std::ios::binary);
        written = out.write(text.data(), static_cast<std::streamsize>(text.size())).flush().good();
    }
    std::string cause = "cannot write the file";
    const cli_move_result moved =
        written ? cli_move_into_place(temporary, path_, overwrite_, cause) : cli_move_result::failed;
    if (moved == cli_move_result::moved)
        return true;
    std::error_code ec;
    std::filesystem::remove(cli_path(temporary), ec);
    message = path_ + ": " +
              (moved == cli_move_result::exists ? "output exists (written meanwhile by another program)"
                                                : "output not writable: " + cause);
    return false;
}
