// The checksums a converted track gets: a whole track's of its bytes as read
// (what the databases hold), summed off the thread that reads and writes; a
// cut's CRC32 of the samples written; and a decoded DTS track's CRC32 of the
// audio written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/checksum/checksum_thread.h"
#include "cdaconv/convert/convert.h"
#include "cdaconv/convert/sample_output.h"
#include "framework/framework_host.h"

class track_feeds {
public:
    track_feeds(const track_request& request, const AVCodecContext* context);
    track_feeds(const track_feeds&) = delete;
    track_feeds& operator=(const track_feeds&) = delete;

    // Where the sample sink sums the samples it writes; null: nowhere.
    track_checksums* written() { return !whole_ ? &sums_ : dts_written_ ? &written_sums_ : nullptr; }
    // CD-DA decoded as it is: the sample block holds the track's bytes as
    // read, and the sums are made from it where it is, without a copy.
    void sum_from(sample_block& block)
    {
        if (from_block_)
            block.sum_into(summing_);
    }
    // The track's bytes as read (moved by the read offset).
    void add_read(const uint8_t* data, size_t size)
    {
        if (whole_ && !from_block_)
            summing_.add(data, size);
    }
    // Waits until every byte given is in the sums.
    void finish() { summing_.finish(); }
    // The sums into the report, once finished.
    void fill(track_report& report) const;

private:
    bool whole_;        // checksums need the whole track
    bool accuraterip_;  // a whole track of a known disc's audio session
    bool from_block_;
    bool dts_written_;  // a whole DTS track decoded: its audio's CRC32 too
    track_checksums sums_;
    checksum_thread summing_;
    track_checksums written_sums_{false, false};
};
