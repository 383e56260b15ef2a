// The tracks --all rips: every track of the disc's table of contents but its
// data tracks, on every system. The track files a converter is shown
// (D:\Track01.cda) are only the names the plug-in is given: a drive whose
// folder shows none (its file system not mounted, a virtual drive) has the
// same tracks.
#include "cdaconv/drive/drive.h"

bool track_list_drive(const disc_layout& disc, std::vector<int>& tracks, std::string& error)
{
    if (!disc.readable()) {
        error = disc.failure();
        return false;
    }
    // A track that cannot be served is listed too: its rip is what fails,
    // and says why.
    tracks.clear();
    for (const disc_track& t : disc.tracks)
        if (!t.data)
            tracks.push_back(t.number);
    return true;
}
