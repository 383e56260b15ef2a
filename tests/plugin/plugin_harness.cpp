// The harness's code common to every platform; the plug-in's path comes from
// plugin_harness_posix.cpp or plugin_harness_win32.cpp, chosen by the build.
#include "tests/plugin/plugin_harness.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Runs the program in a fresh folder, removed when the program ends.
class scratch_environment : public ::testing::Environment {
public:
    // Makes the folder and moves into it before the first test runs, so relative paths in the
    // tests already land there.
    void SetUp() override { (void)scratch_dir(); }
    void TearDown() override
    {
        // The process steps out of the folder first, since Windows cannot delete a current
        // directory. With `ec`, a folder that cannot be removed does not throw.
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(scratch_dir(), ec);
    }
};

[[maybe_unused]] ::testing::Environment* const scratch = ::testing::AddGlobalTestEnvironment(new scratch_environment);

}  // namespace

const std::filesystem::path& scratch_dir()
{
    static const std::filesystem::path dir = [] {
        const std::filesystem::path p = test_scratch_dir();
        std::filesystem::current_path(p);
        return p;
    }();
    return dir;
}

void load_cda_plugin()
{
    static const std::string path = cda_plugin_path();
    // The load is tried once and its result kept, so after a failure each later call fails at the
    // assertion below without another attempt. That assertion leaves only this function, so a test
    // has to wrap the call in ASSERT_NO_FATAL_FAILURE to stop there too.
    static const int loaded = [] {
        avcodec_register_all();
        host_plugin* plugin = nullptr;
        char error[512] = "";
        const int ret = host_load_plugin(path.c_str(), &plugin, error, sizeof error);
        if (ret != 0)
            ADD_FAILURE() << error;
        return ret;
    }();
    ASSERT_EQ(loaded, 0) << "cannot load " << path;
}

void make_track_file(const std::string& path)
{
    const std::filesystem::path p = scratch_dir() / path;
    std::filesystem::create_directories(p.parent_path());
    // The size field holds 36: the 44 bytes less the 8 of the RIFF tag and the field itself.
    // Everything after CDDA stays zero.
    uint8_t riff[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'C', 'D', 'D', 'A'};
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(riff), sizeof riff);
}

input_file::input_file(const std::string& path)
{
    result_ = av_open_input_file(&context_, path.c_str(), nullptr, 0, nullptr);
}

input_file::~input_file()
{
    if (context_ != nullptr)
        av_close_input_file(context_);
}

namespace {

int read_with(int (*reader)(AVFormatContext*, AVPacket*), AVFormatContext* context, bytes* out)
{
    AVPacket pkt;
    const int ret = reader(context, &pkt);
    if (ret == 0) {
        EXPECT_EQ(pkt.stream_index, 0);
        // The bytes are copied before av_free_packet releases the payload; on a non-zero result
        // `out` keeps what it had.
        if (out != nullptr)
            out->assign(pkt.data, pkt.data + pkt.size);
        av_free_packet(&pkt);
    }
    return ret;
}

}  // namespace

int input_file::read(bytes* out)
{
    return read_with(av_read_packet, context_, out);
}

int input_file::read_frame(bytes* out)
{
    return read_with(av_read_frame, context_, out);
}

int input_file::read_to_end(bytes& out)
{
    bytes packet;
    int ret;
    while ((ret = read(&packet)) == 0)
        out.insert(out.end(), packet.begin(), packet.end());
    return ret;
}

int input_file::seek(int64_t timestamp, int stream_index, int flags)
{
    // The framework takes the stream before the timestamp, the reverse of this method.
    return av_seek_frame(context_, stream_index, timestamp, flags);
}
