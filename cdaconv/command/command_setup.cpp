// The run's set-up before any command: the drives mapped, the plug-in
// loaded, the drive read once.
#include "cdaconv/command/command.h"

#include <cstdio>

#include "cdaconv/os/os.h"
#include "framework/framework_host.h"
#include "platform/cd_track_path.h"

bool command_load_framework(const cli_options& options, std::string& error)
{
    for (const cli_drive_mapping& drive : options.drives) {
        char variable[cd_drive_variable_size];
        cd_drive_variable(drive.letter, variable);
        if (!os_set_environment(variable, drive.path.c_str())) {
            error = "cannot map drive " + std::string(1, drive.letter) + ":";
            return false;
        }
    }
    std::string plugin = options.plugin;
    if (plugin.empty()) {
        const std::string folder = os_program_folder();
        plugin = (folder.empty() ? std::string(".") : folder) + os_path_separator + "cda.plg";
    }
    avcodec_register_all();
    host_plugin* loaded = nullptr;
    char detail[512] = "";
    if (host_load_plugin(plugin.c_str(), &loaded, detail, sizeof detail) < 0) {
        error = "cannot load plug-in " + plugin + (*detail != '\0' ? ": " + std::string(detail) : "");
        return false;
    }
    return true;
}

const disc_layout* command_read_disc(const cli_options& options, const track_path& track, disc_layout& disc)
{
    if (track.letter == 0)
        return nullptr;
    const bool whole_disc = options.mode == cli_mode::disc_info || options.mode == cli_mode::all;
    disc = drive_read_disc(track.letter, whole_disc);
    // The platform names the variable a drive's source came from; for the
    // drive of -d that is cdaconv's own doing, not the user's.
    if (!options.device.empty() && disc.status == cd_toc_status::no_drive)
        for (const cli_drive_mapping& drive : options.drives)
            if (drive.letter == track.letter && drive.path == options.device) {
                char variable[cd_drive_variable_size];
                cd_drive_variable(drive.letter, variable);
                const std::string named = " (" + std::string(variable) + ")";
                for (size_t at; (at = disc.reason.find(named)) != std::string::npos;)
                    disc.reason.erase(at, named.size());
            }
    for (const std::string& note : disc.notes)
        std::fprintf(stderr, "%s\n", note.c_str());
    // Also an unreadable one (all zeros): the framework then serves no
    // track file of the drive, and the reading has said why.
    host_track_files_from_toc(track.letter, &disc.toc);
    return &disc;
}
