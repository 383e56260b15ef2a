// The list of registered input formats, linked through AVInputFormat::next in
// registration order.
#include <cstring>

#include "framework/framework_faults.h"
#include "framework/framework_host.h"
#include "framework/record_list.h"

namespace {

record_list<AVInputFormat> formats("format");

}  // namespace

void host_watch_format_registrations(host_registration_watch watch)
{
    formats.watch(watch);
}

void av_register_input_format(AVInputFormat* format)
{
    formats.add(format);
}

AVInputFormat* av_iformat_next(const AVInputFormat* previous)
{
    return formats.next(previous);
}

AVInputFormat* av_find_input_format(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Null asks for the first record, and a null result ends the walk.
    for (AVInputFormat* f = av_iformat_next(nullptr); f != nullptr; f = av_iformat_next(f)) {
        // The comparison is exact, case included. Records without a name are passed over, as
        // strcmp cannot take null, and of two formats with the same name the one met first in the
        // list is returned.
        if (f->name != nullptr && std::strcmp(f->name, name) == 0)
            return f;
    }
    return nullptr;
}
