// What the framework keeps for a stream whose packets it cuts into frames
// (AVStream.parser): the DTS frame cutter.
#pragma once

#include "abi/framework.h"
#include "framework/format/dts_frame_cutter.h"

struct AVCodecParserContext {
    dts_frame_cutter cutter;
};

// Drops the stream's parser and whatever it holds (a seek, the close).
void stream_parser_close(AVStream* st);
