/*
 * Turns the command line into a cli_options record and picks the output container from the file
 * name. cli_parse_options walks the arguments once, storing option values as it meets them and
 * collecting the rest as positional arguments. What those mean is settled only after the loop,
 * when it is known whether --info or --all was given, so options may stand before, between or
 * after them. An empty string means success and any other is the message for the user; after an
 * error the record may be partly filled.
 */
#include "host/cdaconv/cli_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

// The parser does not use this text, so a changed option has to be changed here as well.
const char cli_usage_text[] =
    "usage: cdaconv [options] TRACK OUTPUT    convert one track (OUTPUT .wav, .flac or - for raw PCM)\n"
    "       cdaconv --info [options] TRACK    describe a track without converting it\n"
    "       cdaconv --all [options] DRIVE: OUTDIR\n"
    "                                         rip every track to OUTDIR/Track01.wav, ...\n"
    "TRACK is a track file such as D:\\Track01.cda (or D:/Track01.cda).\n"
    "options:\n"
    "  -ss SECONDS       start this far into the track\n"
    "  -t SECONDS        convert at most this much\n"
    "  --copy            write the track's packets unchanged instead of decoding\n"
    "                    (a DTS-CD track gives a WAV holding the raw DTS stream)\n"
    "  --drive X:=PATH   read drive X from this device or disc image (.cue)\n"
    "  --plugin PATH     the input plug-in (default: cda.plg beside cdaconv)\n"
    "  -y                overwrite existing output files\n"
    "  -q                no progress or summary lines\n"
    "  --help, --version\n";

namespace {

bool cli_parse_seconds(const char* text, double* out)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // end == text catches text without a number, and the test of *end catches trailing characters
    // as in "12s". strtod also accepts "inf" and "nan", which isfinite turns away. *out is written
    // only on success.
    if (end == text || *end != '\0' || !std::isfinite(value) || value < 0 || value > 1e6)
        return false;
    *out = value;
    return true;
}

// "X:=PATH", the letter in either case.
bool cli_parse_drive(const std::string& text, cli_drive_mapping* out)
{
    // At least four characters means the path has at least one: "D:=" is refused, while
    // "d:=/dev/sr0" gives letter D and path /dev/sr0. The cast is needed because isalpha is
    // undefined for negative char values.
    if (text.size() < 4 || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':' ||
        text[2] != '=')
        return false;
    out->letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    out->path = text.substr(3);
    return true;
}

// "D:", "D:\" or "D:/".
bool cli_is_drive(const std::string& text)
{
    // The length is tested first, so text[0] and text[1] exist when they are read.
    // "D:\Track01.cda" is too long to pass.
    return (text.size() == 2 || (text.size() == 3 && (text[2] == '\\' || text[2] == '/'))) &&
           std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

}  // namespace

std::optional<audio_container> cli_container_for(const std::string& output)
{
    if (output == "-")
        return audio_container::raw;
    const size_t dot = output.rfind('.');
    const size_t slash = output.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: in "out.d/track" the dot is at 5 - 2 =
    // 3 and the slash at 5, so there is no extension.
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
        // Help and version return at once, so later arguments are not checked, but an error in an
        // earlier one is reported first.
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
        } else if (arg == "-ss" || arg == "-t") {
            double seconds = 0;
            // The next argument is taken as the value even if it starts with a dash: "-t -5" gets
            // this message, not the one for an unknown option.
            if (!has_value || !cli_parse_seconds(argv[i + 1], &seconds))
                return arg + " needs a number of seconds, 0 or more";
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
            // A lone "-" is one character long and falls through to the positional arguments,
            // where it can stand for raw output.
            return "unknown option " + arg;
        } else {
            positional.push_back(arg);
        }
    }
    if (info && all)
        return "--info and --all do not go together";
    if (info) {
        out->mode = cli_mode::info;
        if (positional.size() != 1)
            return "--info takes one TRACK";
        out->track = positional[0];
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
        // Cuts an optional trailing slash and raises the letter, so "d:\" becomes "D:".
        out->track.resize(2);
        out->track[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out->track[0])));
        return {};
    }
    // Only a plain conversion gets here; it leaves out->mode as the caller set it.
    const std::optional<audio_container> container = cli_container_for(out->output);
    if (!container)
        return "OUTPUT must end in .wav or .flac, or be - for raw PCM: " + out->output;
    out->container = *container;
    return {};
}
