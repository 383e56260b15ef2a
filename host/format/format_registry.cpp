// The list of registered input formats, linked through AVInputFormat::next in
// registration order.
#include <cstring>
#include <mutex>

#include "host/framework_host.h"

namespace {

std::mutex registry_mutex;
AVInputFormat* first_format = nullptr;

}  // namespace

void av_register_input_format(AVInputFormat* format)
{
    if (format == nullptr)
        return;
    std::lock_guard<std::mutex> lock(registry_mutex);
    // The walk ends at the null pointer to fill in, be it first_format or the last record's next.
    AVInputFormat** link = &first_format;
    for (; *link != nullptr; link = &(*link)->next) {
        if (*link == format)
            return;  // already listed: changes nothing
    }
    // A listed format never gets here; clearing its next would drop the formats registered after
    // it.
    format->next = nullptr;
    *link = format;
}

AVInputFormat* av_iformat_next(const AVInputFormat* previous)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    return previous == nullptr ? first_format : previous->next;
}

AVInputFormat* av_find_input_format(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The lock is held for one step at a time, inside av_iformat_next. Names are compared exactly,
    // case included, and the earliest registered match wins.
    for (AVInputFormat* f = av_iformat_next(nullptr); f != nullptr; f = av_iformat_next(f)) {
        if (f->name != nullptr && std::strcmp(f->name, name) == 0)
            return f;
    }
    return nullptr;
}
