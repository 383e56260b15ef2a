// D: under wine as an audio-CD drive emulated from a disc image (the
// preload library of emulated_drive/): a test puts a BIN/CUE image into the
// drive, with faults if it likes, lists the disc's track files in D:'s
// folder and runs cdaconv.exe on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/disc_image/disc_image.h"

struct emulated_disc {
    std::string name;                     // the image's file name, without extension
    std::vector<uint32_t> track_sectors;  // length of each track
    int first_track = 1;
    bool sparse = false;  // holes of zeros but for a marked sector every 10,000
    std::string image{};  // an existing cue sheet (Linux path) instead of a written image
    std::vector<disc_image_track> content{};  // the tracks' sectors, when not marked ones
};

// The disc of an existing single-BIN cue sheet at `cue` (Linux path).
emulated_disc emulated_disc_of(const std::string& cue);

struct drive_faults {
    int32_t refuse_sector = -1;  // the read covering this disc sector fails
    int32_t gone_sector = -1;    // the medium is gone from this sector on
    bool no_disc = false;        // the drive answers no table of contents
    int32_t delay_ms = 0;        // each request waits this long
    std::string full_folder{};   // a folder (Windows path) whose files take at most 1 MiB
    // The drive model's faults, as CDA_FAULTS gives them on Linux:
    // "fail:SECTOR:COUNT,unstable:SECTOR,cache:SECTORS".
    std::string model{};
};

struct cdaconv_result {
    int exit_code = -1;
    std::string output;  // standard output and error
    int drive_opens = 0;    // CreateFile of the drive
    int drive_closes = 0;   // CloseHandle of the drive
    int subchannel_reads = 0;  // Q sub-channel requests that reached the drive
};

// The folder of the emulated drive's files (Windows path, no trailing
// backslash): the settings file, D:'s folder, the images.
std::string emulated_drive_folder();

// Writes `disc`'s image (its sectors marked, tests/support/sector_content.h), puts it into the drive with `faults` and writes its track files
// into D:\ as the drive's table of contents gives them. Returns an empty
// string or what failed.
std::string emulated_drive_insert(const emulated_disc& disc, const drive_faults& faults = {});

// Changes the faults of the disc in the drive; the track files stay.
std::string emulated_drive_set_faults(const emulated_disc& disc, const drive_faults& faults);

// Compares the data chunk of the 16-bit stereo WAV file `wav` with `bytes`
// bytes of the image from byte `offset` of the disc's first sector. Returns an
// empty string or the first difference.
std::string compare_wav_with_disc(const std::string& wav, const emulated_disc& disc, uint64_t offset,
                                  uint64_t bytes);

// The image's BIN file (Windows path).
std::string emulated_disc_bin(const emulated_disc& disc);

// The drive's opens and closes, by every process, since the log was cleared.
struct emulated_drive_use {
    int opens = 0;
    int closes = 0;
};
void emulated_drive_log_clear();
emulated_drive_use emulated_drive_log();

// The first sector of `track` (a track number of the disc).
uint32_t emulated_disc_track_start(const emulated_disc& disc, int track);

// Runs cdaconv.exe with `arguments` (UTF-8) and waits for it.
cdaconv_result run_cdaconv(const std::vector<std::string>& arguments);

// Starts cdaconv.exe; wait_cdaconv collects it. Its standard error goes to
// the log unless `standard_error` (a HANDLE) is given, its standard output
// too unless `standard_output` is; `creation_flags` go to CreateProcess.
struct cdaconv_process {
    void* process = nullptr;
    unsigned long id = 0;
    std::string log;
};
cdaconv_process start_cdaconv(const std::vector<std::string>& arguments, const std::string& log_name,
                              unsigned long creation_flags = 0, void* standard_output = nullptr,
                              void* standard_error = nullptr);
cdaconv_result wait_cdaconv(cdaconv_process& started);

// A 16-bit PCM WAV file's channel count and data chunk.
struct wav_pcm {
    int channels = 0;
    std::vector<int16_t> samples;
};
std::string read_wav(const std::string& path, wav_pcm& out);

// UTF-8 text in the wide characters of Windows' W functions.
std::wstring utf16(const std::string& utf8);

bool file_exists(const std::string& path);
// The names, in UTF-8, of the files (not folders) in `folder`, which ends in a backslash.
std::vector<std::string> files_in(const std::string& folder);
