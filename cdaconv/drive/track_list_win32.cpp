// Windows shows one TrackNN.cda file for each audio track in a disc's root.
#include "cdaconv/drive/drive.h"

#include <algorithm>

#include "platform/cd_track_path.h"
#include "platform/win32/windows_api.h"

bool track_list_drive(const disc_layout& disc, std::vector<int>& tracks, std::string& cause)
{
    const wchar_t pattern[] = {static_cast<wchar_t>(disc.letter), L':', L'\\', L'*', L'.', L'c', L'd', L'a', 0};
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        // No track files: say what the reading of the drive said.
        if (!disc.readable()) {
            cause = disc.failure();
            return false;
        }
        tracks.clear();
        return true;
    }
    tracks.clear();
    do {
        // Track file names are plain ASCII; anything else is no track file.
        std::string name;
        for (const wchar_t* c = found.cFileName; *c != 0; ++c)
            name.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
        const int32_t number = cd_track_number(name.c_str());
        if (number > 0 && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            tracks.push_back(number);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(tracks.begin(), tracks.end());
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    return true;
}
