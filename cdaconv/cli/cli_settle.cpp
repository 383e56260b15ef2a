// The mode the command line asks for and its operands, settled once every
// argument is read: the options that do not go together, and the operands
// made whole with the drive of -d.
#include "cdaconv/cli/cli_parser.h"

#include <cstdio>

#include "platform/cd_track_path.h"

namespace {

// --info TRACK or --info DRIVE:.
std::string cli_settle_info(const cli_scan& scan, cli_options* out)
{
    if (out->start || out->length || out->copy)
        return "-ss, -t and --copy go with a conversion; --info describes the whole track or disc";
    out->mode = cli_mode::info;
    if (scan.positional.size() != 1)
        return "--info takes one TRACK or DRIVE:";
    out->track = scan.positional[0];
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
    if (!cli_is_drive(out->track))
        return "--all takes a drive such as D:, not " + out->track;
    if (out->output == "-")
        return "--all writes one file a track into OUTDIR, not to standard output (-)";
    cli_drive_name(out->track);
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

// A track number alone, as -d allows: 1 to 99, or 0 for the hidden track;
// -1 for anything else.
int cli_track_number_alone(const std::string& text)
{
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(text);
}

// With -d: the operands made whole with the drive of -d ("3" becomes
// D:\Track03.cda, a missing DRIVE: is that drive), the drive letter of an
// operand checked against it, and an image or device mapped to the letter.
std::string cli_settle_device(cli_scan& scan, cli_options* out)
{
    const char named = cli_device_letter(out->device);
    // The operand that names the drive, or the track on it, and its place.
    // --find-offset [DRIVE:] takes its drive as --info does.
    const bool all = scan.all, info = scan.info || scan.find_offset;
    // --info [DRIVE:|TRACK], --all [DRIVE:] OUTDIR, TRACK OUTPUT.
    std::string* operand = nullptr;
    if ((info && !scan.positional.empty()) || (!info && scan.positional.size() == 2))
        operand = &scan.positional[0];
    char letter = 0;
    if (operand != nullptr && cli_track_number_alone(*operand) < 0)
        letter = cd_path_drive_letter(operand->c_str());
    if (named != 0 && letter != 0 && named != letter)
        return "-d names drive " + std::string(1, named) + ": but " + *operand + " is on drive " +
               std::string(1, letter) + ":";
    if (letter == 0)
        letter = named;
    if (letter == 0) {
        // An image or a device: the first letter from D that no --drive maps.
        letter = 'D';
        for (bool taken = true; taken && letter < 'Z';) {
            taken = false;
            for (const cli_drive_mapping& m : out->drives)
                if (m.letter == letter && m.path != out->device)
                    taken = true;
            if (taken)
                ++letter;
        }
    }
    if (named == 0) {
        for (const cli_drive_mapping& m : out->drives)
            if (m.letter == letter && m.path != out->device)
                return "-d " + out->device + " and --drive " + std::string(1, letter) + ":=" + m.path +
                       " name two sources for drive " + std::string(1, letter) + ":";
        out->drives.push_back({letter, out->device});
    }
    const std::string drive = std::string(1, letter) + ":";
    if (operand == nullptr) {
        if (info || (all && scan.positional.size() == 1))
            scan.positional.insert(scan.positional.begin(), drive);
        return {};
    }
    if (const int number = cli_track_number_alone(*operand); number >= 0) {
        char name[32];
        std::snprintf(name, sizeof name, "%c:\\Track%02d.cda", letter, number);
        if (all)
            return "--all takes OUTDIR (and a DRIVE: if you like), not a track number";
        *operand = name;
    } else if (!all && cd_path_drive_letter(operand->c_str()) == 0 &&
               (cd_track_number(operand->c_str()) > 0 || cd_track_path_hidden(operand->c_str()))) {
        *operand = drive + "\\" + *operand;  // Track03.cda on the drive of -d
    }
    return {};
}

}  // namespace

std::string cli_settle(cli_scan& scan, cli_options* out)
{
    if (scan.find_offset) {
        if (scan.info || scan.all)
            return "--find-offset goes with neither --info nor --all";
        if (out->accuraterip.empty())
            return "--find-offset needs --accuraterip FILE";
        if (!out->device.empty())
            if (std::string problem = cli_settle_device(scan, out); !problem.empty())
                return problem;
        if (scan.positional.size() != 1 || !cli_is_drive(scan.positional[0]))
            return "--find-offset takes one DRIVE:";
        out->mode = cli_mode::find_offset;
        out->track = scan.positional[0];
        cli_drive_name(out->track);
        return {};
    }
    if (scan.info && scan.all)
        return "--info and --all do not go together";
    if (!out->log.empty()) {
        if (scan.info || scan.all || !scan.positional.empty())
            return "--verify-log takes one FILE and nothing else";
        out->mode = cli_mode::verify_log;
        return {};
    }
    if (out->json && !scan.info && !scan.all)
        return "--json goes with --info or --all";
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
    if (!out->device.empty())
        if (std::string problem = cli_settle_device(scan, out); !problem.empty())
            return problem;
    if (scan.info)
        return cli_settle_info(scan, out);
    if (scan.positional.size() != 2)
        return scan.all ? "--all takes DRIVE: and OUTDIR" : "expected TRACK and OUTPUT";
    out->track = scan.positional[0];
    out->output = scan.positional[1];
    return scan.all ? cli_settle_all(out) : cli_settle_convert(out);
}

