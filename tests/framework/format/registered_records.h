// How many times the framework's registries hold a record of a name: a
// plug-in that registers once per load must still show each record once.
#pragma once

#include <cstring>

#include "framework/framework_host.h"

inline int count_formats(const char* name)
{
    int n = 0;
    for (const AVInputFormat* f = av_iformat_next(nullptr); f != nullptr; f = av_iformat_next(f))
        n += std::strcmp(f->name, name) == 0;
    return n;
}

inline int count_codecs(const char* name)
{
    int n = 0;
    for (const AVCodec* c = av_codec_next(nullptr); c != nullptr; c = av_codec_next(c))
        n += std::strcmp(c->name, name) == 0;
    return n;
}
