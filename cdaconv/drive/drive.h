// The disc in a drive, as cdaconv sees it: read once a run through the
// platform's drive interface (one open of the drive), judged by the
// platform's table-of-contents rules, and kept as one model of the disc
// from which the listing, the lengths, the ids, the log and the refusals
// are all computed. Also the track files the drive shows, and the track
// path parsed once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cd_drive.h"
#include "platform/cd_toc.h"
#include "platform/cd_toc_read.h"
#include "platform/cd_toc_session.h"

// A track file's path, parsed once by the track path rules: D:\Track01.cda
// is track 1 of drive D, device \\.\D:.
struct track_path {
    std::string text;        // as given
    char letter = 0;         // the drive, upper case; 0 when the path names none
    int32_t number = 0;      // 0 when the path names no track
    // Track00.cda: the audio before the disc's first track (number 0).
    bool hidden = false;
    char device[7] = "";     // "\\.\D:"

    // "D:", or empty when the path names no drive.
    std::string drive() const { return letter != 0 ? std::string(1, letter) + ":" : std::string(); }
};

track_path track_path_of(const std::string& text);

// "X:\TrackNN.cda" of drive `letter`.
track_path track_path_on(char letter, int number);

// What a track holds, where the reading looked (--info D:).
enum class track_content { not_looked, data, pcm, dts, unreadable };

struct disc_track {
    int number = 0;
    int32_t start = 0;   // logical sector
    int32_t length = 0;  // sectors, up to the next track or the lead-out
    bool data = false;
    // Whether the track can be served, by the platform's rules.
    cd_toc_status status = cd_toc_status::ok;
    // The first sector of the track for which the disc image holds no data
    // (a data file shorter than its sheet), or -1.
    int64_t missing_from = -1;
    track_content content = track_content::not_looked;
    // Filled where a backend gives them; empty (or false) where none does yet.
    std::vector<int32_t> indexes;  // logical sectors of index 00 (if any) and 01, 02, ...
    bool pre_emphasis = false;
    bool copy_permitted = false;
    bool four_channel = false;
    std::string isrc;
    std::string title;
    std::string performer;
    std::string songwriter;
    std::string composer;
};

// Whether the pregaps of the tracks were looked for in the Q sub-channel.
enum class gap_detection { not_done, done, not_available };

// What the hidden track before track 1 holds, where the reading looked.
enum class hidden_track_content { not_looked, silent, audio, unreadable };

struct disc_layout {
    char letter = 0;  // the drive, upper case
    // ok once the drive opened and its table of contents passed the rules;
    // else why not, with the drive's own words for no_drive.
    cd_toc_status status = cd_toc_status::not_opened;
    std::string reason;
    cd_toc toc{};                    // as the drive gave it
    std::vector<disc_track> tracks;  // disc order
    int32_t lead_out = 0;            // logical sector
    std::string catalog;             // the disc's media catalog number, where known
    std::string title;
    std::string performer;
    std::string songwriter;
    // What the disc image says about how it is read, one line each.
    std::vector<std::string> notes;
    hidden_track_content hidden = hidden_track_content::not_looked;
    gap_detection gaps = gap_detection::not_done;

    // The hidden track, by the platform's rule: the sectors from the disc's
    // first to the start of its first track when that is an audio track
    // starting later (audio in its pregap); 0 when there is none.
    int32_t hidden_track_sectors() const;
    // The hidden track as a track of the disc: number 0, from sector 0 to
    // the first track's start; none when the disc has no hidden track.
    std::optional<disc_track> hidden_track() const;
    // The disc's first track's number (1, or later on a disc numbered from
    // a later track); 1 for a disc of no tracks.
    int first_track_number() const { return tracks.empty() ? 1 : tracks.front().number; }
    // Who made the drive, from its inquiry data; none for a disc image.
    cd_inquiry_status inquiry_status = cd_inquiry_status::no_answer;
    cd_drive_inquiry inquiry;
    // What the drive reads from, as the drive says (no name where it gives
    // none).
    cd_drive_source source;

    bool readable() const { return status == cd_toc_status::ok; }
    // "D:".
    std::string drive() const { return std::string(1, letter) + ":"; }
    // The line that says why the disc cannot be read ("no disc in drive D: ...").
    std::string failure() const;

    const disc_track* track(int number) const;
    // Why track `number` cannot be served, in one line; empty when it can.
    std::string refusal(int number) const;
    // "tracks 1-3" or "track 3": the track numbers the table of contents names.
    std::string track_range() const;
    // The data tracks, in disc order.
    std::vector<int> data_tracks() const;
    // Where the disc image ends inside track `number`, in sectors from the
    // track's start, after a read was refused at sector `refused` of the
    // track (the read asked for at most one packet); none when the image
    // holds the sectors of that read.
    std::optional<int64_t> image_end(int number, int64_t refused) const;

    // The audio session as the platform's rules find it in the table of
    // contents (all zeros for a model built by hand, which is then one
    // session of all its tracks).
    cd_toc_audio_session audio_session;
    // The tracks of the audio session, counted from the first: all but the
    // data track that closes an Enhanced CD. Its lead-out: the disc's, or
    // an Enhanced CD's first session's.
    size_t audio_session_tracks() const;
    int32_t audio_session_lead_out() const;
    // Whether track `number` is an audio track of the audio session, and
    // whether it is that session's first or last.
    bool audio_session_place(int number, bool* first, bool* last) const;
};

// Reads the disc in drive `letter` (upper case) through one open of the
// drive: its table of contents, what its image says and, with `look_inside`,
// what each audio track holds (the plug-in's DTS detection on the track's
// first sectors, read through the same open). A drive or disc that cannot
// be read gives a layout whose status and failure() say why.
disc_layout drive_read_disc(char letter, bool look_inside = false);

// Takes what the disc says of itself into `disc`: its notes, catalog
// number, ISRCs and CD-Text, each text cleaned for every output (see
// text_clean), a catalog number or ISRC without its form left out with a
// warning among the notes. One file (disc_text.cpp).
void disc_take_text(disc_layout& disc, const cd_disc_text& text);

// Finds each audio track's pregap (INDEX 00) from the Q sub-channel of the
// opened drive: a binary search over the sectors between the track before
// and the track's INDEX 01 for the first that names the track. Sets
// disc.gaps, and each track's indexes to {INDEX 00, INDEX 01} where it has
// a pregap; then INDEX 02 and later, each the first sector whose Q names it,
// appended. One file (disc_gaps.cpp).
void disc_find_gaps(cd_drive drive, cd_drive_handle opened, disc_layout& disc);

// The same from a table of contents already read (tests, and the disc of a
// drive whose image adds nothing).
disc_layout disc_layout_from_toc(char letter, const cd_toc& toc);

// The tracks --all rips: the audio tracks of the disc's table of contents,
// on every system (the .cda files a drive's folder shows are only names).
// False with the one-line cause when the disc cannot be read.
bool track_list_drive(const disc_layout& disc, std::vector<int>& tracks, std::string& error);
