// The plain-text log of a whole-disc rip, OUTDIR/rip.log: the tool, the
// drive and its disc, the table of contents, each track's file, length and
// checksums, the warnings, and the result. Like the tracks, it is written
// under a temporary name and moved into place when the rip ends.
#pragma once

#include <string>
#include <vector>

#include "cdaconv/convert/convert.h"
#include "cdaconv/drive/drive.h"

class rip_log {
public:
    rip_log(const std::string& folder, bool overwrite);

    const std::string& path() const { return path_; }
    // Empty, or what stands in the way of writing the log (it exists).
    std::string check() const;

    // The drive, where it reads from, and its disc when the table of
    // contents was read (null, with `why`, when not).
    void disc(const std::string& drive, const std::string& source, const disc_layout* disc,
              const std::string& why);
    // How the tracks are read: the read offset (`image`: the drive is a
    // disc image, which holds what a drive gave), retries, test & copy.
    void reading(const read_settings& settings, bool image);
    void track(const std::string& track, const std::string& output, bool written, const std::string& failure,
               const track_report& report);
    void warning(const std::string& text);

    // Writes the log with its result line. Returns false with a message.
    bool write(const std::string& result, std::string& message);

private:
    std::string path_;
    bool overwrite_;
    std::string head_;
    std::string reading_;
    std::string tracks_;
    std::vector<std::string> warnings_;
};
