// A FLAC file that a cue sheet names as a track's data (rippers write
// FILE "Track01.flac" WAVE): its 16-bit 44.1 kHz stereo samples, decoded
// with libFLAC as they are read, as the bytes a WAVE file's data would hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cd_image_flac {
public:
    ~cd_image_flac();
    cd_image_flac(const cd_image_flac&) = delete;
    cd_image_flac& operator=(const cd_image_flac&) = delete;

    // Opens `path` (`name` as the sheet names it, for messages). Null with
    // why in *error when it is no FLAC file of CD audio.
    static std::unique_ptr<cd_image_flac> open(const std::string& path, const std::string& name,
                                               std::string* error);

    // The bytes of its samples: 4 a stereo frame.
    uint64_t data_bytes() const { return total_frames_ * 4; }

    // `bytes` of the samples' bytes from `offset`, all within data_bytes();
    // false when the file cannot be decoded there.
    bool read(uint64_t offset, uint32_t bytes, uint8_t* out);

    // libFLAC's callbacks.
    void take_frame(uint64_t first, uint32_t frames, const int32_t* const* channels);
    void take_stream_info(uint64_t total, unsigned channels, unsigned bits, unsigned rate);

private:
    cd_image_flac();
    // libFLAC's decoder, whose type has no name to declare here.
    struct decoder;
    std::unique_ptr<decoder> decoder_;
    uint64_t total_frames_ = 0;
    unsigned channels_ = 0, bits_ = 0, rate_ = 0;
    std::vector<uint8_t> frame_;   // the last decoded block, as bytes
    uint64_t frame_first_ = 0;     // its first stereo frame
    bool have_frame_ = false;
};
