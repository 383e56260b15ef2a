// Reading a sheet's file, through the platform's file layer. Apart from the
// text rules (cd_image_text.cpp): the plug-in needs those rules for CD-Text
// and reads no sheet of its own.
#include "platform/image/cd_image_text.h"

#include "platform/cd_file.h"
#include "platform/cd_source_check.h"

namespace {

constexpr size_t image_text_limit = 1 << 20;

}  // namespace

std::string cd_image_text_read(const char* path, const char* kind, std::string* text)
{
    if (std::string refusal = cd_source_refusal(path); !refusal.empty())
        return refusal;
    std::string why;
    const cd_file_handle file = cd_file_open(path, &why);
    if (file == cd_file_closed)
        return std::string("cannot open ") + path + ": " + why;
    // Closed also when the text cannot be stored (std::bad_alloc).
    struct closing {
        cd_file_handle file;
        ~closing() { cd_file_close(file); }
    } const closed{file};
    uint64_t size = 0;
    std::string problem;
    if (!cd_file_regular_size(file, &size))
        problem = std::string("cannot read ") + path;
    else if (size > image_text_limit)
        problem = std::string(path) + ": a " + kind + " of more than 1 MiB";
    else {
        text->resize(size_t(size));
        if (!cd_file_read_at(file, 0, text->size(), reinterpret_cast<uint8_t*>(text->data())))
            problem = std::string("cannot read ") + path;
    }
    return problem;
}
