// Input formats for the framework's tests: each instance claims files that
// begin with its signature, with its score, and counts the calls it gets.
#pragma once

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/framework_host.h"

// Gives tests an input format whose callbacks return preset results and record how they were
// called. A test fills in the state, registers the format, lets the framework drive it, then reads
// the counters and captured arguments back. State and record are static per template number, so
// formats used side by side need different numbers, and counts carry over between tests in one
// process unless the test resets them.
struct fake_format_state {
    const char* signature = "";
    int score = 0;
    int header_result = 0;       // what read_header returns
    bool header_makes_stream = false;
    // The stream the header makes: its time base (none: the framework's) and
    // duration in it, and the file's duration as the format sets it.
    AVRational stream_time_base = {0, 0};
    int64_t stream_duration = AV_NOPTS_VALUE;
    int64_t file_duration = AV_NOPTS_VALUE;
    int packet_bytes = 16;       // payload of each read_packet
    int packet_result = 0;       // negative: read_packet fails after allocating
    int seek_result = 0;

    // What happened.
    int probes = 0, headers = 0, packets = 0, closes = 0, seeks = 0;
    // The -1 here and in the seek fields means no call has been recorded yet, since 0 could be a
    // real value.
    int last_probe_size = -1;
    bool probe_padding_zero = false;
    bool priv_zero_filled = false;
    bool had_pb = false;
    std::string filename;
    int seek_stream = -1, seek_flags = -1;
    int64_t seek_timestamp = 0;
};

template <int N>
struct fake_format {
    static inline fake_format_state state;

    static int probe(AVProbeData* p)
    {
        ++state.probes;
        state.last_probe_size = p->buf_size;
        state.probe_padding_zero = true;
        // Reads 32 bytes beyond buf_size, so the caller's buffer must extend at least that far;
        // one nonzero byte clears the flag.
        for (int i = 0; i < 32; ++i)
            state.probe_padding_zero = state.probe_padding_zero && p->buf[p->buf_size + i] == 0;
        const size_t n = std::strlen(state.signature);
        // The length test comes first so that memcmp never reads past the probed data when the
        // file is shorter than the signature.
        if (p->buf_size < int(n) || std::memcmp(p->buf, state.signature, n) != 0)
            return 0;
        return state.score;
    }
    static int read_header(AVFormatContext* s, AVFormatParameters*)
    {
        ++state.headers;
        const auto* priv = static_cast<const unsigned char*>(s->priv_data);
        // A null private area counts as not zero-filled; otherwise all priv_data_size bytes must
        // be 0.
        state.priv_zero_filled = priv != nullptr;
        for (int i = 0; priv != nullptr && i < record.priv_data_size; ++i)
            state.priv_zero_filled = state.priv_zero_filled && priv[i] == 0;
        state.had_pb = s->pb != nullptr;
        state.filename = s->filename;
        if (state.header_makes_stream) {
            AVStream* st = av_new_stream(s, 0);
            if (st == nullptr)
                return AVERROR_ENOMEM;
            if (state.stream_time_base.den != 0)
                st->time_base = state.stream_time_base;
            st->codec->codec_type = CODEC_TYPE_AUDIO;
            st->duration = state.stream_duration;
            // Set only along with a stream: without header_makes_stream, file_duration has no
            // effect.
            s->duration = state.file_duration;
        }
        // Returned after the stream is made, so a negative header_result simulates a header that
        // fails with a stream already attached to the context.
        return state.header_result;
    }
    static int read_packet(AVFormatContext*, AVPacket* pkt)
    {
        ++state.packets;
        if (int ret = av_new_packet(pkt, state.packet_bytes); ret < 0)
            return ret;
        std::memset(pkt->data, 0x5A, size_t(state.packet_bytes));
        // On a preset failure the packet still holds its payload, which leaves the release to the
        // caller. Zero or positive presets are ignored and the packet size is returned.
        return state.packet_result < 0 ? state.packet_result : pkt->size;
    }
    static int read_close(AVFormatContext*)
    {
        ++state.closes;
        return 0;
    }
    static int read_seek(AVFormatContext*, int stream, int64_t timestamp, int flags)
    {
        ++state.seeks;
        state.seek_stream = stream;
        state.seek_timestamp = timestamp;
        state.seek_flags = flags;
        return state.seek_result;
    }

    static inline AVInputFormat record = {
        .name = "fake",
        .long_name = "fake format",
        .priv_data_size = 24,
        .read_probe = probe,
        .read_header = read_header,
        .read_packet = read_packet,
        .read_close = read_close,
        .read_seek = read_seek,
    };

    static AVInputFormat* registered(const char* name, const char* signature, int score)
    {
        // Changes the one record of this template number, so a second call renames the same format
        // instead of making another. The signature pointer is kept, not its text, so the string
        // must outlive later probes.
        record.name = name;
        state.signature = signature;
        state.score = score;
        av_register_input_format(&record);
        return &record;
    }
};

// A folder of files for one test, removed afterwards.
struct scratch_folder {
    std::filesystem::path dir;
    // The clock ticks in the name keep folders of successive runs with the same test name apart.
    explicit scratch_folder(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / ("cda_host_" + name + "_" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
    {
        std::filesystem::create_directories(dir);
    }
    ~scratch_folder() { std::filesystem::remove_all(dir); }

    std::string file(const std::string& name, const std::string& content) const
    {
        const auto p = dir / name;
        // The temporary stream is closed at the end of this statement, so the content is written
        // out before the path is returned. Binary mode keeps the bytes as given.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
};
