// --all --json: the rip's record as one JSON object on standard output.
#include "cdaconv/disc/disc_listing.h"
#include "cdaconv/disc/rip_record.h"
#include "cdaconv/text/text.h"

namespace {

// Eight hex digits and the terminating null fill the nine bytes.
std::string hex(uint32_t value)
{
    char text[9];
    track_checksum_hex(value, text);
    return text;
}

void rip_json_track(json_writer& out, const rip_track& t)
{
    out.begin_object()
        .member("number", t.number)
        .member("file", t.file)
        .member("status", t.written ? "written" : "failed");
    if (!t.written)
        out.member("error", t.error);
    const track_report& report = t.report;
    if (t.written) {
        out.member("frames", report.frames).member("crc32", hex(report.checksums.crc32));
        if (report.dts_decoded)
            out.member("written_crc32", hex(report.written_crc32));
    } else {
        out.null_member("frames").null_member("crc32");
    }
    if (t.written && report.read.test_crc32)
        out.member("test_crc32", hex(*report.read.test_crc32));
    out.begin_object("accuraterip");
    if (t.written && report.accuraterip)
        out.member("v1", hex(report.checksums.accuraterip_v1)).member("v2", hex(report.checksums.accuraterip_v2));
    else
        out.null_member("v1").null_member("v2");
    out.member("verdict", accuraterip_verdict_word(t.accuraterip.verdict));
    if (t.accuraterip.verdict == accuraterip_verdict::accurate)
        out.member("confidence", t.accuraterip.confidence).member("version", t.accuraterip.version);
    else
        out.null_member("confidence").null_member("version");
    out.end_object().begin_array("suspicious");
    for (const int32_t sector : t.written ? report.read.suspicious : std::vector<int32_t>{})
        out.begin_object()
            .member("sector", static_cast<int64_t>(sector))
            .member("time", rip_position_time(report, sector))
            .end_object();
    out.end_array().end_object();
}

}  // namespace

// Builds the object in a fixed order: drive, disc, offset, mode, tracks, result. Each begin needs
// its matching end, even where a branch supplies the content.
std::string rip_json_text(const rip_record& record)
{
    json_writer out;
    out.begin_object().begin_object("drive").member("name", record.drive);
    if (record.source.empty())
        out.null_member("source");
    else
        out.member("source", record.source);
    const disc_layout* disc = record.disc;
    if (disc != nullptr && disc->inquiry_status == cd_inquiry_status::answered)
        out.begin_object("inquiry")
            .member("vendor", disc->inquiry.vendor)
            .member("product", disc->inquiry.product)
            .member("revision", disc->inquiry.revision)
            .end_object();
    else
        out.null_member("inquiry");
    // Still inside "drive", which the `end_object` here closes.
    out.member("image", disc != nullptr && disc->inquiry_status == cd_inquiry_status::image).end_object();
    // Without a readable table of contents "disc" is null, yet the tracks and result below are
    // still reported.
    if (disc != nullptr && disc->readable()) {
        out.begin_object("disc").member("drive", record.drive);
        disc_json_members(out, *disc, disc_ids_of(*disc));
        out.end_object();
    } else {
        out.null_member("disc");
    }
    // Null means that no offset was set, which differs from a set offset of 0.
    if (record.offset)
        out.member("offset", *record.offset);
    else
        out.null_member("offset");
    out.begin_object("mode")
        .member("retries", record.mode.retries)
        .member("test", record.mode.test)
        .member("cache", record.mode.cache)
        .end_object();
    out.begin_array("tracks");
    for (const rip_track& t : record.tracks)
        rip_json_track(out, t);
    // The counts and the verdict are computed from the record's tracks at this moment, so the
    // report should be made once the rip has ended.
    out.end_array()
        .begin_object("result")
        .member("written", record.written())
        .member("failed", record.failed())
        .member("inaccurate", record.count(accuraterip_verdict::inaccurate))
        .member("verdict", record.verdict())
        .end_object();
    return out.end_object().text();
}
