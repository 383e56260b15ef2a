// Loading converter plug-ins: a library whose plugin_open registers its
// decoders and input formats.
//
// A loaded plug-in stays loaded for the rest of the process: the records it
// registered stay in the framework's lists, which nothing ever shortens.
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

#include "framework/format/dynamic_library.h"
#include "framework/framework_host.h"

struct host_plugin {
    dynamic_library library;
    plugin_close_fn close = nullptr;
    host_plugin* next = nullptr;
};

namespace {

std::mutex plugins_mutex;
host_plugin* loaded_plugins = nullptr;  // kept until the process ends

int fail(char* error, int error_size, int code, const std::string& text)
{
    if (error != nullptr && error_size > 0)
        std::snprintf(error, static_cast<size_t>(error_size), "%s", text.c_str());
    return code;
}

bool file_exists(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

}  // namespace

int host_load_plugin(const char* path, host_plugin** out, char* error, int error_size)
{
    if (out != nullptr)
        *out = nullptr;
    if (path == nullptr || out == nullptr)
        return fail(error, error_size, AVERROR_EINVAL, "no plug-in path given");
    if (!file_exists(path))
        return fail(error, error_size, AVERROR(ENOENT), std::string("plug-in not found: ") + path);

    std::string why;
    dynamic_library library = dynamic_library::load(path, &why);
    if (!library)
        return fail(error, error_size, AVERROR_EINVAL,
                    std::string("not a loadable library: ") + path + " (" + why + ")");
    auto open = reinterpret_cast<plugin_open_fn>(library.symbol("plugin_open"));
    if (open == nullptr)
        return fail(error, error_size, AVERROR_EINVAL, std::string("no plugin_open in ") + path);

    auto* plugin = new (std::nothrow) host_plugin;
    if (plugin == nullptr)
        return fail(error, error_size, AVERROR_ENOMEM, "out of memory");
    const int ret = open(&plugin->close);
    // Kept loaded even when plugin_open failed: it may have registered records.
    plugin->library = std::move(library);
    {
        std::lock_guard<std::mutex> lock(plugins_mutex);
        plugin->next = loaded_plugins;
        loaded_plugins = plugin;
    }
    if (ret != 0) {
        char code[16];
        std::snprintf(code, sizeof code, "%d", ret);
        return fail(error, error_size, ret < 0 ? ret : AVERROR_EINVAL,
                    std::string("plugin_open of ") + path + " failed with " + code);
    }
    *out = plugin;
    if (error != nullptr && error_size > 0)
        error[0] = '\0';
    return 0;
}

plugin_close_fn host_plugin_close_callback(const host_plugin* plugin)
{
    return plugin != nullptr ? plugin->close : nullptr;
}
