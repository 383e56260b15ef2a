// Without drive letters the framework serves the track files itself, one for
// each audio track of the disc's table of contents.
#include "cdaconv/drive/drive.h"

#include "framework/format/track_file.h"

bool track_list_drive(char letter, std::vector<int>& tracks, std::string& cause)
{
    cd_toc toc{};
    if (!drive_read_toc(letter, toc, cause))
        return false;
    const std::vector<int32_t> files = cd_track_file_tracks(toc);
    tracks.assign(files.begin(), files.end());
    return true;
}
