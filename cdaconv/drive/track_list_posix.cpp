// Without drive letters the framework serves the track files itself, one for
// each audio track of the disc's table of contents.
#include "cdaconv/drive/drive.h"

#include "framework/format/track_file.h"

bool track_list_drive(const disc_layout& disc, std::vector<int>& tracks, std::string& cause)
{
    if (!disc.readable()) {
        cause = disc.failure();
        return false;
    }
    const std::vector<int32_t> files = cd_track_file_tracks(disc.toc);
    tracks.assign(files.begin(), files.end());
    return true;
}
