#include "cdaconv/cli/cli.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/cd_track_path.h"

const char cli_usage_text[] =
    "usage: cdaconv [options] TRACK OUTPUT    convert one track (OUTPUT .wav, .flac or - for raw PCM)\n"
    "       cdaconv --info [options] TRACK    describe a track and give its checksums\n"
    "       cdaconv --info [options] DRIVE:   list the disc: tracks, lead-out, disc ids\n"
    "       cdaconv --all [options] DRIVE: OUTDIR\n"
    "                                         rip every track to OUTDIR/Track01.wav, ...\n"
    "                                         and write OUTDIR/rip.log\n"
    "TRACK is a track file such as D:\\Track01.cda (or D:/Track01.cda).\n"
    "options:\n"
    "  -ss TIME          start this far into the track (seconds or [[hh:]mm:]ss[.frac])\n"
    "  -t TIME           convert at most this much\n"
    "  --format wav|flac the files of --all (default wav)\n"
    "  --json            --info as one JSON object\n"
    "  --copy            write the track's packets unchanged instead of decoding\n"
    "                    (a DTS-CD track gives a WAV holding the raw DTS stream)\n"
    "  --drive X:=PATH   read drive X from this device or disc image (.cue)\n"
    "  --plugin PATH     the input plug-in (default: cda.plg beside cdaconv)\n"
    "  -y                overwrite existing output files\n"
    "  -q                no progress or summary lines\n"
    "  --help, --version\n";

namespace {

// Seconds as "[[hh:]mm:]ss[.frac]": plain seconds (any number of them), or
// with minutes and hours before, each field after the first below 60.
bool cli_parse_seconds(const char* text, double* out)
{
    double total = 0;
    int fields = 0;
    for (const char* p = text;; ++fields) {
        const bool last = std::strchr(p, ':') == nullptr;
        if ((!std::isdigit(static_cast<unsigned char>(*p)) && !(last && *p == '.')) || fields > 2)
            return false;
        char* end = nullptr;
        const double value = last ? std::strtod(p, &end) : static_cast<double>(std::strtoul(p, &end, 10));
        if (end == p || !std::isfinite(value) || (fields > 0 && value >= 60))
            return false;
        total = total * 60 + value;
        if (last) {
            if (*end != '\0')
                return false;
            break;
        }
        if (*end != ':')
            return false;
        p = end + 1;
    }
    if (total > 1e6)
        return false;
    *out = total;
    return true;
}

// "X:=PATH", the letter in either case.
bool cli_parse_drive(const std::string& text, cli_drive_mapping* out)
{
    const char letter = cd_path_drive_letter(text.c_str());
    if (text.size() < 4 || letter == 0 || text[2] != '=')
        return false;
    out->letter = letter;
    out->path = text.substr(3);
    return true;
}

// "D:", "D:\" or "D:/".
bool cli_is_drive(const std::string& text)
{
    return (text.size() == 2 || (text.size() == 3 && (text[2] == '\\' || text[2] == '/'))) &&
           cd_path_drive_letter(text.c_str()) != 0;
}

}  // namespace

std::optional<audio_container> cli_container_for(const std::string& output)
{
    if (output == "-")
        return audio_container::raw;
    const size_t dot = output.rfind('.');
    const size_t slash = output.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    std::string ext = output.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "wav")
        return audio_container::wav;
    if (ext == "flac")
        return audio_container::flac;
    return std::nullopt;
}

std::string cli_parse_options(int argc, const char* const* argv, cli_options* out)
{
    std::vector<std::string> positional;
    bool info = false, all = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            out->mode = cli_mode::help;
            return {};
        }
        if (arg == "--version") {
            out->mode = cli_mode::version;
            return {};
        }
        if (arg == "--info") {
            info = true;
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--copy") {
            out->copy = true;
        } else if (arg == "-q") {
            out->quiet = true;
        } else if (arg == "-y") {
            out->overwrite = true;
        } else if (arg == "--json") {
            out->json = true;
        } else if (arg == "--format") {
            const std::string value = has_value ? argv[i + 1] : "";
            if (value != "wav" && value != "flac")
                return "--format needs wav or flac";
            out->format = value == "wav" ? audio_container::wav : audio_container::flac;
            ++i;
        } else if (arg == "-ss" || arg == "-t") {
            double seconds = 0;
            if (!has_value || !cli_parse_seconds(argv[i + 1], &seconds))
                return arg + " needs a time: seconds, or [[hh:]mm:]ss[.frac]";
            (arg == "-ss" ? out->start : out->length) = seconds;
            ++i;
        } else if (arg == "--drive") {
            cli_drive_mapping mapping;
            if (!has_value || !cli_parse_drive(argv[i + 1], &mapping))
                return "--drive needs X:=PATH (a drive letter, a colon, '=', a device or image)";
            out->drives.push_back(mapping);
            ++i;
        } else if (arg == "--plugin") {
            if (!has_value || *argv[i + 1] == '\0')
                return "--plugin needs a path";
            out->plugin = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg;
        } else {
            positional.push_back(arg);
        }
    }
    if (info && all)
        return "--info and --all do not go together";
    if (out->json && !info)
        return "--json goes with --info";
    if (out->format && !all)
        return "--format goes with --all (a single OUTPUT's extension picks its format)";
    if (info) {
        out->mode = cli_mode::info;
        if (positional.size() != 1)
            return "--info takes one TRACK or DRIVE:";
        out->track = positional[0];
        if (cli_is_drive(out->track)) {
            out->mode = cli_mode::disc_info;
            out->track.resize(2);
            out->track[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out->track[0])));
        }
        return {};
    }
    if (positional.size() != 2)
        return all ? "--all takes DRIVE: and OUTDIR" : "expected TRACK and OUTPUT";
    out->track = positional[0];
    out->output = positional[1];
    if (all) {
        out->mode = cli_mode::all;
        if (!cli_is_drive(out->track))
            return "--all takes a drive such as D:, not " + out->track;
        if (out->output == "-")
            return "--all writes one file a track into OUTDIR, not to standard output (-)";
        out->track.resize(2);
        out->track[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out->track[0])));
        out->container = out->format.value_or(audio_container::wav);
        return {};
    }
    const std::optional<audio_container> container = cli_container_for(out->output);
    if (!container)
        return "OUTPUT must end in .wav or .flac, or be - for raw PCM: " + out->output;
    out->container = *container;
    return {};
}
