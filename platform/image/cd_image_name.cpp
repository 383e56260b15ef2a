/*
 * Maps a file name written in a disc image to a path on this machine by looking at the file
 * system. cd_image_resolve_name turns backslashes into slashes, sorts the name into relative,
 * absolute here or Windows, and leaves the search of a folder to name_in_folder. No file is
 * opened, and an empty path is the sign of failure.
 */
#include "platform/image/cd_image_name.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>

namespace {

bool name_exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// `base` in `folder`, exactly or else in another case; empty when neither.
std::string name_in_folder(const std::string& folder, const std::string& base)
{
    // These would match a folder, not a file; a written name that ends in a slash leaves an empty
    // base.
    if (base.empty() || base == "." || base == "..")
        return {};
    const std::string exact = (folder == "/" ? "" : folder) + "/" + base;
    if (name_exists(exact))
        return exact;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr)
        return {};
    std::string found;
    // The first match in directory order wins, and that order is not sorted.
    while (const dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, base.c_str()) == 0) {
            found = (folder == "/" ? "" : folder) + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Whether a name with '/' separators is absolute here ("/x") or on
// Windows ("C:/x", "C:x", "//server/share/x").
bool name_is_absolute(const std::string& name, bool& windows)
{
    windows = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    windows = windows || name.compare(0, 2, "//") == 0;
    return windows || (!name.empty() && name[0] == '/');
}

}  // namespace

std::string cd_image_folder(const std::string& image_path)
{
    const size_t slash = image_path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : image_path.substr(0, slash);
}

cd_image_name cd_image_resolve_name(const std::string& image_path, const std::string& name)
{
    std::string written = name;
    for (char& c : written)
        if (c == '\\')
            c = '/';
    const std::string folder = cd_image_folder(image_path);
    bool windows = false;
    if (!name_is_absolute(written, windows)) {
        // "CD1\a.bin" beside /rips/x.cue searches /rips/CD1 for a.bin. Case is ignored for the
        // last part alone. Without a slash, npos + 1 is 0 and the whole name is the base.
        const size_t slash = written.rfind('/');
        const std::string sub = slash == std::string::npos ? "" : "/" + written.substr(0, slash);
        return {name_in_folder(folder + sub, written.substr(slash + 1)), {}};
    }
    if (!windows && name_exists(written))
        return {written, {}};
    // Another machine's absolute name: the file beside the image.
    const size_t slash = written.find_last_of(windows ? "/:" : "/");
    // A drive name may lack slashes, so the colon separates too: "C:disc.bin" gives "disc.bin".
    const std::string base = written.substr(slash + 1);
    cd_image_name found{name_in_folder(folder, base), {}};
    if (!found.path.empty())
        found.note = "note: FILE \"" + name + "\" read as " + found.path.substr(found.path.rfind('/') + 1) +
                     " beside the sheet";
    return found;
}
