// The file's start time and duration taken from its streams.
#pragma once

#include "abi/framework.h"

// What the library does once it has looked at the streams: each stream's
// start time and duration, read in that stream's time base, give the file's
// earliest start and its longest duration (AV_TIME_BASE units). A file none
// of whose streams knows its duration keeps what its format set.
void update_stream_timings(AVFormatContext* s);
