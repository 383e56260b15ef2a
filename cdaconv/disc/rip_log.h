// The plain-text log of a whole-disc rip, OUTDIR/rip.log: one formatting of
// the rip's record (the tool, the drive and how it read, the table of
// contents, each track's file, checksums and verdict, the warnings, the
// result). Its last line holds the SHA-256 of every byte above it, as
// written, so that an edit made without recomputing that line shows. Like
// the tracks, it is written under a temporary name and moved into place.
#pragma once

#include <string>

#include "cdaconv/disc/rip_record.h"

class rip_log {
public:
    rip_log(const std::string& folder, bool overwrite);

    const std::string& path() const { return path_; }
    // Empty, or what stands in the way of writing the log (it exists).
    std::string check() const;

    // Writes the log of `record`. Returns false with a message.
    bool write(const rip_record& record, std::string& error);

private:
    std::string path_;
    bool overwrite_;
};

// The log's lines, "\n" ended, without the SHA-256 line.
std::string rip_log_text(const rip_record& record);

// Whether `text` starts as a rip log does: the tool's line, the date, the
// drive, the disc (rip_log_structure.cpp).
bool rip_log_headed(const std::string& text);
// Whether `text` (the log without its SHA-256 line) has a rip log's whole
// shape: the head, the sections in order, each track's fields once each
// (the verdict right after the AccurateRip sums), no verdict or result
// line elsewhere, and the closing lines.
bool rip_log_shaped(const std::string& text);

// The log's last line starts with this, the 64 hex digits follow.
inline constexpr char rip_log_sha256_label[] = "SHA-256 of the log above: ";
