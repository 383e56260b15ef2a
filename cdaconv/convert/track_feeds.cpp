#include "cdaconv/convert/track_feeds.h"

namespace {

// Where the track lies in the disc's audio session, for the AccurateRip
// sums that leave out the edges of the session's first and last tracks.
struct session_place {
    bool on_disc = false, first = false, last = false;
};

session_place place_of(const track_request& request)
{
    session_place place;
    const disc_layout* disc = request.disc;
    place.on_disc = disc != nullptr && disc->readable() &&
                    disc->audio_session_place(request.track.number, &place.first, &place.last);
    return place;
}

}  // namespace

track_feeds::track_feeds(const track_request& request, const AVCodecContext* context)
    : whole_(!request.start && !request.length), accuraterip_(whole_ && place_of(request).on_disc),
      from_block_(whole_ && !request.copy && context->codec_id == CODEC_ID_CDA),
      dts_written_(whole_ && !request.copy && context->codec_id == CODEC_ID_DTS),
      sums_(place_of(request).first, place_of(request).last), summing_(sums_)
{
}

void track_feeds::fill(track_report& report) const
{
    report.checksums = sums_.values();
    report.whole_track = whole_;
    report.accuraterip = accuraterip_;
    report.dts_decoded = dts_written_;
    report.written_crc32 = dts_written_ ? written_sums_.values().crc32 : 0;
}
