// Opening a track file of a disc image through the framework: the byte
// stream serves the 44 bytes the platform would show; existing files win.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/framework/format/fake_format.h"
#include "tests/framework/format/track_file_expectations.h"
#include "tests/support/test_disc.h"

namespace {

// Opens paths on a simulated disc in drive Q and compares the bytes the framework's stream serves
// with the expected track file. A registered RIFF format claims both these track files and the
// real file of the last test, and its state records how many bytes the probe saw. That size tells
// the two sources apart: 44 for a track file, 64 for the real one. The state is shared by the
// suite and reset before each test.
class disc_in_drive_q : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fake_format<0>::registered("riff", "RIFF", 100); }

    void SetUp() override { st = fake_format_state{.signature = "RIFF", .score = 100}; }

    // The whole byte stream of the opened input.
    static std::vector<uint8_t> stream_bytes(AVFormatContext* s)
    {
        // Larger than either expected stream, so surplus bytes would show up in the comparison.
        std::vector<uint8_t> bytes(100);
        // Opening has already read from the stream, so it is rewound first.
        EXPECT_EQ(url_fseek(s->pb, 0, SEEK_SET), 0);
        const int n = get_buffer(s->pb, bytes.data(), int(bytes.size()));
        bytes.resize(n > 0 ? size_t(n) : 0);
        return bytes;
    }

    scratch_folder folder{"disc"};
    const test_disc disc{'Q', {{300, nullptr}, {450, nullptr}}};
    const no_drive r{'R'};
    fake_format_state& st = fake_format<0>::state;
};

TEST_F(disc_in_drive_q, track_path_reads_the_track_file_with_either_separator)
{
    for (const char* path : {"Q:\\Track02.cda", "Q:/Track02.cda", "q:\\Track02.cda"}) {
        AVFormatContext* s = nullptr;
        ASSERT_EQ(av_open_input_file(&s, path, nullptr, 0, nullptr), 0) << path;
        EXPECT_EQ(st.last_probe_size, 44) << path;
        EXPECT_EQ(stream_bytes(s), expected_track_02_of_300_450) << path;
        EXPECT_EQ(url_fseek(s->pb, 0, SEEK_END), 44);
        EXPECT_EQ(url_fseek(s->pb, -4, SEEK_CUR), 40);
        uint8_t tail[8];
        // Eight bytes are asked for at position 40 of 44, so only four are left to deliver.
        EXPECT_EQ(get_buffer(s->pb, tail, sizeof tail), 4);
        EXPECT_EQ(tail[1], 6);  // 0:06:00 long
        EXPECT_LT(url_fseek(s->pb, -1, SEEK_SET), 0);
        av_close_input_file(s);
    }
}

TEST_F(disc_in_drive_q, paths_that_name_no_track_of_the_disc_do_not_open)
{
    for (const char* path : {"Q:\\Track03.cda", "Q:\\Track00.cda", "Q:\\Track.cda", "R:\\Track01.cda"}) {
        AVFormatContext* s = nullptr;
        EXPECT_EQ(av_open_input_file(&s, path, nullptr, 0, nullptr), AVERROR_EIO) << path;
        EXPECT_EQ(s, nullptr);
    }
}

TEST_F(disc_in_drive_q, existing_file_is_read_as_it_is)
{
    const std::string content = "RIFF" + std::string(60, 'z');
    // A folder really named "Q:", so the same text is also a relative path to an existing file.
    std::filesystem::create_directories(folder.dir / "Q:");
    folder.file("Q:/Track02.cda", content);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.dir);

    AVFormatContext* s = nullptr;
    const int ret = av_open_input_file(&s, "Q:/Track02.cda", nullptr, 0, nullptr);
    // Restored before the ASSERT, which would otherwise leave later tests in the scratch folder on
    // failure.
    std::filesystem::current_path(previous);
    ASSERT_EQ(ret, 0);
    EXPECT_EQ(st.last_probe_size, 64);
    const auto bytes = stream_bytes(s);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    av_close_input_file(s);
}

}  // namespace
