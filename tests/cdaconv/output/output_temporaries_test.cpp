// The temporary a text file is written under: its name never passes the
// system's limit, however long the file's own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cdaconv/output/output.h"

namespace fs = std::filesystem;

namespace {

TEST(output_temporaries, a_name_at_the_limit_is_written_whole)
{
    const fs::path folder = fs::temp_directory_path() / "cda-output-temporaries";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // ASCII, so 254 bytes and 254 UTF-16 units alike; the temporary's
    // suffix would take it past 255.
    for (const size_t length : {size_t(200), size_t(250), size_t(254)}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".log";
        const std::string path = (folder / name).string();
        const std::string text = "line " + std::to_string(length) + "\n";
        std::string message;
        ASSERT_TRUE(output_write_text_file(path, text, false, message)) << message;
        std::ifstream in(folder / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), text);
        const std::string temporary = fs::path(output_temporary_name(path)).filename().string();
        EXPECT_LE(temporary.size() + 14, 255u) << "room for libFLAC's rewrite of it";
        EXPECT_EQ(temporary.front(), '.');
        EXPECT_TRUE(temporary.ends_with(".part")) << temporary;
    }
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 3u);  // no temporary left
    fs::remove_all(folder);
}

}  // namespace
