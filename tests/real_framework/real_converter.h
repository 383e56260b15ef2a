// The converter's part, played against the real generation-52 libraries:
// cda.plg loaded and opened, track files opened, read, decoded, seeked and
// closed through the libraries' own functions, as a converter calls them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/real_framework/converter_calls.h"

// cda.plg loaded into the process and its plugin_open called once.
struct loaded_plugin {
    void* library = nullptr;
    plugin_open_fn open = nullptr;
    plugin_close_fn close = nullptr;  // what plugin_open stored into the slot
    int open_result = -1;
    std::string error;                // why loading failed, empty when it did not
};

// Registers the libraries' own formats and codecs, loads cda.plg and calls
// its plugin_open. Loaded once per process; later calls return the same.
const loaded_plugin& load_plugin_once();

// The framework's list entries named `name`, in list order.
std::vector<AVInputFormat*> formats_named(const char* name);
std::vector<AVCodec*> codecs_named(const char* name);

// A track file opened as a converter opens it: av_open_input_file, then
// av_find_stream_info; the stream's decoder on request. The destructor
// closes the decoder and the file.
class converter_track {
public:
    explicit converter_track(const std::string& path);
    ~converter_track();
    converter_track(const converter_track&) = delete;
    converter_track& operator=(const converter_track&) = delete;

    int open_result() const { return open_result_; }
    int stream_info_result() const { return stream_info_result_; }
    AVFormatContext* context() const { return context_; }
    AVStream* stream() const { return context_->streams[0]; }

    // The file's and the stream's durations in microseconds, as the open
    // left them and after av_find_stream_info. The stream's is read in its
    // own time base.
    int64_t file_duration_opened = 0, stream_duration_opened = 0;
    int64_t file_duration_found = 0, stream_duration_found = 0;

    // avcodec_find_decoder for the stream's codec id, then avcodec_open.
    // Returns avcodec_open's result (-1 when no decoder is found).
    int open_decoder();
    const char* decoder_name() const;

    // av_read_frame up to the end: every payload appended to `bytes` and, with
    // a decoder open, decoded into `pcm`. Returns the result that ended it.
    int read_to_end(std::vector<uint8_t>& bytes, std::vector<int16_t>* pcm = nullptr);
    // One av_read_frame; the payload appended to `bytes`.
    int read_one(std::vector<uint8_t>& bytes);
    int seek(int stream_index, int64_t timestamp, int flags = 0);

    // avcodec_decode_audio2 calls that failed.
    int decode_errors = 0;

private:
    void decode(const uint8_t* data, int size, std::vector<int16_t>& pcm);

    AVFormatContext* context_ = nullptr;
    int open_result_ = -1;
    int stream_info_result_ = -1;
    bool decoder_open_ = false;
};

// A stream time in microseconds, from a count of its time base.
int64_t stream_time_us(const AVStream* stream, int64_t count);
