// The disc behind a drive letter: a disc image (on both systems) or, on
// Linux, an optical drive through libcdio, each kind read by its own
// backend behind one interface. Internal to the platform library.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/cd_disc_text.h"
#include "platform/cd_drive.h"
#include "platform/cd_toc.h"

class cd_linux_disc {
public:
    virtual ~cd_linux_disc() = default;
    // The table of contents; false when the disc has no usable one.
    virtual bool read_toc(cd_toc* toc) = 0;
    // `count` raw sectors from `sector` into `buffer`; false when any of them
    // lies past the data present or cannot be read.
    virtual bool read_raw(uint32_t sector, uint32_t count, void* buffer, uint32_t* delivered) = 0;
    // The first of `count` sectors from `sector` that lies before the lead-out
    // but for which the image holds no data (a data file shorter than its cue
    // sheet says), or -1: each has data, or the disc is no such image.
    virtual int64_t missing_sector(uint32_t, uint32_t) const { return -1; }
    // Whether the last track begins a later session. A disc image holds an
    // Enhanced CD's session gap when the cd_toc_session_gap sectors before
    // its closing data track are digital silence (an image reader that knows
    // more says so); one without the gap keeps its positions, so no audio is
    // cut from the track before the data track.
    virtual cd_toc_session last_session();
    // The track and index numbers the Q sub-channel gives at `sector`; false
    // where the source has none to give.
    virtual bool read_q(uint32_t, int*, int*) { return false; }
    // The optical drive's inquiry data; a disc image has none.
    virtual cd_inquiry_status inquiry(cd_drive_inquiry*) const { return cd_inquiry_status::image; }
    // What the drive letter reads from, as the opener named it.
    const cd_drive_source& source() const { return source_; }
    void set_source(cd_drive_source source) { source_ = std::move(source); }

    // Lines for the user on how the image was read (a data file found under
    // another name, a damaged part left out); the plug-in shows none of them.
    const std::vector<std::string>& notes() const { return notes_; }
    void add_note(std::string line) { notes_.push_back(std::move(line)); }

    // The catalog number, ISRCs and CD-Text the source holds.
    const cd_disc_text& text() const { return text_; }
    cd_disc_text& text() { return text_; }

protected:
    // The image's answer, decided at its first table of contents.
    cd_toc_session image_session();

private:
    bool session_decided_ = false;
    cd_toc_session session_ = cd_toc_session::unknown;
    std::vector<std::string> notes_;
    cd_disc_text text_;
    cd_drive_source source_;
};

// Each opener returns null and says why in *error when the source cannot be
// read.
cd_linux_disc* cd_cue_disc_open(const char* cue_path, std::string* error);
cd_linux_disc* cd_libcdio_device_open(const char* device, std::string* error);
cd_linux_disc* cd_toc_disc_open(const char* toc_path, std::string* error);
cd_linux_disc* cd_nrg_disc_open(const char* nrg_path, std::string* error);

// A disc image by its name's extension: a .cue sheet, a cdrdao .toc or an
// .nrg image (case aside). Null and why in *error when it cannot be read,
// or is none of them: "PATH: not a disc image this reads (...)BESIDES".
cd_linux_disc* cd_image_disc_open(const char* path, const char* besides, std::string* error);

// The drive operations over an opened disc object as the handle (released
// by deleting it), with the backend's own `open`, which returns one
// (cd_disc_drive.cpp, on both systems).
cd_drive_ops cd_disc_drive_ops(cd_drive_handle (*open)(void*, const char*, std::string*));

// libcdio keeps process-wide state (its log handler, its drivers' state):
// one open at a time. The platform library is one shared object per
// process, so the plug-in and the framework take the same lock.
std::mutex& cd_image_parser_lock();

// Entry `index` of a table of contents; lead-out entries take track 0xAA.
void cd_toc_set_entry(cd_toc& toc, int index, uint8_t track, int32_t sector, bool data);
// First/last track and length for `tracks` tracks plus the lead-out entry.
void cd_toc_set_header(cd_toc& toc, uint8_t first, int tracks);
