// cdaconv: a converter over the framework that takes audio-CD tracks as
// input through the cda.plg input plug-in.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cdaconv/cli_options.h"
#include "cdaconv/drive_disc.h"
#include "cdaconv/interrupt.h"
#include "cdaconv/platform.h"
#include "cdaconv/rip_log.h"
#include "cdaconv/track_converter.h"
#include "cdaconv/track_list.h"
#include "cdaconv/track_open.h"
#include "framework/framework_host.h"
#include "platform/cd_track_path.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// An interrupted run exits with 128 plus the signal's number, as shells
// expect; any other failure with 1.
int fail(const std::string& message)
{
    std::fprintf(stderr, "cdaconv: %s\n", message.c_str());
    return cli_interrupted() ? cli_interrupt_exit_status() : exit_failure;
}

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

// Where the drive of --all reads from: its --drive mapping or variable.
std::string cli_drive_source(const cli_options& options)
{
    char variable[cd_drive_variable_size];
    cd_drive_variable(options.track[0], variable);
    const char* source = std::getenv(variable);
    return source != nullptr ? source : "";
}

track_request request_for(const cli_options& options, std::string track, std::string output)
{
    track_request request;
    request.track = std::move(track);
    request.output = std::move(output);
    request.container = options.container;
    request.start = options.start;
    request.length = options.length;
    request.copy = options.copy;
    request.overwrite = options.overwrite;
    request.show_bar = !options.quiet && cli_stderr_is_terminal();
    request.summary = !options.quiet;
    return request;
}

// --info's result: a description that did not reach standard output is a
// failure too.
int described(bool ok, const std::string& message)
{
    if (!ok)
        return fail(message);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return fail("standard output not writable: " + std::string(std::strerror(errno)));
    return exit_ok;
}

std::string track_list_text(const std::vector<int>& tracks)
{
    std::string text;
    for (int number : tracks)
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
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

// --all: every track file the drive shows, in disc order; a track that fails
// is reported and the next one ripped.
int rip_all(const cli_options& options, const std::vector<std::string>& notes)
{
    const char letter = options.track[0];
    std::vector<int> tracks;
    std::string cause;
    if (!track_list_drive(letter, tracks, cause))
        return fail(options.track + " " + cause);
    // The table of contents, read once for the data tracks and the disc's layout.
    cd_toc toc{};
    std::string no_disc;
    const bool have_toc = drive_read_toc(letter, toc, no_disc);
    const std::vector<int> data = have_toc ? drive_data_tracks(toc) : std::vector<int>{};
    if (!data.empty() && !options.quiet)
        std::fprintf(stderr, "%s skipping data track%s %s\n", options.track.c_str(), data.size() == 1 ? "" : "s",
                     track_list_text(data).c_str());
    if (tracks.empty())
        return fail(options.track + " no audio tracks on the disc");

    std::error_code ec;
    const bool made_folder = !std::filesystem::exists(cli_path(options.output), ec);
    std::filesystem::create_directories(cli_path(options.output), ec);
    if (!std::filesystem::is_directory(cli_path(options.output), ec))
        return fail(options.output + ": output not writable: not a folder that can be made");
    rip_log log(options.output, options.overwrite);
    if (const std::string problem = log.check(); !problem.empty())
        return fail(log.path() + ": " + problem);
    disc_layout disc;
    const bool have_disc = have_toc && disc_layout_from_toc(toc, options.track, disc, no_disc);
    log.disc(options.track, cli_drive_source(options), have_disc ? &disc : nullptr, no_disc);
    for (const std::string& note : notes)
        log.warning(note);
    if (!data.empty())
        log.warning(std::string("data track") + (data.size() == 1 ? " " : "s ") + track_list_text(data) +
                    " skipped");
    int written = 0;
    int failures = 0;
    for (size_t tried = 0; tried < tracks.size() && !cli_interrupted(); ++tried) {
        char name[16];
        std::snprintf(name, sizeof name, "Track%02d.%s", tracks[tried],
                      options.container == audio_container::flac ? "flac" : "wav");
        const std::string output = cli_path_text(cli_path(options.output) / name);
        std::string message;
        track_request request = request_for(options, track_file_path(options.track, tracks[tried]), output);
        track_report report;
        request.disc = have_disc ? &disc : nullptr;
        request.report = &report;
        const track_outcome outcome = convert_track(request, message);
        log.track(request.track, output, outcome == track_outcome::done, message, report);
        if (outcome == track_outcome::done) {
            ++written;
        } else {
            fail(message);
            if (cli_interrupted())
                break;  // the interrupted track counts as not ripped
            ++failures;
        }
    }
    const size_t left = tracks.size() - static_cast<size_t>(written + failures);
    if (written == 0 && made_folder) {
        // A folder made for this run that got no track goes again; the
        // failures are on standard error.
        std::filesystem::remove(cli_path(options.output), ec);
    } else {
        char result[160];
        std::snprintf(result, sizeof result, "%zu track%s, %d written, %d failed%s", tracks.size(),
                      tracks.size() == 1 ? "" : "s", written, failures, left > 0 ? ", interrupted" : "");
        std::string log_failure;
        if (!log.write(result, log_failure)) {
            fail(log_failure);
            ++failures;
        }
    }
    if (!options.quiet) {
        std::fprintf(stderr, "%s %zu audio track%s: %d written to %s, %d failed", options.track.c_str(),
                     tracks.size(), tracks.size() == 1 ? "" : "s", written, options.output.c_str(), failures);
        if (left > 0)
            std::fprintf(stderr, ", %zu not ripped (interrupted)", left);
        if (!data.empty())
            std::fprintf(stderr, "; data track%s %s skipped", data.size() == 1 ? "" : "s", track_list_text(data).c_str());
        std::fputc('\n', stderr);
    }
    if (cli_interrupted())
        return cli_interrupt_exit_status();
    return failures == 0 ? exit_ok : exit_failure;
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
        return exit_usage;
    }
    if (options.mode == cli_mode::help) {
        std::fputs(cli_usage_text, stdout);
        return exit_ok;
    }
    if (options.mode == cli_mode::version) {
        std::printf("cdaconv %s\n", CDACONV_VERSION);
        return exit_ok;
    }
    if ((options.mode == cli_mode::convert || options.mode == cli_mode::all) &&
        !audio_output_supports(options.container))
        return fail(options.output + ": FLAC output is not available in this build (write .wav)");
    cli_watch_interrupts();
    std::string message;
    if (!load_framework(options, message))
        return fail(message);
    const std::vector<std::string> notes = show_image_notes(options);
    switch (options.mode) {
    case cli_mode::info:
        return described(describe_track(options.track, options.json, message), message);
    case cli_mode::disc_info:
        return described(describe_disc(options.track, options.json, message), message);
    case cli_mode::all:
        return rip_all(options, notes);
    default: {
        const track_outcome outcome = convert_track(request_for(options, options.track, options.output), message);
        return outcome == track_outcome::done ? exit_ok : fail(message);
    }
    }
}
