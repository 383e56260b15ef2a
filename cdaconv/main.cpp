// cdaconv: a converter over the framework that takes audio-CD tracks as
// input through the cda.plg input plug-in.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdaconv/cli/cli.h"
#include "cdaconv/convert/convert.h"
#include "cdaconv/disc/disc.h"
#include "cdaconv/drive/drive.h"
#include "cdaconv/os/os.h"
#include "framework/framework_host.h"
#include "platform/cd_track_path.h"

namespace {

bool load_framework(const cli_options& options, std::string& message)
{
    for (const cli_drive_mapping& drive : options.drives) {
        // Read anyway, the letter's own drive would give another disc's
        // audio in silence.
        if (!cli_drive_sources_supported()) {
            message = "cannot read drive " + std::string(1, drive.letter) + ": from " + drive.path +
                      ": this build reads drives by their letter only, not devices or disc images";
            return false;
        }
        char variable[cd_drive_variable_size];
        cd_drive_variable(drive.letter, variable);
        if (!cli_set_environment(variable, drive.path.c_str())) {
            message = "cannot map drive " + std::string(1, drive.letter) + ":";
            return false;
        }
    }
    std::string plugin = options.plugin;
    if (plugin.empty()) {
        const std::string folder = cli_program_folder();
        plugin = (folder.empty() ? std::string(".") : folder) + cli_path_separator + "cda.plg";
    }
    avcodec_register_all();
    host_plugin* loaded = nullptr;
    char error[512] = "";
    if (host_load_plugin(plugin.c_str(), &loaded, error, sizeof error) < 0) {
        message = "cannot load plug-in " + plugin + (*error != '\0' ? ": " + std::string(error) : "");
        return false;
    }
    return true;
}

// --info's result: a description that did not reach standard output is a
// failure too.
int described(bool ok, const std::string& message)
{
    if (!ok)
        return cli_fail(message);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return cli_fail("standard output not writable: " + std::string(std::strerror(errno)));
    return cli_exit_ok;
}

// The run's one reading of its drive: the drive of the track, or the one
// --info and --all name. Null when the path names no drive. Its notes go to
// standard error; its table of contents serves the framework's track files.
const disc_layout* read_run_disc(const cli_options& options, const track_path& track, disc_layout& disc)
{
    if (track.letter == 0)
        return nullptr;
    const bool whole_disc = options.mode == cli_mode::disc_info || options.mode == cli_mode::all;
    disc = drive_read_disc(track.letter, whole_disc);
    for (const std::string& note : disc.notes)
        std::fprintf(stderr, "%s\n", note.c_str());
    // Also an unreadable one (all zeros): the framework then serves no
    // track file of the drive, and the reading has said why.
    host_track_files_from_toc(track.letter, &disc.toc);
    return &disc;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments = cli_arguments(argc, argv);
    std::vector<char*> utf8_argv;
    for (std::string& argument : arguments)
        utf8_argv.push_back(argument.data());
    utf8_argv.push_back(nullptr);
    cli_options options;
    if (const std::string problem =
            cli_parse_options(static_cast<int>(arguments.size()), utf8_argv.data(), &options);
        !problem.empty()) {
        std::fprintf(stderr, "cdaconv: %s\n%s", problem.c_str(), cli_usage_text);
        return cli_exit_usage;
    }
    // The drive's read offset from the environment, where no --offset sets it.
    if (const char* offset = std::getenv("CDA_READ_OFFSET"); offset != nullptr && *offset != '\0' &&
                                                             !options.reading.offset) {
        int32_t value = 0;
        if (!cli_parse_offset(offset, &value)) {
            std::fprintf(stderr, "cdaconv: CDA_READ_OFFSET needs a whole number of sample frames from -5880 to 5880\n");
            return cli_exit_usage;
        }
        options.reading.offset = value;
    }
    if (options.mode == cli_mode::help) {
        std::fputs(cli_usage_text, stdout);
        return cli_exit_ok;
    }
    if (options.mode == cli_mode::version) {
        std::printf("cdaconv %s\n", CDACONV_VERSION);
        return cli_exit_ok;
    }
    if (options.mode == cli_mode::verify_log)
        return rip_log_verify(options.log);
    cli_watch_interrupts();
    std::string message;
    if (!load_framework(options, message))
        return cli_fail(message);
    const track_path track = track_path_of(options.track);
    disc_layout read;
    const disc_layout* disc = read_run_disc(options, track, read);
    switch (options.mode) {
    case cli_mode::info:
        return described(describe_track(track, disc, options.json, options.reading, message), message);
    case cli_mode::disc_info:
        return described(describe_disc(*disc, options.json, message), message);
    case cli_mode::all:
        return rip_all(options, *disc);
    case cli_mode::find_offset:
        return find_offset(options, *disc);
    default:
        return rip_one_track(options, track, disc);
    }
}
