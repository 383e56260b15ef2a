#include "cdaconv/os/os.h"

std::string os_name_shortened(const std::string& name, size_t keep, size_t limit)
{
    if (os_name_length(name) <= limit || keep >= name.size())
        return name;
    std::string stem = name.substr(0, name.size() - keep);
    const std::string tail = name.substr(name.size() - keep);
    while (!stem.empty() && os_name_length(stem) + os_name_length(tail) > limit) {
        // One character off the end: its continuation bytes, then its lead.
        while (stem.size() > 1 && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
            stem.pop_back();
        stem.pop_back();
    }
    return stem + tail;
}
