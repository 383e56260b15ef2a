// A rip's reading of a track, in disc order: the plug-in's packets, a
// refused read taken again, and cdaconv's own reading of the drive for what
// the packets cannot give: sectors re-read one at a time after a refused
// read, the test pass of test & copy, and the sample frames beyond a
// track's ends that a read offset needs. cdaconv opens the drive itself
// (one open, when first needed) through the platform's drive interface; the
// track's place comes from the run's one reading of the disc.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/drive/drive.h"
#include "framework/framework_host.h"
#include "platform/cd_unique_drive.h"

// How the tracks of a run are read.
struct read_settings {
    // The drive's read offset in sample frames; none when the user set none.
    std::optional<int32_t> offset;
    int retries = 10;   // new requests for a refused sector before it counts as lost
    bool test = false;  // test & copy: every track read twice, the CRC32s compared
};

inline constexpr int32_t read_offset_limit = 5880;

// How a re-read is made to reach the disc rather than the drive's cache:
// a read of this many sectors far from the position, over any audio cache
// drives have (a few MB).
inline constexpr int32_t cache_defeat_sectors = 1800;
inline constexpr const char* cache_defeat_text = "a read of 1800 sectors far from the position";

// Sectors a request of cdaconv's own reading asks for: 63,504 bytes, the
// most that fits in the 64 KiB transfer many drives and adapters take at once.
inline constexpr int32_t read_request_sectors = 27;

// The blocks of one request each that cdaconv's own reading holds: the
// reader thread is at most this many requests ahead of the caller.
inline constexpr int32_t read_ahead_blocks = 4;

// Where the bytes of a run of frames go, in disc order; false stops the run.
using frame_sink = std::function<bool(const uint8_t* data, size_t size)>;

class drive_sectors {
public:
    // Reads the disc of `disc` (readable) in the drive `path` names; sectors
    // at and after `end` (the audio session's lead-out) are not read.
    drive_sectors(const track_path& path, const disc_layout& disc, int retries);
    // The same through any backend (tests).
    drive_sectors(cd_drive drive, const track_path& path, const disc_layout& disc, int retries);

    // Reads disc frames [first, first + count) (frame 0 is sector 0's first)
    // into `out`; frames before the disc's first or at and past its end are
    // zeros, and counted in zero_frames(). False with `error` when a sector
    // failed every retry.
    bool read_frames(int64_t first, int64_t count, uint8_t* out, std::string& error);

    // The same frames handed to `take` as they are read, in requests of
    // read_request_sectors: while `take` has one block (on this thread), a
    // reader thread already asks the drive for the next, into a small ring
    // of blocks, so a drive that streams is not left idle between requests.
    // The retries are those of read_sectors. False with `error` empty when
    // `take` stopped the run; false with `error` when a sector failed every
    // retry, the blocks before it taken.
    bool stream_frames(int64_t first, int64_t count, const frame_sink& take, std::string& error);

    // Reads `count` sectors from `sector` into `out`, in one request; on a
    // refusal, each sector again on its own with up to `retries` new
    // requests, the cache defeated before each. False with `error` when
    // one sector failed them all (failed_sector() says which).
    bool read_sectors(int32_t sector, int32_t count, uint8_t* out, std::string& error);

    // Makes the next reads of sectors `first` ... `last` reach the disc.
    void defeat_cache(int32_t first, int32_t last);

    // Sectors that needed a retry, in the order met.
    const std::vector<int32_t>& suspicious() const { return suspicious_; }
    int retries_made() const { return retries_made_; }
    int64_t zero_frames() const { return zero_frames_; }
    int32_t failed_sector() const { return failed_sector_; }

private:
    bool open(std::string& error);
    bool request(int32_t sector, int32_t count, uint8_t* out);

    track_path path_;
    int32_t end_;
    int retries_;
    cd_drive drive_;
    cd_unique_drive opened_;
    std::vector<int32_t> suspicious_;
    int retries_made_ = 0;
    int64_t zero_frames_ = 0;
    int32_t failed_sector_ = -1;
};

// A track's bytes moved by a read offset: frame k of the output is frame
// k + offset of the bytes fed in, counted from the same first frame. The
// frames the shift takes from before the first fed (a negative offset) or
// after the last (a positive one) come from the caller: head() before any
// feed, tail() at the end.
class frame_shift {
public:
    explicit frame_shift(int32_t offset) : offset_(offset) {}

    int32_t offset() const { return offset_; }
    // Frames the output starts with that come before the fed bytes.
    int64_t head_frames() const { return offset_ < 0 ? -int64_t(offset_) : 0; }
    // Frames the output ends with that come after them.
    int64_t tail_frames() const { return offset_ > 0 ? offset_ : 0; }

    // Passes `size` fed bytes on, moved, to emit(data, size): whole frames
    // (the fed bytes come in whole frames).
    template <class Emit> void feed(const uint8_t* data, size_t size, Emit&& emit)
    {
        if (skip_ > 0) {
            const size_t dropped = std::min<size_t>(skip_, size);
            skip_ -= dropped;
            data += dropped;
            size -= dropped;
        }
        const size_t hold = static_cast<size_t>(head_frames()) * 4;
        if (hold == 0) {
            if (size > 0)
                emit(data, size);
            return;
        }
        // A negative offset delays the bytes: the last `hold` are kept back.
        const size_t total = held_.size() + size;
        if (total <= hold) {
            held_.insert(held_.end(), data, data + size);
            return;
        }
        size_t out = total - hold;
        const size_t from_held = std::min(out, held_.size());
        if (from_held > 0)
            emit(held_.data(), from_held);
        out -= from_held;
        if (out > 0)
            emit(data, out);
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(from_held));
        held_.insert(held_.end(), data + out, data + size);
    }

    // The frames before the first fed, which starts at disc frame
    // `first_fed`, read from the drive (emitted before any feed).
    template <class Emit> bool head(drive_sectors& drive, int64_t first_fed, Emit&& emit, std::string& error)
    {
        return edge(drive, first_fed - head_frames(), head_frames(), emit, error);
    }
    // The frames after the last fed, which ends before disc frame `end_fed`.
    template <class Emit> bool tail(drive_sectors& drive, int64_t end_fed, Emit&& emit, std::string& error)
    {
        return edge(drive, end_fed, tail_frames(), emit, error);
    }

private:
    template <class Emit>
    static bool edge(drive_sectors& drive, int64_t first, int64_t frames, Emit&& emit, std::string& error)
    {
        if (frames == 0)
            return true;
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 4);
        if (!drive.read_frames(first, frames, bytes.data(), error))
            return false;
        emit(bytes.data(), bytes.size());
        return true;
    }

    int32_t offset_;
    size_t skip_ = offset_ > 0 ? static_cast<size_t>(offset_) * 4 : 0;
    std::vector<uint8_t> held_;
};

// The CRC32 of a pass over a track, with its value at each second of the
// track, so that two passes that differ tell where they part.
class pass_crc {
public:
    void add(const uint8_t* data, size_t size);
    uint32_t value() const { return ~state_; }
    // The whole seconds up to which two passes agree.
    static int64_t seconds_alike(const pass_crc& a, const pass_crc& b);

private:
    uint32_t state_ = 0xFFFFFFFFu;
    uint64_t bytes_ = 0;
    std::vector<uint32_t> marks_;  // the state after each whole second
};

// The read offsets --find-offset tries, -limit ... limit, as --offset takes them.
inline constexpr int32_t offset_search_limit = 2940;

// For each read offset o of the search (index o + limit), the highest
// confidence of the database entries of the track that its sums (v1, or v2)
// match read with that offset, or -1. `frames` are the track's stereo frames
// with `limit` more on each side, as the drive gives them; the edge tracks
// leave out their first and last frames as their sums do.
std::vector<int> offset_search_track(const std::vector<uint32_t>& frames, bool first_of_disc, bool last_of_disc,
                                     const std::vector<accuraterip_entry>& entries);

// A read offset that makes tracks of the search match the database file.
struct offset_match {
    int32_t offset = 0;
    std::vector<int> confidences;  // of the tracks it makes match, in disc order
    int total() const;
};

// What the search over a disc found: the tracks searched, and the matching
// offsets, the most likely first (more tracks, then more confidence, then
// nearer 0).
struct offset_search_result {
    size_t tracks = 0;
    std::vector<offset_match> matches;
};

// Reads the disc's first audio tracks of 10 s or more (three at most), each
// once with the frames around it, and matches each at every offset of the
// search against the database file's chunks. False with the message when
// the disc has no such track or a read fails.
bool offset_search_disc(const disc_layout& disc, const std::vector<accuraterip_chunk>& chunks, int retries,
                        offset_search_result& result, std::string& error);

// How a track was read, for its report and the rip log.
struct read_record {
    std::optional<int32_t> offset;       // the read offset applied; none when not set
    int64_t zero_frames = 0;             // frames the offset took from outside the disc, zeros
    int retries = 0;                     // new requests made for refused sectors
    std::vector<int32_t> suspicious;     // disc sectors that needed them, in disc order
    int32_t first_sector = 0;            // the track's, for the times of those
    std::optional<uint32_t> test_crc32;  // the test pass's CRC32 (--test)
};

// Where a track_reader hands what it reads. A call that returns false with
// the one-line message in `message` stops the reading.
class track_sink {
public:
    virtual ~track_sink() = default;
    // The track's bytes in disc order, moved by the read offset where one
    // applies: the frames it brings in from before the track first, those
    // from after it last.
    virtual bool take_bytes(const uint8_t* data, size_t size, std::string& error) = 0;
    // A packet as the plug-in gave it, once its bytes are taken.
    virtual bool take_packet(const uint8_t* /*data*/, size_t /*size*/, std::string& /*message*/) { return true; }
    // The track is read `bytes` from where the packets began.
    virtual void read_to(int64_t /*bytes*/) {}
    // Whether to read on; false once the sink holds all it wants.
    virtual bool wants_more() const { return true; }
};

// What a track_reader reads: an opened track, at the place its packets
// begin, on the drive the run read; or, with no input, the hidden track
// (Track00), which the plug-in does not serve and cdaconv reads from the
// drive itself.
struct track_read_request {
    track_path track;
    AVFormatContext* input = nullptr;  // null: the hidden track, read from the drive
    const disc_layout* disc = nullptr;  // the run's reading of the drive; null: the path names none
    read_settings reading;
    int64_t start_seconds = 0;          // whole seconds of the track before the packets (a seek)
};

// Reads a track in disc order into a sink: the test pass (test & copy), the
// frames before the track a negative read offset takes, the packets, each
// refused read taken again after cdaconv read its run itself, and the
// frames after the track a positive offset takes. Its own messages start
// with the track's path.
class track_reader {
public:
    explicit track_reader(const track_read_request& request);
    // The same through `drive`, which the run's other readers share (one
    // open of the drive); record() then counts what all of them met.
    track_reader(const track_read_request& request, drive_sectors& drive);
    track_reader(const track_reader&) = delete;
    track_reader& operator=(const track_reader&) = delete;

    // False with the one line of what failed (the sink's, or the reader's).
    bool read(track_sink& sink, std::string& error);
    // Whether what was read stands: a track read to its end that ends
    // before the table of contents says lost its tail (the disc changed),
    // and the test pass and the copy agree.
    bool verify(std::string& error) const;
    // The track's frames with `margin` frames more on each side, read by
    // cdaconv from the drive (no input needed), into the sink's take_bytes;
    // the frames outside the disc are zeros. False with the drive's error
    // (without the track's path), or the sink's message.
    bool read_around(int64_t margin, track_sink& sink, std::string& error);

    // The bytes are moved by a read offset.
    bool shifted() const { return shift_.has_value(); }
    int64_t bytes_read() const { return bytes_read_; }
    // Where reading has got to, h:mm:ss.cc in the track.
    std::string time_read() const;
    read_record record() const;

private:
    bool test_pass(std::string& error);
    bool read_drive(track_sink& sink, std::string& error);
    bool read_packets(track_sink& sink, std::string& error);
    bool read_retrying(AVPacket& packet, int& result, std::string& error);
    bool recover_run(std::string& error);
    bool take(track_sink& sink, const uint8_t* data, size_t size, std::string& error);
    bool edge(track_sink& sink, bool head, std::string& error);
    std::string failure(int result) const;
    int64_t sector_read() const;

    const track_read_request request_;
    disc_track hidden_;                 // the hidden track's place, where it is read
    const disc_track* place_;           // the track on the disc; null when the run has no disc
    std::optional<drive_sectors> own_drive_;
    drive_sectors* drive_ = nullptr;    // cdaconv's own reading; null without the track's place
    std::optional<frame_shift> shift_;
    int64_t bytes_read_ = 0;            // of the packets
    bool read_to_end_ = false;
    pass_crc test_crc_, copy_crc_;
    int64_t test_zero_frames_ = 0;      // of the drive's zero frames, those of the test pass
    std::vector<int32_t> refused_;      // refused runs no sector of which was refused again
    int plugin_retries_ = 0;            // the plug-in's reads asked again
};
