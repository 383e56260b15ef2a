/*
 * Loads the plug-in through the dl functions and checks, by symbol address and file path, that it
 * is bound to the real framework libraries. The plug-in has to be loaded before the check, which
 * only looks up libraries already in the process. The first problem found is returned, and an
 * empty string means none.
 */
#include "tests/real_framework/plugin_library.h"

#include <dlfcn.h>

#include <cstring>

void* load_library(const char* path, std::string& error)
{
    // RTLD_NOW resolves functions at load, so a missing one fails here rather than at its first
    // call.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        error = dlerror();
    return library;
}

void* library_symbol(void* library, const char* name)
{
    return dlsym(library, name);
}

namespace {

// `file` is loaded from the real framework's folder, exports `real_only`,
// and gives the plug-in its own `bound`.
std::string check_library(void* plugin, const char* file, const char* real_only, const char* bound)
{
    // RTLD_NOLOAD finds only a library already loaded, yet still adds a reference, which the
    // dlclose below gives back.
    void* library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return std::string(file) + " is not loaded";
    std::string problem;
    void* marker = dlsym(library, real_only);
    // Receives the file that holds `marker`. The compared prefix includes the slash, so /a/lib2
    // does not pass for /a/lib.
    Dl_info where{};
    if (marker == nullptr)
        problem = std::string(file) + " has no " + real_only + ": not the real library";
    else if (dladdr(marker, &where) == 0 || std::strncmp(where.dli_fname, CDA_REAL_FRAMEWORK_LIB_DIR "/",
                                                          std::strlen(CDA_REAL_FRAMEWORK_LIB_DIR) + 1) != 0)
        problem = std::string(file) + " is loaded from " + (where.dli_fname ? where.dli_fname : "?");
    else if (dlsym(plugin, bound) != dlsym(library, bound))
        problem = std::string("cda.plg takes ") + bound + " from another " + file;
    dlclose(library);
    return problem;
}

}  // namespace

std::string check_real_framework(void* plugin)
{
    std::string problem = check_library(plugin, "avformat-52.so", "avformat_version", "av_new_stream");
    if (problem.empty())
        problem = check_library(plugin, "avcodec-52.so", "avcodec_version", "register_avcodec");
    return problem;
}
