/*
 * Folds the streams' times into the file's: one pass converts them to AV_TIME_BASE units and keeps
 * the earliest start, latest end and longest duration, which are stored only if some stream
 * supplied them.
 */
#include "framework/format/stream_timings.h"

#include "framework/format/rescale.h"

namespace {

// A time of `st` in AV_TIME_BASE units.
int64_t in_time_base_units(int64_t t, const AVStream* st)
{
    // Widened before multiplying, as the product can exceed an int.
    return rescale(t, int64_t(st->time_base.num) * AV_TIME_BASE, st->time_base.den);
}

}  // namespace

void update_stream_timings(AVFormatContext* s)
{
    int64_t start = INT64_MAX, end = INT64_MIN, duration = INT64_MIN;
    for (unsigned i = 0; i < s->nb_streams; ++i) {
        const AVStream* st = s->streams[i];
        // The denominator becomes rescale's divisor, so zero must not get through.
        if (st->time_base.num <= 0 || st->time_base.den <= 0)
            continue;
        if (st->start_time != AV_NOPTS_VALUE) {
            const int64_t first = in_time_base_units(st->start_time, st);
            if (first < start)
                start = first;
            if (st->duration != AV_NOPTS_VALUE) {
                const int64_t last = first + in_time_base_units(st->duration, st);
                if (last > end)
                    end = last;
            }
        }
        if (st->duration != AV_NOPTS_VALUE) {
            const int64_t length = in_time_base_units(st->duration, st);
            if (length > duration)
                duration = length;
        }
    }
    if (start != INT64_MAX) {
        s->start_time = start;
        // Streams covering 0 to 10 s and 5 to 13 s give 13 s, though the longest lasts 10 s.
        if (end != INT64_MIN && end - start > duration)
            duration = end - start;
    }
    if (duration != INT64_MIN)
        s->duration = duration;
}
