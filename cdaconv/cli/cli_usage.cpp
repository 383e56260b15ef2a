// cdaconv --help: the forms of the command line and the most used options
// of the table, a line each; the manual has every option.
#include <algorithm>
#include <string>

#include "cdaconv/cli/cli.h"

namespace {

constexpr const char* cli_forms[] = {
    "usage: cdaconv [options] TRACK OUTPUT         convert one track",
    "       cdaconv --info [options] TRACK         describe a track, its checksums",
    "       cdaconv --info [options] DRIVE:        list the disc and its ids",
    "       cdaconv --all [options] DRIVE: OUTDIR  rip every track, with rip.log",
    "       cdaconv -d PATH [--info | --all OUTDIR | TRACKNO OUTPUT] [options]",
    "TRACK is a track file such as D:\\Track01.cda (with -d a track number will do);",
    "OUTPUT ends in .wav or .flac, or is - for raw PCM.",
};

// "--help, -h" or "-ss TIME": an option as the usage names it.
std::string cli_option_words(const cli_option& option)
{
    std::string words = option.name;
    if (option.alias != nullptr)
        words += std::string(", ") + option.alias;
    if (option.value != nullptr)
        words += std::string(" ") + option.value;
    return words;
}

}  // namespace

void cli_print_usage(std::FILE* out)
{
    for (const char* line : cli_forms)
        std::fprintf(out, "%s\n", line);
    size_t width = 0;
    for (const cli_option& option : cli_option_table())
        if (option.most_used)
            width = std::max(width, cli_option_words(option).size());
    std::fputs("the most used options:\n", out);
    for (const cli_option& option : cli_option_table())
        if (option.most_used)
            std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), cli_option_words(option).c_str(), option.help);
    std::fputs("Every option, --find-offset and --verify-log: the manual, cdaconv(1).\n", out);
}
