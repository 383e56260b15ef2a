// cdaconv --verify-log: the SHA-256 on a rip log's last line against the
// bytes above it, and the shape of the lines above. It shows an edit made
// without recomputing that line, and a line smuggled in through a field;
// it is no signature (anyone can recompute it).
#include <cstdio>

#include "cdaconv/disc/disc.h"
#include "cdaconv/disc/rip_log.h"
#include "cdaconv/os/os.h"

namespace {

// The log of 99 tracks, each with every line it may have, is some tens of
// kilobytes; a file of megabytes is something else.
constexpr size_t rip_log_limit = size_t(4) << 20;

}  // namespace

int rip_log_verify(const std::string& path)
{
    std::string bytes;
    std::string problem;
    switch (os_read_whole_file(path, rip_log_limit, bytes, problem)) {
    case os_read_status::ok:
        break;
    case os_read_status::too_large:
        return os_fail(path + ": not a cdaconv log (more than 4 MiB)");
    case os_read_status::interrupted:
        return os_fail(path + ": interrupted while reading the log");
    case os_read_status::refused:
        return os_fail(path + ": not a cdaconv log: it " + problem);
    case os_read_status::failed:
        return os_fail(path + ": cannot read the log: " + problem);
    }
    // The last line, with its line end ("\n" or "\r\n").
    std::string::size_type end = bytes.size();
    if (end > 0 && bytes[end - 1] == '\n')
        --end;
    if (end > 0 && bytes[end - 1] == '\r')
        --end;
    const std::string::size_type newline = end == 0 ? std::string::npos : bytes.rfind('\n', end - 1);
    const std::string::size_type start = newline == std::string::npos ? 0 : newline + 1;
    const std::string last = bytes.substr(start, end - start);
    const std::string label = rip_log_sha256_label;
    // A file that neither starts as a log nor ends in its SHA-256 line is
    // some other file; a log whose lines do not have their shape is changed.
    const bool sha256_line = last.size() == label.size() + 64 && last.starts_with(label);
    if (!sha256_line || !rip_log_headed(bytes))
        return os_fail(path + ": not a cdaconv log");
    bool intact = rip_log_shaped(bytes.substr(0, start));
    if (intact) {
        const std::string digest = sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()), start);
        if (digest.empty())
            return os_fail(path + ": cannot compute the log's SHA-256");
        // The last line ends as the lines above it do.
        const bool crlf = start >= 2 && bytes[start - 2] == '\r';
        intact = last.substr(label.size()) == digest && bytes.substr(end) == (crlf ? "\r\n" : "\n");
    }
    std::fputs(intact ? "log intact\n" : "log was changed\n", stdout);
    return intact ? os_exit_ok : os_exit_failure;
}
