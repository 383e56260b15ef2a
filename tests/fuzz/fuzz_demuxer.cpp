// The "CDA" input format through the framework: fuzzed probe bytes, a
// fuzzed disc (table of contents, sectors, faults) behind the platform drive,
// and a fuzzed mix of packet reads and seeks to fuzzed times, the extremes of
// 64 bits included.
//
// Checked: the probe's score, that an open either fails with -5 or -12 and
// leaves no drive handle behind or declares one stream, that every read
// gives a packet of at most four sectors or -5 or -1, that a seek stamps the
// exact time or fails with -5, that no request reaches the drive after a release (the drive
// checks each handle), and that the close leaves no handle open.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demux/cda_demuxer.h"
#include "framework/framework_host.h"
#include "tests/fuzz/fuzz_drive.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

fuzz_drive* current_drive = nullptr;

constexpr int packet_bytes = 4 * int(cd_sector_bytes);
constexpr int64_t time_extremes[] = {
    INT64_MIN, INT64_MAX, 0, -1, 999999, -999999, 12173999999, 12174000000, -12173999999,
    -12174000000, INT64_MIN + 1, INT64_MAX - 1, 10900000, -2000000,
};

void check_probe(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> padded(bytes);
    padded.resize(bytes.size() + 32, 0);
    AVProbeData probe{.filename = "D:\\Track01.cda", .buf = padded.data(), .buf_size = int(bytes.size())};
    const int score = cda_demuxer.read_probe(&probe);
    const bool riff = bytes.size() >= 44 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
                      std::memcmp(bytes.data() + 8, "CDDA", 4) == 0;
    FUZZ_CHECK(score == (riff ? AVPROBE_SCORE_MAX : 0));
}

int64_t fuzz_time(fuzz_input& in)
{
    const uint8_t form = in.u8();
    if (form & 1)
        return time_extremes[(form >> 1) % (sizeof time_extremes / sizeof time_extremes[0])];
    return in.i64() / ((form >> 1) + 1);
}

void read_and_seek(AVFormatContext* ctx, fuzz_input& in)
{
    for (int step = 0; step < 48 && !in.empty(); ++step) {
        const uint8_t op = in.u8();
        if (op % 3 != 2) {
            AVPacket pkt;
            av_init_packet(&pkt);
            const int ret = av_read_packet(ctx, &pkt);
            if (ret >= 0) {
                FUZZ_CHECK(pkt.size > 0 && pkt.size <= packet_bytes);
                FUZZ_CHECK(pkt.stream_index == 0 && pkt.data != nullptr);
                av_free_packet(&pkt);
            } else {
                FUZZ_CHECK(ret == AVERROR_EIO || ret == -1);
            }
        } else {
            const int64_t t = fuzz_time(in);
            const int64_t before = ctx->streams[0]->cur_dts;
            // A seek after the end opens the drive again; when it cannot, the
            // seek fails and changes nothing.
            const int ret = av_seek_frame(ctx, op >> 2, t, op >> 5);
            FUZZ_CHECK(ret == 0 || ret == AVERROR_EIO);
            FUZZ_CHECK(ctx->streams[0]->cur_dts == (ret == 0 ? t : before));
        }
    }
}

}  // namespace

// The plug-in's readers reach this drive.
cd_drive cd_platform_drive()
{
    FUZZ_CHECK(current_drive != nullptr);
    return current_drive->drive();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The framework opens track files by path: they live in a folder of their own.
    char dir[] = "/tmp/cda-fuzz-demuxer-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
        std::perror("fuzz_demuxer: temporary folder");
        std::abort();
    }
    av_register_input_format(&cda_demuxer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_input in(data, size);
    const std::vector<uint8_t> probe = in.bytes(in.u8() % 96);
    check_probe(probe);

    static const char* const paths[] = {"D:\\Track01.cda", "D:\\Track02.cda", "D:\\Track12.cda",
                                        "E:\\Track01.cda", "D:\\NoTrack"};
    const char* path = paths[in.u8() % 5];
    if (FILE* f = std::fopen(path, "wb")) {
        std::fwrite(probe.data(), 1, probe.size(), f);
        std::fclose(f);
    }

    fuzz_drive d;
    d.script(in);
    d.stream = in.bytes(in.u16() % (12 * cd_sector_bytes));
    d.max_count = 8;  // the DTS scan's eight sectors at most, four for a packet
    current_drive = &d;

    AVFormatContext* ctx = nullptr;
    const int ret = av_open_input_file(&ctx, path, &cda_demuxer, 0, nullptr);
    if (ret < 0) {
        FUZZ_CHECK(ret == AVERROR_EIO || ret == AVERROR_ENOMEM);
        FUZZ_CHECK(d.open_handles() == 0);
    } else {
        FUZZ_CHECK(ctx->nb_streams == 1);
        const AVStream* st = ctx->streams[0];
        FUZZ_CHECK(st->codec->codec_id == CODEC_ID_CDA || st->codec->codec_id == CODEC_ID_DTS);
        FUZZ_CHECK(st->duration == ctx->duration && st->duration >= 0);
        FUZZ_CHECK(d.open_handles() == 1);
        read_and_seek(ctx, in);
        av_close_input_file(ctx);
        FUZZ_CHECK(d.open_handles() == 0);
    }
    current_drive = nullptr;
    return 0;
}
