// The hidden track of --all: audio a disc holds before its first track,
// from its first sector to that track's start, written as Track00 beside
// the tracks when it holds any sample that is not zero.
#pragma once

#include <string>

#include "cdaconv/disc/disc.h"
#include "cdaconv/disc/rip_record.h"
#include "cdaconv/drive/drive.h"

enum class hidden_rip {
    none,     // the disc has no hidden track
    silent,   // it holds digital silence only, said in one line
    written,  // written to `output`, its CRC32 in the log
    failed,   // reading or writing failed, said in one line
};

// Reads the hidden track of `disc` from its drive as every track is read
// (offset, retries, test pass) and writes it to `output` as every track is
// converted (container, tags); a track it tries to write goes into `record`
// as track 0.
hidden_rip rip_hidden_track(const disc_rip_request& request, const disc_layout& disc, const std::string& output,
                            rip_record& record);
