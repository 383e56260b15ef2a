// The "CDA" input format called directly, with the three framework
// operations it imports played by this file and a scripted drive as the
// platform's: every url_fseek is recorded, a packet keeps whatever its
// caller left in it, a stream can be refused, and the drive counts opens
// and handles. What a framework hides (it zeroes a packet's stream index,
// it rewinds byte streams itself) shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "cdrom/cd_track_reader.h"
#include "demux/cda_demuxer.h"
#include "tests/support/scripted_drive.h"

namespace {

// ---- the framework's side --------------------------------------------------

struct fseek_call {
    ByteIOContext* pb;
    int64_t offset;
    int whence;
};

struct framework_calls {
    std::vector<fseek_call> fseeks;
    int refuse_stream = 0;      // the n-th next av_new_stream returns null
    bool drive_gone_on_second_fseek = false;
};

framework_calls calls;
scripted_drive* platform_disc = nullptr;

// ---- live track readers ------------------------------------------------------
// The demuxer makes its readers with new (std::nothrow); this program
// replaces that operator and the deletes, and keeps the readers' addresses.

std::mutex readers_mutex;
void* live_readers[16];
int peak_readers = 0;

int live_reader_count()
{
    std::lock_guard lock(readers_mutex);
    int n = 0;
    for (void* p : live_readers)
        n += p != nullptr;
    return n;
}

void forget_reader(void* p)
{
    std::lock_guard lock(readers_mutex);
    for (void*& slot : live_readers)
        if (slot == p && p != nullptr)
            slot = nullptr;
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr && size == sizeof(cd_track_reader)) {
        std::lock_guard lock(readers_mutex);
        for (void*& slot : live_readers)
            if (slot == nullptr) {
                slot = p;
                break;
            }
        int n = 0;
        for (void* q : live_readers)
            n += q != nullptr;
        peak_readers = n > peak_readers ? n : peak_readers;
    }
    return p;
}

void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    forget_reader(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    forget_reader(p);
    std::free(p);
}

extern "C" int64_t url_fseek(ByteIOContext* pb, int64_t offset, int whence)
{
    calls.fseeks.push_back({pb, offset, whence});
    if (calls.fseeks.size() == 2 && calls.drive_gone_on_second_fseek)
        platform_disc->fail_open = true;
    return 0;
}

extern "C" AVStream* av_new_stream(AVFormatContext* s, int id)
{
    if (calls.refuse_stream > 0 && --calls.refuse_stream == 0)
        return nullptr;
    auto* st = new AVStream{};
    st->codec = new AVCodecContext{};
    st->index = static_cast<int>(s->nb_streams);
    st->id = id;
    s->streams[s->nb_streams++] = st;
    return st;
}

// Only the payload: whatever else the caller left in the packet stays.
extern "C" int av_new_packet(AVPacket* pkt, int size)
{
    pkt->data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size) + 16, 1));
    pkt->size = size;
    return 0;
}

cd_drive cd_platform_drive()
{
    return platform_disc->drive();
}

namespace {

constexpr int packet_bytes = 4 * static_cast<int>(cd_sector_bytes);
ByteIOContext* const the_pb = reinterpret_cast<ByteIOContext*>(&calls);

// One file opened by the demuxer's read_header, closed with read_close.
class opened_file {
public:
    explicit opened_file(const char* path)
    {
        context_->priv_data = priv_;
        context_->pb = the_pb;
        std::snprintf(context_->filename, sizeof context_->filename, "%s", path);
        result_ = cda_demuxer.read_header(context_.get(), nullptr);
    }
    ~opened_file()
    {
        if (result_ == 0)
            cda_demuxer.read_close(context_.get());
        for (unsigned i = 0; i < context_->nb_streams; ++i) {
            delete context_->streams[i]->codec;
            delete context_->streams[i];
        }
    }
    opened_file(const opened_file&) = delete;
    opened_file& operator=(const opened_file&) = delete;

    int result() const { return result_; }
    AVStream* stream() const { return context_->streams[0]; }

    // One packet: the result, and the mark of its first sector when it holds one.
    int read(uint32_t* first_mark = nullptr, int* stream_index = nullptr)
    {
        AVPacket pkt{};
        pkt.stream_index = 0x5A5A;  // a framework that zeroes nothing
        const int ret = cda_demuxer.read_packet(context_.get(), &pkt);
        if (ret > 0 && first_mark != nullptr)
            std::memcpy(first_mark, pkt.data, 4);
        if (stream_index != nullptr)
            *stream_index = pkt.stream_index;
        std::free(pkt.data);
        return ret;
    }
    // Reads until a read delivers nothing; returns that read's result.
    int read_to_end()
    {
        int ret;
        while ((ret = read()) > 0) {
        }
        return ret;
    }
    int seek(int64_t timestamp) { return cda_demuxer.read_seek(context_.get(), 0, timestamp, 0); }

private:
    std::unique_ptr<AVFormatContext> context_{new AVFormatContext{}};
    alignas(16) unsigned char priv_[16]{};
    int result_ = 0;
};

class cda_demuxer_calls : public ::testing::Test {
protected:
    void use(scripted_drive& disc)
    {
        disc.max_count = 8;
        platform_disc = &disc;
    }
    void SetUp() override { calls = {}; }
    void TearDown() override
    {
        EXPECT_EQ(live_reader_count(), 0);
        platform_disc = nullptr;
    }
};

}  // namespace

TEST_F(cda_demuxer_calls, open_rewinds_its_byte_stream_twice_and_reads_nothing_else)
{
    scripted_drive disc({400});
    use(disc);
    opened_file file("D:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    ASSERT_EQ(calls.fseeks.size(), 2u);
    for (const fseek_call& c : calls.fseeks) {
        EXPECT_EQ(c.pb, the_pb);
        EXPECT_EQ(c.offset, 0);
        EXPECT_EQ(c.whence, SEEK_SET);
    }
    // The scan reader and the streaming reader each opened the drive; only
    // the streaming reader is left.
    EXPECT_EQ(disc.opens, 2);
    EXPECT_EQ(disc.open_handles(), 1);
    EXPECT_EQ(live_reader_count(), 1);
    EXPECT_EQ(peak_readers >= 1, true);
}

// The input format writes the packet's stream index itself.
TEST_F(cda_demuxer_calls, each_packet_names_stream_0)
{
    scripted_drive disc({400});
    use(disc);
    opened_file file("D:\\Track01.cda");
    ASSERT_EQ(file.result(), 0);
    int stream_index = -1;
    uint32_t mark = 0;
    ASSERT_EQ(file.read(&mark, &stream_index), packet_bytes);
    EXPECT_EQ(stream_index, 0);
    EXPECT_EQ(mark, sector_mark(0));
}

// Every way an open fails leaves no reader and no drive handle behind.
TEST_F(cda_demuxer_calls, failed_opens_leave_no_reader)
{
    struct open_case {
        const char* why;
        const char* path;
        bool drive_gone, toc_gone, gone_after_scan;
        int refuse_stream;
        int result;
    } cases[] = {
        {"no drive", "Q:\\Track01.cda", false, false, false, 0, AVERROR_EIO},
        {"drive does not open", "D:\\Track01.cda", true, false, false, 0, AVERROR_EIO},
        {"no table of contents", "D:\\Track01.cda", false, true, false, 0, AVERROR_EIO},
        {"no track number", "D:\\Track.cda", false, false, false, 0, AVERROR_EIO},
        {"track not on the disc", "D:\\Track03.cda", false, false, false, 0, AVERROR_EIO},
        {"drive gone after the scan", "D:\\Track01.cda", false, false, true, 0, AVERROR_EIO},
        {"no stream", "D:\\Track01.cda", false, false, false, 1, AVERROR_ENOMEM},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.why);
        scripted_drive disc({400, 400});
        use(disc);
        disc.fail_open = c.drive_gone;
        disc.fail_toc = c.toc_gone;
        calls = {};
        calls.drive_gone_on_second_fseek = c.gone_after_scan;
        calls.refuse_stream = c.refuse_stream;
        {
            opened_file file(c.path);
            EXPECT_EQ(file.result(), c.result);
            EXPECT_EQ(live_reader_count(), 0);
            EXPECT_EQ(disc.open_handles(), 0);
        }
        EXPECT_EQ(disc.misuses, std::vector<std::string>{});
    }
}

// Two files open on one drive at once: each reader holds its own handle and
// reads its own track.
TEST_F(cda_demuxer_calls, two_readers_alive_at_once)
{
    scripted_drive disc({400, 400});
    use(disc);
    {
        opened_file one("D:\\Track01.cda");
        opened_file two("D:\\Track02.cda");
        ASSERT_EQ(one.result(), 0);
        ASSERT_EQ(two.result(), 0);
        EXPECT_EQ(live_reader_count(), 2);
        EXPECT_EQ(disc.open_handles(), 2);
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t a = 0, b = 0;
            ASSERT_EQ(one.read(&a), packet_bytes);
            ASSERT_EQ(two.read(&b), packet_bytes);
            EXPECT_EQ(a, sector_mark(4 * i));
            EXPECT_EQ(b, sector_mark(400 + 4 * i));
        }
        EXPECT_EQ(one.read_to_end(), AVERROR_EIO);
        EXPECT_EQ(disc.open_handles(), 1);  // the ended one let its drive go
        uint32_t b = 0;
        ASSERT_EQ(two.read(&b), packet_bytes);
        EXPECT_EQ(b, sector_mark(412));
    }
    EXPECT_EQ(disc.open_handles(), 0);
}

// Seeks, reads and the drive going and coming back, as one script per row;
// a failed seek leaves the stream's current timestamp as it was.
namespace {

enum class act { read, read_to_end, seek, drive_gone, drive_back };

struct step {
    act what;
    int64_t time = 0;     // seek: the timestamp
    int result = 0;       // read, seek, read_to_end: the result
    uint32_t sector = 0;  // a read that delivers: the disc sector it starts with
};

struct seek_row {
    const char* name;
    std::vector<int32_t> tracks;  // sectors
    std::vector<step> steps;
    int opens;  // drive opens in all: the open's two, and one for each seek after an end
};

constexpr int64_t s = AV_TIME_BASE;
// A track from sector 0 to a lead-out at 255:59:74, the last address a
// table of contents holds: 1,151,849 sectors, 15,357 seconds.
constexpr int32_t longest_track = static_cast<int32_t>(cd_msf_last_address) - cd_lead_in_sectors;

const seek_row seek_rows[] = {
    {"seeks while the drive is held open it again never",
     {400},
     {{act::seek, 2 * s, 0},
      {act::read, 0, packet_bytes, 150},
      {act::seek, 1 * s, 0},
      {act::seek, 0, 0},
      {act::read, 0, packet_bytes, 0},
      {act::seek, 5 * s + 1, 0},
      {act::read, 0, packet_bytes, 375}},
     2},
    {"each seek after a failed reopen tries the drive again",
     {300},
     {{act::read_to_end, 0, AVERROR_EIO},
      {act::drive_gone},
      {act::seek, 0, AVERROR_EIO},
      {act::read, 0, AVERROR_EIO},
      {act::seek, 1 * s, AVERROR_EIO},
      {act::drive_back},
      {act::seek, 1 * s, 0},
      {act::read, 0, packet_bytes, 75}},
     3},
    {"a seek past the end of a 255:59:74 track ends it",
     {longest_track},
     {{act::seek, 15358 * s, 0},
      {act::read, 0, AVERROR_EIO},
      {act::seek, 20000 * s, 0},
      {act::read, 0, AVERROR_EIO},
      {act::seek, 12174 * s, 0},
      {act::read, 0, packet_bytes, 12174 * 75},
      {act::seek, 15357 * s, 0},
      {act::read, 0, packet_bytes, 15357 * 75},
      {act::read_to_end, 0, AVERROR_EIO},
      {act::seek, -12174 * s, 0},
      {act::read, 0, AVERROR_EIO},
      {act::seek, INT64_MAX, 0},
      {act::read, 0, AVERROR_EIO},
      {act::seek, 0, 0},
      {act::read, 0, packet_bytes, 0}},
     7},
};

}  // namespace

TEST_F(cda_demuxer_calls, seek_rows)
{
    for (const seek_row& row : seek_rows) {
        SCOPED_TRACE(row.name);
        scripted_drive disc(row.tracks);
        use(disc);
        opened_file file("D:\\Track01.cda");
        ASSERT_EQ(file.result(), 0);
        int64_t stamped = file.stream()->cur_dts;
        int n = 0;
        for (const step& st : row.steps) {
            SCOPED_TRACE("step " + std::to_string(++n));
            switch (st.what) {
            case act::read: {
                uint32_t mark = 0;
                EXPECT_EQ(file.read(&mark), st.result);
                if (st.result > 0) {
                    EXPECT_EQ(mark, sector_mark(st.sector));
                }
                break;
            }
            case act::read_to_end: EXPECT_EQ(file.read_to_end(), st.result); break;
            case act::seek:
                EXPECT_EQ(file.seek(st.time), st.result);
                if (st.result == 0)
                    stamped = st.time;
                EXPECT_EQ(file.stream()->cur_dts, stamped);
                break;
            case act::drive_gone: disc.fail_open = true; break;
            case act::drive_back: disc.fail_open = false; break;
            }
        }
        EXPECT_EQ(disc.opens, row.opens);
        EXPECT_EQ(disc.misuses, std::vector<std::string>{});
    }
}
