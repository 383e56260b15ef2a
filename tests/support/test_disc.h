// Disc images in drives, for the tests that read through the libcdio drive
// backend: a BIN/CUE image written into the running test's scratch folder
// and put into a drive letter (the backend opens what CDA_DRIVE_X names).
//
// On Linux, while a test program that uses these runs, every drive letter
// it has not mapped names a file that does not exist, so no test ever
// reaches the machine's own optical drive. On Windows an unmapped letter is
// the machine's drive of that letter, which the tests of real drives need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sector_content.h"
#include "tools/disc_image/disc_image.h"

// A folder of the running test (of the test suite, in its set-up), made on
// first use; all are removed when the program ends.
std::filesystem::path test_scratch_dir();

// A track whose sectors carry their marks; the track starts at disc sector
// `disc_first_sector`, so the marks count from the disc's start.
disc_image_track marked_track(uint32_t sectors, uint32_t disc_first_sector);
// Marked tracks of these lengths, one after the other from sector 0.
std::vector<disc_image_track> marked_tracks(const std::vector<uint32_t>& lengths);
// Tracks of noise-like PCM of these lengths, one after the other from sector 0.
std::vector<disc_image_track> noise_tracks(const std::vector<uint32_t>& lengths);
// A track of `sectors` sectors holding `stream` repeated from its first byte.
disc_image_track stream_track(uint32_t sectors, std::vector<uint8_t> stream);
// A track of `sectors` sectors holding `bytes` once, from byte `at` of the
// track on, zeros elsewhere.
disc_image_track bytes_track(uint32_t sectors, std::vector<uint8_t> bytes, size_t at = 0);

// Drive `letter` mapped to `source` (a disc image or a device) for the
// object's life; the letter's previous mapping comes back on destruction.
class drive_mapping {
public:
    drive_mapping(char letter, const std::string& source);
    // Drive `letter` not mapped at all: the backend's own default drive.
    // Only for a test that has made sure the machine has no drive.
    explicit drive_mapping(char letter);
    ~drive_mapping();
    drive_mapping(const drive_mapping&) = delete;
    drive_mapping& operator=(const drive_mapping&) = delete;

private:
    std::string variable_;
    bool had_previous_ = false;
    std::string previous_;
};

// What a drive letter that is no drive names: a file that does not exist.
std::string no_drive_source();

// Drive `letter` is no drive for the object's life.
class no_drive {
public:
    explicit no_drive(char letter);

private:
    drive_mapping mapping_;
};

// A disc image of `tracks`, numbered from `first_track`, in drive `letter`
// for the object's life. A write that fails fails the test.
class test_disc {
public:
    test_disc(char letter, const std::vector<disc_image_track>& tracks, int first_track = 1);
    ~test_disc();
    test_disc(const test_disc&) = delete;
    test_disc& operator=(const test_disc&) = delete;

    const std::string& cue() const { return cue_; }
    const std::string& bin() const { return bin_; }
    // "X:\TrackNN.cda" of track `number` in this drive.
    std::string track_path(int number) const;
    // The bytes of `count` sectors of the BIN file from sector `first` on.
    std::vector<uint8_t> bin_sectors(uint32_t first, uint32_t count) const;

private:
    char letter_;
    std::string cue_;
    std::string bin_;
    drive_mapping mapping_;
};
