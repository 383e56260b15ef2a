// Every option of cdaconv: what each takes and does, and its line of help.
// The parser reads options through this table, --help prints its most used
// rows, and the manual lists them all.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "cdaconv/cli/cli_parser.h"
#include "cdaconv/text/text.h"

namespace {

// The verbs: what the run does with its operands.

std::string take_info(const char*, cli_scan& scan, cli_options*)
{
    scan.info = true;
    return {};
}

std::string take_all(const char*, cli_scan& scan, cli_options*)
{
    scan.all = true;
    return {};
}

std::string take_find_offset(const char*, cli_scan& scan, cli_options*)
{
    scan.find_offset = true;
    return {};
}

std::string take_verify_log(const char* value, cli_scan&, cli_options* out)
{
    if (value == nullptr || *value == '\0')
        return "--verify-log needs a rip log";
    out->log = value;
    return {};
}

std::string take_help(const char*, cli_scan&, cli_options* out)
{
    out->mode = cli_mode::help;
    return {};
}

std::string take_version(const char*, cli_scan&, cli_options* out)
{
    out->mode = cli_mode::version;
    return {};
}

// The drive, and the files read beside the disc.

std::string take_device(const char* value, cli_scan&, cli_options* out)
{
    if (value == nullptr || *value == '\0')
        return "-d needs a drive: a device such as /dev/sr0 or D:, or a disc image";
    out->device = value;
    return {};
}

std::string take_drive(const char* value, cli_scan&, cli_options* out)
{
    cli_drive_mapping mapping;
    if (value == nullptr || !cli_parse_drive(value, &mapping))
        return "--drive needs X:=PATH (a drive letter, a colon, '=', a device or image)";
    out->drives.push_back(mapping);
    return {};
}

std::string take_accuraterip(const char* value, cli_scan&, cli_options* out)
{
    if (value == nullptr || *value == '\0')
        return "--accuraterip needs the AccurateRip database's file for the disc";
    out->accuraterip = value;
    return {};
}

std::string take_plugin(const char* value, cli_scan&, cli_options* out)
{
    if (value == nullptr || *value == '\0')
        return "--plugin needs a path";
    out->plugin = value;
    return {};
}

// Where the reading starts and ends, and how the drive is read.

std::string take_time(const char* name, const char* value, std::optional<double>& into)
{
    double seconds = 0;
    if (value == nullptr || !cli_parse_seconds(value, &seconds))
        return std::string(name) + " needs a time: seconds, or [[hh:]mm:]ss[.frac]";
    into = seconds;
    return {};
}

std::string take_start(const char* value, cli_scan&, cli_options* out)
{
    return take_time("-ss", value, out->start);
}

std::string take_length(const char* value, cli_scan&, cli_options* out)
{
    return take_time("-t", value, out->length);
}

std::string take_offset(const char* value, cli_scan&, cli_options* out)
{
    int32_t offset = 0;
    if (value == nullptr || !cli_parse_offset(value, &offset))
        return "--offset needs a whole number of sample frames from -5880 to 5880";
    out->reading.offset = offset;
    return {};
}

std::string take_retries(const char* value, cli_scan&, cli_options* out)
{
    char* end = nullptr;
    const long retries = value != nullptr && std::isdigit(static_cast<unsigned char>(*value))
                             ? std::strtol(value, &end, 10) : -1;
    if (retries < 0 || retries > 1000 || *end != '\0')
        return "--retries needs a count from 0 to 1000";
    out->reading.retries = static_cast<int>(retries);
    return {};
}

std::string take_test(const char*, cli_scan&, cli_options* out)
{
    out->reading.test = true;
    return {};
}

// The files written: their container, names, tags and samples.

std::string take_format(const char* value, cli_scan&, cli_options* out)
{
    const audio_output_kind* kind = audio_output_kind_named(value != nullptr ? value : "");
    if (kind == nullptr)
        return "--format needs wav or flac";
    out->format = kind->container;
    return {};
}

std::string take_name(const char* value, cli_scan&, cli_options* out)
{
    const std::string name = value != nullptr ? value : "";
    if (value == nullptr || name.find_first_of("/\\") != std::string::npos)
        return "--name needs a TEMPLATE of a file name, without / or \\ (%n, %t, %a, %A)";
    out->name_template = name;
    return {};
}

std::string take_tag(const char* value, cli_scan&, cli_options* out)
{
    const std::string tag = value != nullptr ? value : "";
    const size_t equals = tag.find('=');
    if (equals == 0 || equals == std::string::npos ||
        std::any_of(tag.begin(), tag.begin() + std::ptrdiff_t(equals), [](char c) { return c < 0x20 || c > 0x7D; }))
        return "--tag needs KEY=VALUE (a key of printable ASCII without '=' or '~')";
    if (!text_is_utf8(tag.substr(equals + 1)))
        return "--tag needs a VALUE in UTF-8 (a FLAC comment holds nothing else)";
    std::string key = tag.substr(0, equals);
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out->tags.emplace_back(key, tag.substr(equals + 1));
    return {};
}

std::string take_copy(const char*, cli_scan&, cli_options* out)
{
    out->copy = true;
    return {};
}

std::string take_deemphasis(const char*, cli_scan&, cli_options* out)
{
    out->deemphasis = true;
    return {};
}

std::string take_overwrite(const char*, cli_scan&, cli_options* out)
{
    out->overwrite = true;
    return {};
}

// What is said.

std::string take_json(const char*, cli_scan&, cli_options* out)
{
    out->json = true;
    return {};
}

std::string take_quiet(const char*, cli_scan&, cli_options* out)
{
    out->quiet = true;
    return {};
}

constexpr cli_option cli_options_table[] = {
    {"--info", nullptr, nullptr, "describe a TRACK, or list the disc of DRIVE:", false, take_info},
    {"--all", nullptr, nullptr, "rip every track of DRIVE: into OUTDIR, with rip.log", false, take_all},
    {"--find-offset", nullptr, nullptr, "the drive's read offset, from --accuraterip's file", false, take_find_offset},
    {"--verify-log", nullptr, "FILE", "check a rip log against its SHA-256 line", false, take_verify_log},
    {"-d", nullptr, "PATH", "the drive: a device (/dev/sr0, D:) or a disc image", true, take_device},
    {"--drive", nullptr, "X:=PATH", "read drive X from a device or disc image (CDA_DRIVE_X)", false, take_drive},
    {"-ss", nullptr, "TIME", "start this far into the track ([[hh:]mm:]ss[.frac])", true, take_start},
    {"-t", nullptr, "TIME", "convert at most this much, to the exact sample frame", true, take_length},
    {"--format", nullptr, "wav|flac", "the files of --all (default wav)", true, take_format},
    {"--name", nullptr, "TEMPLATE", "--all's names: %n number, %t title, %a artist, %A album", false, take_name},
    {"--tag", nullptr, "KEY=VALUE", "a tag for every file, in place of the disc's own", false, take_tag},
    {"--copy", nullptr, nullptr, "the packets unchanged (a DTS-CD track: its DTS stream)", false, take_copy},
    {"--deemphasis", nullptr, nullptr, "undo the pre-emphasis of tracks recorded with it", false, take_deemphasis},
    {"--offset", nullptr, "N", "the drive's read offset, -5880 ... 5880 sample frames", true, take_offset},
    {"--retries", nullptr, "N", "new requests for a refused sector (default 10)", false, take_retries},
    {"--test", nullptr, nullptr, "read each track twice, write it if the CRC32s agree", true, take_test},
    {"--accuraterip", nullptr, "FILE", "check against the disc's AccurateRip file (exit 3)", true, take_accuraterip},
    {"--json", nullptr, nullptr, "--info as JSON; with --all, the rip's outcome", false, take_json},
    {"--plugin", nullptr, "PATH", "the input plug-in (default: cda.plg beside cdaconv)", false, take_plugin},
    {"-y", nullptr, nullptr, "overwrite existing output files", true, take_overwrite},
    {"-q", nullptr, nullptr, "no progress bar and no summary lines", true, take_quiet},
    {"--help", "-h", nullptr, "this summary", true, take_help},
    {"--version", nullptr, nullptr, "cdaconv's version", true, take_version},
};

}  // namespace

std::span<const cli_option> cli_option_table()
{
    return cli_options_table;
}
