// Reading a sheet's file. Apart from the text rules (cd_image_text.cpp):
// the Windows build reads no sheet, and its plug-in, which needs those
// rules for CD-Text, takes no file streams with them.
#include "platform/image/cd_image_text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/cd_source_check.h"

namespace {

constexpr size_t image_text_limit = 1 << 20;

}  // namespace

std::string cd_image_text_read(const char* path, const char* kind, std::string* text)
{
    if (std::string refusal = cd_source_refusal(path); !refusal.empty())
        return refusal;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string("cannot open ") + path + ": " + std::strerror(errno);
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::string("cannot read ") + path;
    if (text->size() > image_text_limit)
        return std::string(path) + ": a " + kind + " of more than 1 MiB";
    return {};
}
