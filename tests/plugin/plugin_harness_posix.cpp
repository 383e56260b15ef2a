// The harness's platform pieces on Linux and the like: a mkdtemp folder, the
// plug-in's path as the build gives it, drives made of disc images (the
// libcdio backend opens the image that CDA_DRIVE_<letter> names).
#include "tests/plugin/plugin_harness.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>

std::filesystem::path make_scratch_dir()
{
    std::string name = (std::filesystem::temp_directory_path() / "cda-plugin-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr)
        std::abort();
    return name;
}

std::string cda_plugin_path()
{
    return CDA_PLUGIN_PATH;
}

std::filesystem::path insert_disc(char letter, const std::vector<disc_image_track>& tracks, int first_track)
{
    const std::filesystem::path cue = scratch_dir() / (std::string("disc_") + letter + ".cue");
    const std::string error = write_bin_cue(cue.string(), tracks, first_track);
    EXPECT_EQ(error, "");
    const std::string variable = std::string("CDA_DRIVE_") + letter;
    EXPECT_EQ(setenv(variable.c_str(), cue.c_str(), 1), 0);
    return std::filesystem::path(cue).replace_extension(".bin");
}
