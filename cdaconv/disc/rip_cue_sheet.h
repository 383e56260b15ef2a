// The cue sheet of a whole-disc rip, OUTDIR/disc.cue: the written files as
// a disc image, so the rip can be burnt back or read again as a disc. Each
// track's file starts at its INDEX 01; a track's pregap lies at the end of
// the file before it (INDEX 00 there, gaps appended to the previous track);
// track 1's silent pregap is a PREGAP, a hidden track with audio the file
// Track00 holding track 1's INDEX 00.
#pragma once

#include <string>
#include <vector>

#include "cdaconv/drive/drive.h"

// The file of each audio track, as written (name beside the sheet).
struct rip_cue_file {
    int number = 0;    // the track; 0 for the hidden track
    std::string name;  // "Track01.flac"
    bool deemphasised = false;  // its pre-emphasis removed: no FLAGS PRE
};

// The sheet's text for `disc` and the files of its audio tracks.
std::string rip_cue_sheet_text(const disc_layout& disc, const std::vector<rip_cue_file>& files);

class rip_cue_sheet {
public:
    rip_cue_sheet(const std::string& folder, bool overwrite);

    const std::string& path() const { return path_; }
    // Empty, or what stands in the way of writing it (it exists).
    std::string check() const;
    // Writes `text` under a temporary name and moves it into place.
    // Returns false with a message.
    bool write(const std::string& text, std::string& error) const;

private:
    std::string path_;
    bool overwrite_;
};
