#include "cdaconv/cli/cli.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cd_track_path.h"

// The offset's range is spelled out here and in the message of --offset, while the check uses
// read_offset_limit: a change of that constant needs both texts changed too.
const char cli_usage_text[] =
    "usage: cdaconv [options] TRACK OUTPUT    convert one track (OUTPUT .wav, .flac or - for raw PCM)\n"
    "       cdaconv --info [options] TRACK    describe a track and give its checksums\n"
    "       cdaconv --info [options] DRIVE:   list the disc: tracks, lead-out, disc ids\n"
    "       cdaconv --find-offset --accuraterip FILE DRIVE:\n"
    "                                         the drive's read offset, from the disc's AccurateRip file\n"
    "       cdaconv --all [options] DRIVE: OUTDIR\n"
    "                                         rip every track to OUTDIR/Track01.wav, ...\n"
    "                                         and write OUTDIR/rip.log\n"
    "       cdaconv --verify-log FILE         check that a rip log is as cdaconv wrote it\n"
    "       cdaconv -d PATH [--info | --all OUTDIR | TRACKNO OUTPUT] [options]\n"
    "                                         the same, the drive named by its device or image\n"
    "TRACK is a track file such as D:\\Track01.cda (or D:/Track01.cda); with -d a track\n"
    "number (3) will do, and a drive letter given too must be the drive of -d.\n"
    "options:\n"
    "  -ss TIME          start this far into the track (seconds or [[hh:]mm:]ss[.frac])\n"
    "  -t TIME           convert at most this much\n"
    "  --format wav|flac the files of --all (default wav)\n"
    "  --json            --info as one JSON object; with --all, the rip's outcome\n"
    "  --accuraterip FILE  check the tracks against the AccurateRip database's\n"
    "                    response for the disc (dBAR-nnn-xxxxxxxx-yyyyyyyy-zzzzzzzz.bin);\n"
    "                    exit status 3 when a written track is inaccurate\n"
    "  --copy            write the track's packets unchanged instead of decoding\n"
    "                    (a DTS-CD track gives a WAV holding the raw DTS stream)\n"
    "  --offset N        the drive's read offset in sample frames, -5880 ... 5880\n"
    "                    (also CDA_READ_OFFSET; default 0)\n"
    "  --retries N       new requests for a refused sector before the track fails (default 10)\n"
    "  --test            test & copy: read each track twice, compare the CRC32s\n"
    "  -d PATH           the drive: a device (/dev/sr0, D:) or a disc image (.cue, .toc, .nrg)\n"
    "  --deemphasis      undo the pre-emphasis of tracks recorded with it (50/15 us)\n"
    "  --name TEMPLATE   the file names of --all: %n track number, %t title, %a performer, %A album\n"
    "  --tag KEY=VALUE   a tag for every file written, in place of the disc's own of that key\n"
    "  --drive X:=PATH   read drive X from this device or disc image (.cue, .toc, .nrg)\n"
    "  --plugin PATH     the input plug-in (default: cda.plg beside cdaconv)\n"
    "  -y                overwrite existing output files\n"
    "  -q                no progress or summary lines\n"
    "  --help, --version\n";

namespace {

// Digits, then a full stop and digits or nothing, to the end of `text`.
bool cli_is_decimal(const char* text)
{
    // An empty text and a lone "." pass here. cli_parse_seconds refuses them itself: the first by
    // its test of the leading character, the second because strtod converts nothing.
    const char* rest = text + std::strspn(text, "0123456789");
    if (*rest == '.')
        rest += 1 + std::strspn(rest + 1, "0123456789");
    return *rest == '\0';
}

// Seconds as "[[hh:]mm:]ss[.frac]": plain seconds (any number of them), or
// with minutes and hours before, each field after the first below 60.
bool cli_parse_seconds(const char* text, double* out)
{
    // Each field multiplies what came before by 60: "1:02:03.5" runs 1, 62, 3723.5.
    double total = 0;
    int fields = 0;
    for (const char* p = text;; ++fields) {
        const bool last = std::strchr(p, ':') == nullptr;
        // The leading character is tested because strtod and strtoul would skip spaces and take a
        // sign. ".5" passes as the last field, and a fourth field is refused.
        if ((!std::isdigit(static_cast<unsigned char>(*p)) && !(last && *p == '.')) || fields > 2)
            return false;
        // The last field is decimal digits with one full stop at most:
        // strtod would take 1e3 and 0x10 as well.
        if (last && !cli_is_decimal(p))
            return false;
        char* end = nullptr;
        // strtoul stops at the first character that is no digit, so in "1.5:00" it stops at the
        // full stop and the test for ':' below refuses the text.
        const double value = last ? std::strtod(p, &end) : static_cast<double>(std::strtoul(p, &end, 10));
        // The first field has no upper bound of 60: "90:00" is 5400 seconds, but "1:75" is
        // refused. A digit string too long for a double becomes infinite and fails here.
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
    // A million seconds is the most accepted. *out is written after this last test, so a refused
    // text leaves it untouched.
    if (total > 1e6)
        return false;
    *out = total;
    return true;
}

}  // namespace

bool cli_parse_offset(const char* text, int32_t* out)
{
    // Steps over one sign at most; in "+-5" the next character is then no digit and the text is
    // refused.
    const char* digits = text + (*text == '+' || *text == '-');
    // The limit of five digits comes before strtol, so the conversion cannot overflow. Leading
    // zeros count: "000667" is refused.
    if (!std::isdigit(static_cast<unsigned char>(*digits)) || std::strspn(digits, "0123456789") != std::strlen(digits) ||
        std::strlen(digits) > 5)
        return false;
    // Converts from `text`, not `digits`, to keep the sign.
    const long value = std::strtol(text, nullptr, 10);
    if (value < -read_offset_limit || value > read_offset_limit)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

namespace {

// "X:=PATH", the letter in either case.
bool cli_parse_drive(const std::string& text, cli_drive_mapping* out)
{
    const char letter = cd_path_drive_letter(text.c_str());
    // Four characters leave at least one for PATH, so "D:=" is refused. The size is tested first,
    // which keeps text[2] inside the string.
    if (text.size() < 4 || letter == 0 || text[2] != '=')
        return false;
    out->letter = letter;
    out->path = text.substr(3);
    return true;
}

// "D:", "D:\" or "D:/".
bool cli_is_drive(const std::string& text)
{
    // The length limit tells a drive from a path on it: "D:\" passes, "D:\Track01.cda" does not.
    return (text.size() == 2 || (text.size() == 3 && (text[2] == '\\' || text[2] == '/'))) &&
           cd_path_drive_letter(text.c_str()) != 0;
}

// "D:" for a drive given as "d:", "D:\" or "D:/".
void cli_drive_name(std::string& drive)
{
    // Call it after cli_is_drive has accepted the text; the cut to two characters relies on the
    // letter and colon being there.
    drive.resize(2);
    drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
}

// What the scan of the arguments gathers besides the options themselves.
struct cli_scan {
    // Operands in the order given. cli_settle_device may rewrite the first or insert a drive
    // before it.
    std::vector<std::string> positional;
    bool info = false;
    bool all = false;
    bool find_offset = false;
};

// An option without a value; false when `arg` is none.
bool cli_take_switch(const std::string& arg, cli_scan& scan, cli_options* out)
{
    // The three mode words are noted in the scan, not in out->mode, because cli_settle has to see
    // when two of them were given together.
    if (arg == "--info")
        scan.info = true;
    else if (arg == "--all")
        scan.all = true;
    else if (arg == "--find-offset")
        scan.find_offset = true;
    else if (arg == "--copy")
        out->copy = true;
    else if (arg == "-q")
        out->quiet = true;
    else if (arg == "-y")
        out->overwrite = true;
    else if (arg == "--json")
        out->json = true;
    else if (arg == "--deemphasis")
        out->deemphasis = true;
    else if (arg == "--test")
        out->reading.test = true;
    else
        return false;
    return true;
}

// The valued options below answer as cli_take_valued does: none when `arg`
// is not one of theirs; else an empty string when the value is taken, or what
// is wrong with it.

// Where the reading starts and ends, and how the drive is read.
std::optional<std::string> cli_take_reading(const std::string& arg, const char* value, cli_options* out)
{
    // Both options store an optional, so a time of 0 still counts as given when cli_settle tests
    // for them.
    if (arg == "-ss" || arg == "-t") {
        double seconds = 0;
        if (value == nullptr || !cli_parse_seconds(value, &seconds))
            return arg + " needs a time: seconds, or [[hh:]mm:]ss[.frac]";
        (arg == "-ss" ? out->start : out->length) = seconds;
        return "";
    }
    if (arg == "--offset") {
        int32_t offset = 0;
        if (value == nullptr || !cli_parse_offset(value, &offset))
            return "--offset needs a whole number of sample frames from -5880 to 5880";
        out->reading.offset = offset;
        return "";
    }
    // For a missing value or one that starts with no digit, retries is -1 and `end` stays null;
    // the test for a negative count must therefore stand before the one that reads *end. "12x"
    // fails on *end, and a number too big for long is held at its maximum, above 1000.
    if (arg == "--retries") {
        char* end = nullptr;
        const long retries = value != nullptr && std::isdigit(static_cast<unsigned char>(*value))
                                 ? std::strtol(value, &end, 10) : -1;
        if (retries < 0 || retries > 1000 || *end != '\0')
            return "--retries needs a count from 0 to 1000";
        out->reading.retries = static_cast<int>(retries);
        return "";
    }
    return std::nullopt;
}

// The files written: their container, names and tags.
std::optional<std::string> cli_take_output(const std::string& arg, const char* value, cli_options* out)
{
    if (arg == "--format") {
        const audio_output_kind* kind = audio_output_kind_named(value != nullptr ? value : "");
        if (kind == nullptr)
            return "--format needs wav or flac";
        out->format = kind->container;
        return "";
    }
    if (arg == "--name") {
        const std::string name = value != nullptr ? value : "";
        if (value == nullptr || name.find_first_of("/\\") != std::string::npos)
            return "--name needs a TEMPLATE of a file name, without / or \\ (%n, %t, %a, %A)";
        out->name_template = name;
        return "";
    }
    if (arg == "--tag") {
        const std::string tag = value != nullptr ? value : "";
        const size_t equals = tag.find('=');
        if (equals == 0 || equals == std::string::npos ||
            std::any_of(tag.begin(), tag.begin() + std::ptrdiff_t(equals),
                        [](char c) { return c < 0x20 || c > 0x7D; }))
            return "--tag needs KEY=VALUE (a key of printable ASCII without '=' or '~')";
        std::string key = tag.substr(0, equals);
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out->tags.emplace_back(key, tag.substr(equals + 1));
        return "";
    }
    return std::nullopt;
}

// The drive, and the files read beside the disc.
std::optional<std::string> cli_take_source(const std::string& arg, const char* value, cli_options* out)
{
    // Mappings are appended without a look at earlier ones, so a letter given twice has two
    // entries.
    if (arg == "--drive") {
        cli_drive_mapping mapping;
        if (value == nullptr || !cli_parse_drive(value, &mapping))
            return "--drive needs X:=PATH (a drive letter, a colon, '=', a device or image)";
        out->drives.push_back(mapping);
        return "";
    }
    // Empty paths are refused here and for --accuraterip and --verify-log because cli_settle reads
    // an empty string in those fields as the option not being given.
    if (arg == "-d") {
        if (value == nullptr || *value == '\0')
            return "-d needs a drive: a device such as /dev/sr0 or D:, or a disc image";
        out->device = value;
        return "";
    }
    if (arg == "--accuraterip") {
        if (value == nullptr || *value == '\0')
            return "--accuraterip needs the AccurateRip database's file for the disc";
        out->accuraterip = value;
        return "";
    }
    if (arg == "--verify-log") {
        if (value == nullptr || *value == '\0')
            return "--verify-log needs a rip log";
        out->log = value;
        return "";
    }
    if (arg == "--plugin") {
        if (value == nullptr || *value == '\0')
            return "--plugin needs a path";
        out->plugin = value;
        return "";
    }
    return std::nullopt;
}

// An option with a value, `value` the next argument (null at the end of the
// command line). None when `arg` is no such option; else an empty string when
// the value is taken, or what is wrong with it.
std::optional<std::string> cli_take_valued(const std::string& arg, const char* value, cli_options* out)
{
    // The test is whether the optional holds anything, not whether its string is empty: an empty
    // string means the value was taken and ends the search, while none passes `arg` to the next
    // group.
    if (std::optional<std::string> taken = cli_take_reading(arg, value, out))
        return taken;
    if (std::optional<std::string> taken = cli_take_output(arg, value, out))
        return taken;
    return cli_take_source(arg, value, out);
}

// --info TRACK or --info DRIVE:.
std::string cli_settle_info(const cli_scan& scan, cli_options* out)
{
    // Tests presence, so even "-ss 0" is refused with --info.
    if (out->start || out->length || out->copy)
        return "-ss, -t and --copy go with a conversion; --info describes the whole track or disc";
    out->mode = cli_mode::info;
    if (scan.positional.size() != 1)
        return "--info takes one TRACK or DRIVE:";
    out->track = scan.positional[0];
    // A bare drive turns the request for a track into one for the disc, with the name brought to
    // the form "D:".
    if (cli_is_drive(out->track)) {
        out->mode = cli_mode::disc_info;
        cli_drive_name(out->track);
    }
    return {};
}

// --all DRIVE: OUTDIR.
std::string cli_settle_all(cli_options* out)
{
    out->mode = cli_mode::all;
    // cli_settle has already put the two operands into out->track and out->output.
    if (!cli_is_drive(out->track))
        return "--all takes a drive such as D:, not " + out->track;
    if (out->output == "-")
        return "--all writes one file a track into OUTDIR, not to standard output (-)";
    cli_drive_name(out->track);
    // The container comes from --format here, since OUTDIR has no extension to pick it by.
    out->container = out->format.value_or(audio_container::wav);
    return {};
}

// TRACK OUTPUT, the container picked by OUTPUT.
std::string cli_settle_convert(cli_options* out)
{
    const std::optional<audio_container> container = cli_container_for(out->output);
    if (!container)
        return "OUTPUT must end in .wav or .flac, or be - for raw PCM: " + out->output;
    out->container = *container;
    return {};
}

// The drive letter of "D:", "D:\\", "D:/" or "\\.\\D:"; 0 for any other name.
char cli_device_letter(const std::string& device)
{
    if (cli_is_drive(device))
        return cd_path_drive_letter(device.c_str());
    if (device.size() == 6 && device.compare(0, 4, "\\\\.\\") == 0 && device[5] == ':')
        return cd_path_drive_letter(device.c_str() + 4);
    return 0;
}

// A track number alone, as -d allows: 1 to 99.
int cli_track_number_alone(const std::string& text)
{
    // At most two digits get through, so std::stoi cannot throw. "3" and "03" both give 3; "0" and
    // "00" give 0, the answer for no track number.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int number = std::stoi(text);
    return number >= 1 && number <= 99 ? number : 0;
}

// With -d: the operands made whole with the drive of -d ("3" becomes
// D:\Track03.cda, a missing DRIVE: is that drive), the drive letter of an
// operand checked against it, and an image or device mapped to the letter.
std::string cli_settle_device(cli_scan& scan, cli_options* out)
{
    // 0 for an image or a device such as /dev/sr0, which then needs a letter found for it below.
    const char named = cli_device_letter(out->device);
    // The operand that names the drive, or the track on it, and its place.
    const bool all = scan.all, info = scan.info;
    // --info [DRIVE:|TRACK], --all [DRIVE:] OUTDIR, TRACK OUTPUT.
    std::string* operand = nullptr;
    // Outside --info it takes two operands for the first to name a drive or track: a single one
    // with --all is OUTDIR.
    if ((info && !scan.positional.empty()) || (!info && scan.positional.size() == 2))
        operand = &scan.positional[0];
    char letter = 0;
    // A bare number names no drive, so it cannot contradict -d.
    if (operand != nullptr && cli_track_number_alone(*operand) == 0)
        letter = cd_path_drive_letter(operand->c_str());
    if (named != 0 && letter != 0 && named != letter)
        return "-d names drive " + std::string(1, named) + ": but " + *operand + " is on drive " +
               std::string(1, letter) + ":";
    if (letter == 0)
        letter = named;
    if (letter == 0) {
        // An image or a device: the first letter from D that no --drive maps.
        letter = 'D';
        // A letter already mapped to this same device counts as free. With "--drive D:=a.cue -d
        // b.cue" D is taken and E is chosen. The search stops at Z even if Z is taken, and the
        // check for two sources below then reports it.
        for (bool taken = true; taken && letter < 'Z';) {
            taken = false;
            for (const cli_drive_mapping& m : out->drives)
                if (m.letter == letter && m.path != out->device)
                    taken = true;
            if (taken)
                ++letter;
        }
    }
    // The letter stands for the image or device from here on, so it needs a mapping. It may come
    // from the operand: "-d x.cue D:\Track03.cda out.wav" maps D to x.cue. A -d that names a
    // letter itself adds no mapping.
    if (named == 0) {
        for (const cli_drive_mapping& m : out->drives)
            if (m.letter == letter && m.path != out->device)
                return "-d " + out->device + " and --drive " + std::string(1, letter) + ":=" + m.path +
                       " name two sources for drive " + std::string(1, letter) + ":";
        out->drives.push_back({letter, out->device});
    }
    const std::string drive = std::string(1, letter) + ":";
    // Supplies the missing drive: "--info" becomes "--info D:", and "--all OUT" becomes "--all D:
    // OUT". Other counts of operands are left for cli_settle to refuse.
    if (operand == nullptr) {
        if (info || (all && scan.positional.size() == 1))
            scan.positional.insert(scan.positional.begin(), drive);
        return {};
    }
    // "3" with drive D becomes D:\Track03.cda, the form a track has without -d. The number is
    // padded to two digits.
    if (const int number = cli_track_number_alone(*operand); number != 0) {
        char name[32];
        std::snprintf(name, sizeof name, "%c:\\Track%02d.cda", letter, number);
        if (all)
            return "--all takes OUTDIR (and a DRIVE: if you like), not a track number";
        *operand = name;
    } else if (!all && cd_path_drive_letter(operand->c_str()) == 0 && cd_track_number(operand->c_str()) > 0) {
        *operand = drive + "\\" + *operand;  // Track03.cda on the drive of -d
    }
    return {};
}

// The mode and its operands, once every argument is read.
std::string cli_settle(cli_scan& scan, cli_options* out)
{
    // Settled and returned before the checks below, which concern the other modes.
    if (scan.find_offset) {
        if (scan.info || scan.all)
            return "--find-offset goes with neither --info nor --all";
        if (out->accuraterip.empty())
            return "--find-offset needs --accuraterip FILE";
        if (scan.positional.size() != 1 || !cli_is_drive(scan.positional[0]))
            return "--find-offset takes one DRIVE:";
        out->mode = cli_mode::find_offset;
        out->track = scan.positional[0];
        cli_drive_name(out->track);
        return {};
    }
    if (scan.info && scan.all)
        return "--info and --all do not go together";
    // A log path is itself the sign of this mode; cli_scan has no flag for it.
    if (!out->log.empty()) {
        if (scan.info || scan.all || !scan.positional.empty())
            return "--verify-log takes one FILE and nothing else";
        out->mode = cli_mode::verify_log;
        return {};
    }
    if (out->json && !scan.info && !scan.all)
        return "--json goes with --info or --all";
    // Either option makes the track a cut, even with a value such as "-ss 0".
    if (out->reading.test && (out->start || out->length))
        return "--test compares whole tracks; it takes no -ss or -t";
    if (!out->name_template.empty() && !scan.all)
        return "--name goes with --all (a single OUTPUT is named by you)";
    if (!out->accuraterip.empty() && scan.info)
        return "--accuraterip goes with --all or a track's conversion";
    if (!out->accuraterip.empty() && (out->start || out->length))
        return "--accuraterip checks whole tracks; -ss and -t cut them";
    if (out->format && !scan.all)
        return "--format goes with --all (a single OUTPUT's extension picks its format)";
    // Must come before the operands are counted or copied into *out, since it may add the drive
    // that completes them.
    if (!out->device.empty())
        if (std::string problem = cli_settle_device(scan, out); !problem.empty())
            return problem;
    if (scan.info)
        return cli_settle_info(scan, out);
    if (scan.positional.size() != 2)
        return scan.all ? "--all takes DRIVE: and OUTDIR" : "expected TRACK and OUTPUT";
    out->track = scan.positional[0];
    out->output = scan.positional[1];
    // cli_settle_all and cli_settle_convert read the operands from *out, so both are stored first.
    return scan.all ? cli_settle_all(out) : cli_settle_convert(out);
}

}  // namespace

std::optional<audio_container> cli_container_for(const std::string& output)
{
    if (const audio_output_kind* kind = audio_output_kind_for_file(output))
        return kind->container;
    return std::nullopt;
}

std::string cli_parse_options(int argc, const char* const* argv, cli_options* out)
{
    cli_scan scan;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --help and --version end the scan at once: what follows them is not read and cli_settle
        // is not run, but an error in an earlier argument is returned first.
        if (arg == "--help" || arg == "-h") {
            out->mode = cli_mode::help;
            return {};
        }
        if (arg == "--version") {
            out->mode = cli_mode::version;
            return {};
        }
        if (cli_take_switch(arg, scan, out))
            continue;
        // The next argument is offered as the value even when it starts with '-', which lets
        // "--offset -1164" work.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (const std::optional<std::string> problem = cli_take_valued(arg, value, out)) {
            if (!problem->empty())
                return *problem;
            // Steps over the value just taken, or it would be scanned again as an argument.
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg;
        } else {
            // A lone "-" lands here as OUTPUT, because the test for an unknown option asks for
            // more than one character.
            scan.positional.push_back(arg);
        }
    }
    return cli_settle(scan, out);
}
