// cdaconv: a converter over the framework that takes audio-CD tracks as
// input through the cda.plg input plug-in.
#include <cerrno>
#include <cstdio>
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

// The notes of the image in the run's drive, on standard error (and, for
// --all, in the rip log).
std::vector<std::string> show_image_notes(const cli_options& options)
{
    std::vector<std::string> notes = drive_image_notes(options.track[0]);
    for (const std::string& note : notes)
        std::fprintf(stderr, "%s\n", note.c_str());
    return notes;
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
    if (options.mode == cli_mode::help) {
        std::fputs(cli_usage_text, stdout);
        return cli_exit_ok;
    }
    if (options.mode == cli_mode::version) {
        std::printf("cdaconv %s\n", CDACONV_VERSION);
        return cli_exit_ok;
    }
    if ((options.mode == cli_mode::convert || options.mode == cli_mode::all) &&
        !audio_output_supports(options.container))
        return cli_fail(options.output + ": FLAC output is not available in this build (write .wav)");
    cli_watch_interrupts();
    std::string message;
    if (!load_framework(options, message))
        return cli_fail(message);
    const std::vector<std::string> notes = show_image_notes(options);
    switch (options.mode) {
    case cli_mode::info:
        return described(describe_track(options.track, options.json, message), message);
    case cli_mode::disc_info:
        return described(describe_disc(options.track, options.json, message), message);
    case cli_mode::all:
        return rip_all(options, notes);
    default: {
        const track_outcome outcome = convert_track(cli_track_request(options, options.track, options.output), message);
        return outcome == track_outcome::done ? cli_exit_ok : cli_fail(message);
    }
    }
}
