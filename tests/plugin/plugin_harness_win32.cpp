// The harness's platform pieces on Windows: a folder named by the process
// id, the plug-in's full path for LoadLibrary. Windows has no drives made of
// disc images (those go through libcdio), so the cases that insert one are
// not run here, and insert_disc fails the test that calls it.
#include "tests/plugin/plugin_harness.h"

#include <gtest/gtest.h>

#include "platform/windows_api.h"

std::filesystem::path make_scratch_dir()
{
    const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                    ("cda-plugin-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(p);
    return p;
}

std::string cda_plugin_path()
{
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(CDA_PLUGIN_PATH, sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string(CDA_PLUGIN_PATH);
}

std::filesystem::path insert_disc(char letter, const std::vector<disc_image_track>&, int)
{
    ADD_FAILURE() << "drive " << letter << ": disc images need the libcdio drive backend";
    return {};
}
