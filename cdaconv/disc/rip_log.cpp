#include "cdaconv/disc/rip_log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "cdaconv/disc/disc_listing.h"
#include "cdaconv/os/os.h"
#include "cdaconv/output/output.h"
#include "cdaconv/text/text.h"

namespace {

// A field's text on one line, as every field of the log is: what came from
// a disc, a path or a message, cleaned as the disc model's text is.
std::string field(const std::string& text)
{
    return text_clean(text);
}

std::string hex(uint32_t value)
{
    char text[9];
    track_checksum_hex(value, text);
    return text;
}

std::string rip_log_head(const rip_record& record)
{
    std::string head = "cdaconv " CDACONV_VERSION " rip log\n";
    head += "Date:  " + record.date + "\n";
    head += "Drive: " + field(record.drive) + (record.source.empty() ? "" : " (" + field(record.source) + ")") + "\n";
    head += "  drive: " + field(rip_drive_text(record)) + "\n";
    head += "  AccurateRip: " +
            (record.accuraterip_file.empty() ? std::string("no database file") : field(record.accuraterip_file)) + "\n";
    const disc_layout* disc = record.disc;
    if (disc == nullptr || !disc->readable()) {
        head += "Disc:  table of contents not read: " + field(disc != nullptr ? disc->failure() : std::string()) + "\n";
        return head;
    }
    head += "Disc:  " + std::to_string(disc->tracks.size()) + " track" + (disc->tracks.size() == 1 ? "" : "s") +
            "\n\nTable of contents\n" + disc_table_text(*disc, disc_ids_of(*disc));
    return head;
}

// How the tracks were read: the read offset, retries, test & copy, the cache.
std::string rip_log_reading(const rip_record& record)
{
    std::string offset;
    // The order of the tests matters: an unset offset must be caught before it is dereferenced,
    // and an image with offset 0 gets its own wording. An image with another offset, say 6, is
    // shown as a drive's would be, "+6 sample frames".
    if (!record.offset)
        offset = "not set (0 applied)";
    else if (record.source_is_image && *record.offset == 0)
        offset = "0 (a disc image holds what the drive gave)";
    else
        offset = rip_offset_text(record) + " sample frames";
    std::string text = "Read offset: " + offset + "\n";
    text += "Read mode:   " + std::to_string(record.mode.retries) + " retries a refused sector" +
            (record.mode.test ? ", test and copy" : "") + "\n";
    text += "Cache:       defeated before each re-read" + std::string(record.mode.test ? " and the copy pass" : "") +
            " by " + record.mode.cache + "\n";
    return text;
}

std::string rip_log_verdict(const rip_track& t)
{
    const accuraterip_result& ar = t.accuraterip;
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a verdict is added. Until then such a value reads as "unchecked".
    switch (ar.verdict) {
    case accuraterip_verdict::accurate:
        return "accurate (v" + std::to_string(ar.version) + ", confidence " + std::to_string(ar.confidence) + ")";
    case accuraterip_verdict::inaccurate:
        return "inaccurate (the database holds other sums for this track)";
    case accuraterip_verdict::unchecked:
        break;
    }
    return "unchecked";
}

std::string rip_log_track(const rip_record& record, const rip_track& t)
{
    std::string text = "\n" + field(t.track) + "\n  file:      " + field(t.file) + "\n";
    if (!t.written)
        return text + "  failed:    " + field(t.error) + "\n";
    const track_report& report = t.report;
    char line[160];
    std::snprintf(line, sizeof line, "  length:    %s, %lld frames of %d Hz %d ch\n",
                  text_clock(static_cast<double>(report.frames) / report.format.sample_rate, true).c_str(),
                  static_cast<long long>(report.frames), report.format.sample_rate, report.format.channels);
    text += line;
    text += "  CRC32:     " + hex(report.checksums.crc32) + "\n";
    if (report.deemphasised)
        text += "  de-emphasis: applied (the track was recorded with pre-emphasis; checksums are of the disc)\n";
    if (report.accuraterip) {
        text += "  AccurateRip: v1 " + hex(report.checksums.accuraterip_v1) + ", v2 " +
                hex(report.checksums.accuraterip_v2) + "\n  verdict:   " + rip_log_verdict(t) +
                (record.accuraterip_file.empty() ? " (no database file)" : "") + "\n";
    }
    if (report.dts_decoded)
        text += "  DTS:       the sums are of the disc's bytes; the file holds their decoding, CRC32 " +
                hex(report.written_crc32) + "\n";
    if (report.read.test_crc32)
        text += "  test CRC32: " + hex(*report.read.test_crc32) + "\n  test and copy: match\n";
    if (report.read.zero_frames > 0)
        text += "  offset:    " + std::to_string(report.read.zero_frames) +
                " frames from outside the disc's readable frames, written as zeros\n";
    if (report.read.retries > 0)
        text += "  retries:   " + std::to_string(report.read.retries) + "\n";
    if (!report.read.suspicious.empty()) {
        text += "  suspicious positions:";
        for (const int32_t sector : report.read.suspicious)
            text += " " + rip_position_time(report, sector) + " (sector " + std::to_string(sector) + ")";
        text += "\n";
    }
    return text;
}

std::string rip_log_result(const rip_record& record)
{
    char result[200];
    // Files beside the tracks add to the failed number but not to the track number, so 10 tracks
    // with a failed cue sheet read "10 tracks, 10 written, 1 failed".
    std::snprintf(result, sizeof result, "\nResult: %zu track%s, %d written, %d failed%s\n", record.planned,
                  record.planned == 1 ? "" : "s", record.written(), record.failed() + record.other_failures,
                  record.interrupted() ? ", interrupted" : "");
    std::string text = result;
    text += "Verdict: " + record.verdict() + "\n";
    const std::vector<int> inaccurate = record.inaccurate_tracks();
    if (!inaccurate.empty()) {
        text += "Inaccurate:";
        // The first number is led by " track " and later ones by a comma, as in "Inaccurate: track
        // 2, 5".
        for (size_t i = 0; i < inaccurate.size(); ++i)
            text += (i == 0 ? " track " : ", ") + std::to_string(inaccurate[i]);
        text += "\n";
    }
    return text;
}

// `text` with the platform's line ends.
std::string rip_log_lines(const std::string& text)
{
    if (std::string(os_line_end) == "\n")
        return text;
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += os_line_end;
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string rip_log_text(const rip_record& record)
{
    std::string text = rip_log_head(record) + "\n" + rip_log_reading(record) + "\nTracks\n";
    for (const rip_track& t : record.tracks)
        text += rip_log_track(record, t);
    text += "\nWarnings\n";
    if (record.warnings.empty())
        text += "  none\n";
    for (const std::string& w : record.warnings)
        text += "  " + field(w) + "\n";
    return text + rip_log_result(record);
}

rip_log::rip_log(const std::string& folder, bool overwrite)
    : path_(os_path_text(os_path(folder) / "rip.log")), overwrite_(overwrite)
{
}

std::string rip_log::check() const
{
    std::error_code ec;
    if (!overwrite_ && std::filesystem::exists(os_path(path_), ec))
        return "output exists (use -y to overwrite it)";
    return {};
}

bool rip_log::write(const rip_record& record, std::string& error)
{
    std::string text = rip_log_lines(rip_log_text(record));
    const std::string digest = sha256_hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (digest.empty()) {
        error = path_ + ": cannot compute the log's SHA-256";
        return false;
    }
    text += rip_log_sha256_label + digest + os_line_end;

    return output_write_text_file(path_, text, overwrite_, error);
}
