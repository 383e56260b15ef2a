#include "cdaconv/disc/rip_record.h"

#include <cstdio>
#include <ctime>

#include "cdaconv/os/os.h"
#include "cdaconv/text/text.h"
#include "platform/cd_geometry.h"

namespace {

std::string tracks_text(int n)
{
    return std::to_string(n) + (n == 1 ? " track" : " tracks");
}

}  // namespace

int rip_record::written() const
{
    int n = 0;
    for (const rip_track& t : tracks)
        n += t.written ? 1 : 0;
    return n;
}

int rip_record::failed() const
{
    // Every entry is either written or failed. Planned tracks that were never reached have no
    // entry and count as neither.
    return static_cast<int>(tracks.size()) - written();
}

int rip_record::count(accuraterip_verdict verdict) const
{
    int n = 0;
    for (const rip_track& t : tracks)
        n += t.written && t.accuraterip.verdict == verdict ? 1 : 0;
    return n;
}

std::vector<int> rip_record::inaccurate_tracks() const
{
    std::vector<int> numbers;
    for (const rip_track& t : tracks)
        if (t.written && t.accuraterip.verdict == accuraterip_verdict::inaccurate)
            numbers.push_back(t.number);
    return numbers;
}

std::string rip_record::verdict() const
{
    // The test for an empty list is needed: with no tracks, 0 accurate would equal 0 tracks and
    // pass as a full success. An interrupted rip does not qualify either, even if all it finished
    // was accurate.
    if (!tracks.empty() && count(accuraterip_verdict::accurate) == static_cast<int>(tracks.size()) &&
        !interrupted())
        return "All tracks accurately ripped";
    std::string text;
    const auto add = [&text](int n, const char* what) {
        if (n > 0)
            text += (text.empty() ? "" : ", ") + tracks_text(n) + " " + what;
    };
    add(failed(), "failed");
    add(count(accuraterip_verdict::inaccurate), "inaccurate");
    add(count(accuraterip_verdict::unchecked), "not verified");
    // With 12 planned and 9 entries this adds "3 tracks not ripped".
    add(static_cast<int>(planned - tracks.size()), "not ripped");
    return text.empty() ? "no tracks ripped" : text;
}

int rip_record::exit_status() const
{
    // A failure outranks an inaccurate track. Tracks that could not be verified leave the status
    // at 0.
    if (failed() > 0 || other_failures > 0)
        return 1;
    return count(accuraterip_verdict::inaccurate) > 0 ? 3 : 0;
}

rip_record rip_record_for(const disc_layout& disc, const std::string& accuraterip_file,
                          const read_settings& reading, bool image)
{
    rip_record record;
    record.drive = disc.drive();
    // Only the address is kept, so `disc` must outlive the record.
    record.disc = &disc;
    record.accuraterip_file = accuraterip_file;
    record.source_is_image = image || disc.inquiry_status == cd_inquiry_status::image;
    // An offset the user set wins, for an image as well. Otherwise an image gets 0, and a drive
    // keeps none, which the reports show as not set.
    if (reading.offset)
        record.offset = *reading.offset;
    else if (image || disc.inquiry_status == cd_inquiry_status::image)
        record.offset = 0;
    record.mode.retries = reading.retries;
    record.mode.test = reading.test;
    record.mode.cache = cache_defeat_text;
    char date[40] = "";
    const std::time_t now = std::time(nullptr);
    // `gmtime` returns shared storage, so it is formatted at once. If it fails, the date stays
    // empty.
    if (const std::tm* utc = std::gmtime(&now); utc != nullptr)
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", utc);
    record.date = date;
    return record;
}

rip_track rip_track_of(const track_request& request, bool written, const std::string& error,
                       const track_report& report, const accuraterip_response* response)
{
    rip_track t;
    t.number = request.track.number;
    t.track = request.track.text;
    t.file = request.output;
    t.written = written;
    t.error = written ? std::string() : error;
    if (written)
        t.report = report;
    // A check needs a written track, AccurateRip sums in its report, a response and the disc's
    // layout. If one is missing, the result keeps its default.
    if (written && report.accuraterip && response != nullptr && request.disc != nullptr)
        t.accuraterip = accuraterip_check(*response, *request.disc, t.number, report.checksums.accuraterip_v1,
                                          report.checksums.accuraterip_v2);
    return t;
}

std::string rip_drive_text(const rip_record& record)
{
    const disc_layout* disc = record.disc;
    if (disc != nullptr && disc->inquiry_status == cd_inquiry_status::image)
        return "disc image " + record.source;
    if (disc == nullptr || disc->inquiry_status != cd_inquiry_status::answered)
        return "unknown (no inquiry data)";
    std::string text = disc->inquiry.vendor;
    // Empty parts are skipped along with their space, so an empty vendor leaves no leading blank.
    for (const std::string* part : {&disc->inquiry.product, &disc->inquiry.revision})
        if (!part->empty())
            text += (text.empty() ? "" : " ") + *part;
    return text;
}

std::string rip_position_time(const track_report& report, int32_t sector)
{
    return text_clock(static_cast<double>(sector - report.read.first_sector) / cd_sectors_per_second, true);
}

std::string rip_offset_text(const rip_record& record)
{
    if (!record.offset)
        return "not set";
    // `to_string` supplies a minus but no plus, so 6 becomes "+6", while -12 and 0 stay as they
    // are.
    return (*record.offset > 0 ? "+" : "") + std::to_string(*record.offset);
}

bool rip_load_accuraterip(const std::string& file, const disc_layout& disc, accuraterip_response& response,
                          std::string& error)
{
    if (!disc.readable()) {
        error = disc.failure();
        return false;
    }
    const disc_ids ids = disc_ids_of(disc);
    if (!accuraterip_file_source(file)->fetch(ids, response, error))
        return false;
    error = accuraterip_disc_mismatch(response, ids);
    if (!error.empty()) {
        error = file + ": " + error;
        return false;
    }
    return true;
}

void rip_print_verdict(const rip_track& t)
{
    const accuraterip_result& ar = t.accuraterip;
    if (ar.verdict == accuraterip_verdict::accurate)
        std::fprintf(stderr, "%s: AccurateRip: accurate (v%d, confidence %d)\n", t.track.c_str(), ar.version,
                     ar.confidence);
    else
        std::fprintf(stderr, "%s: AccurateRip: %s\n", t.track.c_str(), accuraterip_verdict_word(ar.verdict));
}
