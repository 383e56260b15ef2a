// cdaconv --all: every track of the disc into one folder, with the rip log.
#include "cdaconv/disc/disc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cdaconv/convert/convert.h"
#include "cdaconv/disc/rip_cue_sheet.h"
#include "cdaconv/disc/rip_hidden_track.h"
#include "cdaconv/disc/rip_log.h"
#include "cdaconv/disc/rip_record.h"
#include "cdaconv/disc/track_names.h"
#include "cdaconv/drive/drive.h"
#include "cdaconv/os/os.h"
#include "cdaconv/output/output.h"

namespace {

std::string track_list_text(const std::vector<int>& tracks)
{
    std::string text;
    for (int number : tracks)
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

// "data track 5" or "data tracks 1, 5".
std::string data_track_text(const std::vector<int>& data)
{
    return std::string("data track") + (data.size() == 1 ? " " : "s ") + track_list_text(data);
}

// Makes the output folder when it is missing, itself only: a missing parent
// is more likely mistyped than meant. `made` tells whether this run made it.
// False with the message, the system's reason among it, when it cannot.
bool rip_make_folder(const std::string& folder, bool& made, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = os_path(folder);
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();  // "out/" is "out"
    made = false;
    if (fs::is_directory(path, ec))
        return true;
    const std::string prefix = folder + ": output not writable: ";
    if (fs::exists(fs::symlink_status(path, ec))) {
        error = prefix + "a file, not a folder";
        return false;
    }
    const fs::path parent = path.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        error = prefix + "no folder " + os_path_text(parent) + " to make it in";
        return false;
    }
    if (!fs::create_directory(path, ec) && ec) {
        error = prefix + ec.message();
        return false;
    }
    made = true;
    return true;
}

// "OUTDIR/Track05.wav", or the name --name makes; `tracks` are the files
// the run writes, the hidden track's (0) first.
std::string rip_track_output(const disc_rip_request& request, const disc_layout& disc, const std::vector<int>& tracks,
                             int number)
{
    // The hidden track takes a name only where it is written.
    std::vector<int> numbers;
    if (disc.hidden_track_sectors() > 0 && disc.hidden != hidden_track_content::silent)
        numbers.push_back(0);
    numbers.insert(numbers.end(), tracks.begin(), tracks.end());
    const char* extension = audio_output_kind_of(request.track.container).extension;
    return os_path_text(os_path(request.folder) /
                         os_path(track_file_name(request.name_template, disc, numbers, number, extension)));
}

// Notes a track in the record once its file is in place or has failed,
// with its verdict on standard error.
void rip_note_track(bool quiet, const track_request& request, bool written_ok,
                    const std::string& message, const track_report& report, const accuraterip_response* response,
                    rip_record& record, std::vector<rip_cue_file>& written)
{
    rip_track t = rip_track_of(request, written_ok, message, report, response);
    if (t.written)
        written.push_back({request.track.number, os_path_text(os_path(request.output).filename()),
                           report.deemphasised});
    for (const std::string& warning : report.warnings)
        record.warnings.push_back(warning);
    if (!t.written)
        record.warnings.push_back(message);
    if (response != nullptr && t.written && !quiet)
        rip_print_verdict(t);
    record.tracks.push_back(std::move(t));
}

// One track of the run: its request, what its conversion reported, and its
// file while that is completed behind the next track's reading.
struct rip_track_run {
    track_request request;
    track_report report;
    track_behind behind;
};

// Rips the tracks in turn into the record; a failed track is reported and
// the next one ripped, an interrupted one ends the run. A FLAC file is
// completed while the next track is read, and the track is noted (its
// summary and verdict printed) once that file is in place: as soon as it is
// complete, or else before anything of the next track is said.
void rip_tracks(const disc_rip_request& request, const std::vector<int>& tracks, const disc_layout* disc,
                const accuraterip_response* response, rip_record& record, std::vector<rip_cue_file>& written)
{
    std::unique_ptr<rip_track_run> finishing;
    auto settle = [&] {
        if (finishing == nullptr)
            return;
        std::string message;
        const bool ok = finishing->behind.settle(message);
        if (!ok)
            os_fail(message);
        // A file that could not be completed is a failed track: nothing of
        // its conversion's report is kept, as for a track failed in reading.
        rip_note_track(request.quiet, finishing->request, ok, message, ok ? finishing->report : track_report{}, response,
                       record, written);
        finishing.reset();
    };
    for (size_t tried = 0; tried < tracks.size() && !os_interrupted(); ++tried) {
        auto run = std::make_unique<rip_track_run>();
        run->request = request.track;
        run->request.track = track_path_on(disc->letter, tracks[tried]);
        run->request.output = rip_track_output(request, *disc, tracks, tracks[tried]);
        run->request.disc = disc;
        track_overlap overlap;
        overlap.behind = &run->behind;
        if (finishing != nullptr) {
            overlap.previous = &finishing->behind;
            overlap.settle_previous = settle;
        }
        std::string message;
        const track_outcome outcome = convert_track(run->request, overlap, run->report, message);
        settle();
        if (outcome != track_outcome::done) {
            os_fail(message);
            if (os_interrupted())
                break;  // the interrupted track counts as not ripped
        } else if (run->behind.pending()) {
            finishing = std::move(run);
            continue;
        }
        rip_note_track(request.quiet, run->request, outcome == track_outcome::done, message, run->report, response,
                       record, written);
    }
    settle();
}

// The rip's cue sheet, once every track is written: a sheet that named
// files the rip lacks would be no image of the disc.
void rip_write_cue_sheet(const rip_cue_sheet& cue, const disc_layout& disc, const std::vector<rip_cue_file>& written,
                         rip_record& record)
{
    if (record.written() == 0)
        return;
    if (record.failed() > 0 || record.interrupted() || !disc.readable()) {
        record.warnings.push_back("disc.cue not written: not every track was ripped");
        return;
    }
    std::string message;
    if (!cue.write(rip_cue_sheet_text(disc, written), message)) {
        os_fail(message);
        ++record.other_failures;
    }
}

// A folder made for this run that got no track goes again (the failures are
// on standard error); else the log is written. False when the log cannot
// be written.
bool rip_close(const disc_rip_request& request, bool made_folder, rip_log& log, const rip_record& record)
{
    if (record.written() == 0 && made_folder) {
        std::error_code ec;
        std::filesystem::remove(os_path(request.folder), ec);
        return true;
    }
    std::string log_failure;
    if (!log.write(record, log_failure)) {
        os_fail(log_failure);
        return false;
    }
    return true;
}

// The run's last line on standard error. A folder removed again (`kept`
// false) is named nowhere as where tracks went.
void rip_print_summary(const disc_rip_request& request, const rip_record& record, int failed, const std::vector<int>& data,
                       bool kept)
{
    std::fprintf(stderr, "%s %zu audio track%s: %d written%s%s, %d failed", record.drive.c_str(), record.planned,
                 record.planned == 1 ? "" : "s", record.written(), kept ? " to " : "",
                 kept ? request.folder.c_str() : "", failed);
    if (record.interrupted())
        std::fprintf(stderr, ", %zu not ripped (interrupted)", record.planned - record.tracks.size());
    if (!data.empty())
        std::fprintf(stderr, "; %s skipped", data_track_text(data).c_str());
    std::fputc('\n', stderr);
}

// A folder that takes no file: every track fails, before any is read, with
// the folder's problem. The exit status of the run.
int rip_fail_every_track(const disc_rip_request& request, const disc_layout& disc, const std::vector<int>& tracks,
                         const std::vector<int>& data, const std::string& problem, rip_record& record)
{
    os_fail(request.folder + ": " + problem);
    for (int number : tracks) {
        rip_track failed;
        failed.number = number;
        failed.track = track_path_on(disc.letter, number).text;
        failed.file = rip_track_output(request, disc, tracks, number);
        failed.error = request.folder + ": " + problem;
        record.tracks.push_back(failed);
    }
    if (!request.quiet)
        rip_print_summary(request, record, record.failed(), data, false);
    return os_interrupted() ? os_interrupt_exit_status() : os_exit_failure;
}

// What the log notes of the disc before any track: a missing table of
// contents, the disc's own notes, the data tracks skipped.
void rip_note_disc(const disc_layout& disc, const std::vector<int>& data, rip_record& record)
{
    if (!disc.readable())
        record.warnings.push_back("no table of contents: no AccurateRip sums, no disc ids");
    for (const std::string& note : disc.notes)
        record.warnings.push_back(note);
    if (!data.empty())
        record.warnings.push_back(data_track_text(data) + " skipped");
}

// The run's summary (and, with --json, its outcome on standard output) once
// the tracks are written and the log closed (`logged` false when it could
// not be written). The exit status of the run.
int rip_finish(const disc_rip_request& request, const rip_record& record, const std::vector<int>& data, bool made_folder,
               bool logged)
{
    const int failed = record.failed() + record.other_failures + (logged ? 0 : 1);
    if (!request.quiet) {
        rip_print_summary(request, record, failed, data, !(record.written() == 0 && made_folder));
        if (!request.accuraterip.empty())
            std::fprintf(stderr, "%s AccurateRip: %s\n", record.drive.c_str(), record.verdict().c_str());
    }
    if (request.json)
        std::fputs(rip_json_text(record).c_str(), stdout);
    if (os_interrupted())
        return os_interrupt_exit_status();
    if (request.json && std::fflush(stdout) != 0) {
        const std::string cause = std::strerror(errno);
        os_stop_on_closed_pipe();
        return os_fail("standard output not writable: " + cause);
    }
    if (!logged || record.other_failures > 0)
        return os_exit_failure;
    return record.exit_status();
}

}  // namespace

int rip_all(const disc_rip_request& request, const disc_layout& disc)
{
    std::vector<int> tracks;
    std::string cause;
    if (!track_list_drive(disc, tracks, cause))
        return os_fail(disc.drive() + " " + cause);
    // The database's file is for this disc, or nothing is read.
    accuraterip_response response;
    if (!request.accuraterip.empty() && !rip_load_accuraterip(request.accuraterip, disc, response, cause))
        return os_fail(cause);
    const std::vector<int> data = disc.data_tracks();
    if (!data.empty() && !request.quiet)
        std::fprintf(stderr, "%s skipping %s\n", disc.drive().c_str(), data_track_text(data).c_str());
    if (tracks.empty())
        return os_fail(disc.drive() + " no audio tracks on the disc");

    bool made_folder = false;
    if (std::string problem; !rip_make_folder(request.folder, made_folder, problem))
        return os_fail(problem);
    rip_record record = rip_record_for(disc, request.accuraterip, request.track.reading, disc.source.image);
    record.source = disc.source.name;
    record.planned = tracks.size();
    // A folder that takes no file fails every track before any is read.
    output_remove_stale_temporaries(request.folder);
    if (const std::string problem = output_folder_problem(request.folder); !problem.empty()) {
        return rip_fail_every_track(request, disc, tracks, data, problem, record);
    }
    rip_log log(request.folder, request.track.overwrite);
    if (const std::string problem = log.check(); !problem.empty())
        return os_fail(log.path() + ": " + problem);
    const rip_cue_sheet cue(request.folder, request.track.overwrite);
    if (const std::string problem = cue.check(); !problem.empty())
        return os_fail(cue.path() + ": " + problem);
    rip_note_disc(disc, data, record);

    // The hidden track first, as Track00, and counted among the tracks
    // where it is written.
    std::vector<rip_cue_file> written;
    const std::string hidden_output = rip_track_output(request, disc, tracks, 0);
    if (rip_hidden_track(request, disc, hidden_output, record) == hidden_rip::written)
        written.push_back({0, os_path_text(os_path(hidden_output).filename())});
    rip_tracks(request, tracks, &disc, request.accuraterip.empty() ? nullptr : &response, record, written);
    rip_write_cue_sheet(cue, disc, written, record);
    const bool logged = rip_close(request, made_folder, log, record);
    return rip_finish(request, record, data, made_folder, logged);
}
