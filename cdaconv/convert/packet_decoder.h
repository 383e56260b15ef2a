// A track's packets into blocks of samples: decoded by the stream's decoder,
// or copied unchanged (--copy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cdaconv/convert/sample_output.h"
#include "cdaconv/output/output.h"
#include "cdaconv/reading/reading.h"
#include "framework/framework_host.h"

class packet_decoder {
public:
    // `batch`: the block goes out when full; else after each packet (-t).
    // `data_offset`: the file offset of the first sample written. `reader`
    // tells where a failure is, `name` the track's path.
    packet_decoder(AVCodecContext* context, bool batch, size_t data_offset, sample_sink& sink,
                   const output_target& target, const track_reader& reader, const std::string& name);

    const AVCodecContext* context() const { return context_; }
    sample_block& block() { return block_; }

    // The bytes decoded into the block, the block handed to the sink when
    // full. False with the one-line message.
    bool decode(const uint8_t* data, size_t size, std::string& error);
    // The bytes' whole stereo frames copied into the block; a frame split
    // between two packets is completed by the next.
    bool copy(const uint8_t* data, size_t size, std::string& error);
    // The block's samples to the sink; `last` at the end of the track.
    bool flush(std::string& error, bool last = false) { return block_.flush(sink_, context_, error, last); }

private:
    AVCodecContext* context_;
    sample_block block_;
    sample_sink& sink_;
    const output_target& target_;
    const track_reader& reader_;
    const std::string& name_;
    // The bytes of a stereo frame split between two packets (--copy).
    uint8_t split_[4] = {};
    size_t split_bytes_ = 0;
};
