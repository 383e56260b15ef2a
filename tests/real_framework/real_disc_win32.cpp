/*
 * Puts a disc into the emulated drive and reads its use back from the drive's log. Lengths and BIN
 * path come from the disc's description, with no track files written here; both are set before the
 * insertion, so they hold the new disc's values even when it fails.
 */
#include "tests/real_framework/real_disc.h"

#include <cstdio>

#include "tests/win32/emulated_cd_drive.h"

namespace {

emulated_disc in_drive;

}  // namespace

std::string real_disc::insert(const std::vector<disc_image_track>& tracks)
{
    emulated_disc disc;
    disc.name = "real-framework";
    disc.content = tracks;
    for (const disc_image_track& track : tracks)
        disc.track_sectors.push_back(track.sectors);
    in_drive = disc;
    lengths_ = disc.track_sectors;
    bin_ = emulated_disc_bin(disc);
    const std::string error = emulated_drive_insert(disc);
    // Clears the log after the insertion, so a test counts from zero.
    reset_drive_use();
    return error;
}

std::string real_disc::insert_image(const std::string& cue)
{
    in_drive = emulated_disc_of(cue);
    lengths_ = in_drive.track_sectors;
    bin_ = emulated_disc_bin(in_drive);
    const std::string error = emulated_drive_insert(in_drive);
    reset_drive_use();
    return error;
}

std::string real_disc::track_path(int track) const
{
    char path[32];
    std::snprintf(path, sizeof path, "D:\\Track%02d.cda", track);
    return path;
}

void real_disc::reset_drive_use()
{
    emulated_drive_log_clear();
}

drive_use real_disc::drive_use_now() const
{
    const emulated_drive_use use = emulated_drive_log();
    return {use.opens, use.closes};
}
