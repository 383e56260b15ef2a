// cdaconv --all: every track of the disc into one folder, with the rip log.
#include "cdaconv/disc/disc.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cdaconv/convert/convert.h"
#include "cdaconv/disc/rip_log.h"
#include "cdaconv/drive/drive.h"
#include "cdaconv/os/os.h"
#include "platform/cd_track_path.h"

namespace {

// Where the drive of --all reads from: its --drive mapping or variable.
std::string rip_drive_source(const cli_options& options)
{
    char variable[cd_drive_variable_size];
    cd_drive_variable(options.track[0], variable);
    const char* source = std::getenv(variable);
    return source != nullptr ? source : "";
}

std::string track_list_text(const std::vector<int>& tracks)
{
    std::string text;
    for (int number : tracks)
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

}  // namespace

int rip_all(const cli_options& options, const std::vector<std::string>& notes)
{
    const char letter = options.track[0];
    std::vector<int> tracks;
    std::string cause;
    if (!track_list_drive(letter, tracks, cause))
        return cli_fail(options.track + " " + cause);
    // The table of contents, read once for the data tracks and the disc's layout.
    cd_toc toc{};
    std::string no_disc;
    const bool have_toc = drive_read_toc(letter, toc, no_disc);
    const std::vector<int> data = have_toc ? drive_data_tracks(toc) : std::vector<int>{};
    if (!data.empty() && !options.quiet)
        std::fprintf(stderr, "%s skipping data track%s %s\n", options.track.c_str(), data.size() == 1 ? "" : "s",
                     track_list_text(data).c_str());
    if (tracks.empty())
        return cli_fail(options.track + " no audio tracks on the disc");

    std::error_code ec;
    const bool made_folder = !std::filesystem::exists(cli_path(options.output), ec);
    std::filesystem::create_directories(cli_path(options.output), ec);
    if (!std::filesystem::is_directory(cli_path(options.output), ec))
        return cli_fail(options.output + ": output not writable: not a folder that can be made");
    rip_log log(options.output, options.overwrite);
    if (const std::string problem = log.check(); !problem.empty())
        return cli_fail(log.path() + ": " + problem);
    disc_layout disc;
    const bool have_disc = have_toc && disc_layout_from_toc(toc, options.track, disc, no_disc);
    log.disc(options.track, rip_drive_source(options), have_disc ? &disc : nullptr, no_disc);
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
        track_request request = cli_track_request(options, track_file_path(options.track, tracks[tried]), output);
        track_report report;
        request.disc = have_disc ? &disc : nullptr;
        request.report = &report;
        const track_outcome outcome = convert_track(request, message);
        log.track(request.track, output, outcome == track_outcome::done, message, report);
        if (outcome == track_outcome::done) {
            ++written;
        } else {
            cli_fail(message);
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
            cli_fail(log_failure);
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
    return failures == 0 ? cli_exit_ok : cli_exit_failure;
}
