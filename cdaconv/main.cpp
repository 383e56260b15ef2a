// cdaconv: a converter over the framework that takes audio-CD tracks as
// input through the cda.plg input plug-in. The command line parsed (the
// commands' header brings cli/'s), the run set up, then the command of its
// verb.
#include <cstdio>
#include <string>
#include <vector>

#include "cdaconv/command/command.h"
#include "cdaconv/os/os.h"

namespace {

// The command of the options' verb, once the framework is loaded.
int run_command(const cli_options& options)
{
    const track_path track = track_path_of(options.track);
    disc_layout read;
    const disc_layout* disc = command_read_disc(options, track, read);
    switch (options.mode) {
    case cli_mode::info:
        return command_track_info(options, track, disc);
    case cli_mode::disc_info:
        return command_disc_info(options, *disc);
    case cli_mode::all:
        return command_rip_disc(options, *disc);
    case cli_mode::find_offset:
        return command_find_offset(options, *disc);
    default:
        return command_convert(options, track, disc);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments = os_arguments(argc, argv);
    std::vector<char*> utf8_argv;
    for (std::string& argument : arguments)
        utf8_argv.push_back(argument.data());
    utf8_argv.push_back(nullptr);
    cli_options options;
    if (const std::string problem =
            cli_parse_options(static_cast<int>(arguments.size()), utf8_argv.data(), &options);
        !problem.empty()) {
        std::fprintf(stderr, "cdaconv: %s\n", problem.c_str());
        cli_print_usage(stderr);
        return os_exit_usage;
    }
    if (options.mode == cli_mode::help) {
        cli_print_usage(stdout);
        return os_exit_ok;
    }
    if (options.mode == cli_mode::version) {
        std::printf("cdaconv %s\n", CDACONV_VERSION);
        return os_exit_ok;
    }
    if (options.mode == cli_mode::verify_log)
        return command_verify_log(options);
    // The read offset matters only to what reads the disc: a bad one stops
    // no --help, --version or --verify-log.
    if (const std::string problem = cli_read_environment(&options); !problem.empty()) {
        std::fprintf(stderr, "cdaconv: %s\n", problem.c_str());
        return os_exit_usage;
    }
    os_watch_interrupts();
    if (std::string message; !command_load_framework(options, message))
        return os_fail(message);
    return run_command(options);
}
