// Loading converter plug-ins, and the loader's messages when that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "framework/framework_host.h"
#include "tests/framework/format/fake_format.h"
#include "tests/framework/format/registered_records.h"

namespace {

// Loads small plug-in libraries through host_load_plugin and checks what the caller gets back: a
// handle and an empty message on success, a null handle, a code and a message on failure. Loading
// the same library twice must leave one record of each name in the registries. The close callback
// fetched from the handle counts its calls inside the library, which shows whether both loads
// reach the same one.
TEST(host_load_plugin, registers_the_plugin_records_once_and_keeps_its_close_callback)
{
    for (int round = 1; round <= 2; ++round) {
        host_plugin* plugin = nullptr;
        char error[256] = "untouched";
        ASSERT_EQ(host_load_plugin(CDA_TEST_PLUGIN, &plugin, error, sizeof error), 0) << error;
        ASSERT_NE(plugin, nullptr);
        EXPECT_STREQ(error, "");
        plugin_close_fn close = host_plugin_close_callback(plugin);
        ASSERT_NE(close, nullptr);
        // The library's counter survives the first round, so the calls return 1 and then 2.
        EXPECT_EQ(close(nullptr), round);
        EXPECT_EQ(count_formats("TESTPLUG"), 1) << "round " << round;
        EXPECT_EQ(count_codecs("test_plugin_audio"), 1) << "round " << round;
    }
    EXPECT_NE(avcodec_find_decoder(static_cast<CodecID>(0x7E57)), nullptr);
}

TEST(host_load_plugin, failures_say_what_went_wrong)
{
    scratch_folder folder("plugins");
    const std::string text_file = folder.file("notes.plg", "this is not a library\n");
    const struct {
        std::string path;
        int code;
        const char* message;
    } cases[] = {
        {(folder.dir / "missing.plg").string(), AVERROR(ENOENT), "plug-in not found: "},
        {text_file, AVERROR_EINVAL, "not a loadable library: "},
        {CDA_TEST_NO_ENTRY, AVERROR_EINVAL, "no plugin_open in "},
        {CDA_TEST_PLUGIN_FAILING, -77, "failed with -77"},
    };
    for (const auto& c : cases) {
        // Starts as a non-null pointer, so the null below can only come from the failed call.
        host_plugin* plugin = reinterpret_cast<host_plugin*>(&folder);
        char error[512] = "";
        EXPECT_EQ(host_load_plugin(c.path.c_str(), &plugin, error, sizeof error), c.code) << c.path;
        EXPECT_EQ(plugin, nullptr);
        EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
        // The message must name the file as well as the reason.
        EXPECT_NE(std::string(error).find(c.path), std::string::npos) << error;
    }
    // A small message buffer is cut short, never overrun; a null one is fine.
    host_plugin* plugin = nullptr;
    char tiny[8];
    EXPECT_LT(host_load_plugin(CDA_TEST_NO_ENTRY, &plugin, tiny, sizeof tiny), 0);
    // Seven characters and the terminating zero fill the 8 bytes.
    EXPECT_EQ(std::strlen(tiny), 7u);
    EXPECT_LT(host_load_plugin(CDA_TEST_NO_ENTRY, &plugin, nullptr, 0), 0);
}

}  // namespace
