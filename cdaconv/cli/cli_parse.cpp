// The command line read through the option table into one record.
#include <cstdlib>
#include <cstring>

#include "cdaconv/cli/cli_parser.h"

namespace {

// The table's row for `arg`, by its name or alias; null for none.
const cli_option* cli_find_option(const char* arg)
{
    for (const cli_option& option : cli_option_table())
        if (std::strcmp(arg, option.name) == 0 || (option.alias != nullptr && std::strcmp(arg, option.alias) == 0))
            return &option;
    return nullptr;
}

}  // namespace

std::string cli_parse_options(int argc, const char* const* argv, cli_options* out)
{
    cli_scan scan;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const cli_option* option = cli_find_option(argv[i]);
        if (option == nullptr) {
            if (arg.size() > 1 && arg[0] == '-')
                return "unknown option " + arg;
            scan.positional.push_back(arg);
            continue;
        }
        // An option with a value takes the next argument (none at the end).
        const char* value = option->value != nullptr && i + 1 < argc ? argv[i + 1] : nullptr;
        if (const std::string problem = option->take(value, scan, out); !problem.empty())
            return problem;
        // --help and --version answer at once, whatever follows them.
        if (out->mode == cli_mode::help || out->mode == cli_mode::version)
            return {};
        if (option->value != nullptr)
            ++i;
    }
    return cli_settle(scan, out);
}

std::string cli_read_environment(cli_options* out)
{
    const char* offset = std::getenv("CDA_READ_OFFSET");
    if (offset == nullptr || *offset == '\0' || out->reading.offset)
        return {};
    int32_t value = 0;
    if (!cli_parse_offset(offset, &value))
        return "CDA_READ_OFFSET needs a whole number of sample frames from -5880 to 5880";
    out->reading.offset = value;
    return {};
}
