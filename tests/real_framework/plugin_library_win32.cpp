/*
 * Loads the plug-in with the Windows loader and checks that the framework modules in the process
 * are the real build. A module passes when it exports a function that marks the real library and
 * its path, brought to one form, equals the expected one. Addresses found by ordinal and by name
 * are then compared, and the first problem is returned.
 */
#include "tests/real_framework/plugin_library.h"

#include "platform/win32/windows_api.h"

#include <cctype>

void* load_library(const char* path, std::string& error)
{
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr)
        error = std::string(path) + " does not load (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(library);
}

void* library_symbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

namespace {

// Windows paths ignore case and take either slash, so C:/Real/Bin becomes c:\real\bin before
// comparing. The inner cast keeps negative chars out of tolower, which is undefined for them.
std::string folded(std::string path)
{
    for (char& c : path)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

std::string full_path(const char* path)
{
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    // GetFullPathNameA gives 0 on failure and the size it needs when the result does not fit; both
    // cases fall back to `path` as given.
    return n > 0 && n < sizeof full ? std::string(full, n) : std::string(path);
}

// `file` is loaded from the real framework's folder and exports `real_only`.
// cda.plg imports by module name, so the one module of that name is the one
// it is bound to.
std::string check_library(const char* file, const char* real_only)
{
    // GetModuleHandleA adds no reference, so there is nothing to release on the returns below.
    HMODULE library = GetModuleHandleA(file);
    if (library == nullptr)
        return std::string(file) + " is not loaded";
    if (GetProcAddress(library, real_only) == nullptr)
        return std::string(file) + " has no " + real_only + ": not the real library";
    char loaded[MAX_PATH];
    const DWORD n = GetModuleFileNameA(library, loaded, sizeof loaded);
    const std::string expected = folded(full_path(CDA_REAL_FRAMEWORK_BIN_DIR) + "\\" + file);
    if (folded(std::string(loaded, n)) != expected)
        return std::string(file) + " is loaded from " + std::string(loaded, n) + ", not " + expected;
    return {};
}

}  // namespace

std::string check_real_framework(void* plugin)
{
    if (plugin == nullptr)
        return "cda.plg is not loaded";
    std::string problem = check_library("avformat-52.dll", "avformat_version");
    if (problem.empty())
        problem = check_library("avcodec-52.dll", "avcodec_version");
    // The four imports of cda.plg, by their ordinals.
    HMODULE format = GetModuleHandleA("avformat-52.dll");
    const struct {
        int ordinal;
        const char* name;
    } imports[] = {{22, "av_new_packet"}, {23, "av_new_stream"}, {36, "av_register_input_format"}, {242, "url_fseek"}};
    // The test for an empty `problem` comes first, so an earlier finding is kept and `format` is
    // not used when its module was missing.
    for (const auto& import : imports)
        if (problem.empty() &&
            GetProcAddress(format, MAKEINTRESOURCEA(import.ordinal)) != GetProcAddress(format, import.name))
            problem = "avformat-52.dll's ordinal " + std::to_string(import.ordinal) + " is not " + import.name;
    return problem;
}
