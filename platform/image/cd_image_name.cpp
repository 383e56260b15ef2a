#include "platform/image/cd_image_name.h"

#include <algorithm>
#include <cctype>

#include "platform/cd_file.h"

namespace {

// Whether two names are the same but for the case of their ASCII letters.
bool name_same_but_case(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// `base` in `folder`, exactly or else in another case; empty when neither.
std::string name_in_folder(const std::string& folder, const std::string& base)
{
    if (base.empty() || base == "." || base == "..")
        return {};
    const std::string in = folder == "/" ? "" : folder;
    // The name as the folder holds it: a file system that ignores case
    // (Windows') would take the sheet's spelling for the file's own.
    const std::vector<std::string> names = cd_folder_names(folder);
    if (std::find(names.begin(), names.end(), base) != names.end())
        return in + "/" + base;
    for (const std::string& name : names)
        if (name_same_but_case(name, base))
            return in + "/" + name;
    // A folder that cannot be listed may still give the file.
    return cd_file_exists(in + "/" + base) ? in + "/" + base : std::string();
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
    size_t slash = image_path.size();
    while (slash > 0 && !cd_file_separator(image_path[slash - 1]))
        --slash;
    if (slash == 0)
        return ".";
    return slash == 1 ? image_path.substr(0, 1) : image_path.substr(0, slash - 1);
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
        const size_t slash = written.rfind('/');
        const std::string sub = slash == std::string::npos ? "" : "/" + written.substr(0, slash);
        return {name_in_folder(folder + sub, written.substr(slash + 1)), {}};
    }
    // A name of this system's form that exists is the file itself (on
    // Windows, whose separators include '\', a name with a drive too).
    const bool native = !windows || cd_file_separator('\\');
    if (native && cd_file_exists(written))
        return {written, {}};
    // Another machine's absolute name: the file beside the image.
    const size_t slash = written.find_last_of(windows ? "/:" : "/");
    const std::string base = written.substr(slash + 1);
    cd_image_name found{name_in_folder(folder, base), {}};
    if (!found.path.empty())
        found.note = "note: FILE \"" + name + "\" read as " + found.path.substr(found.path.rfind('/') + 1) +
                     " beside the sheet";
    return found;
}
