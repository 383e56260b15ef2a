#include "bench/bench_callgrind.h"

#include <algorithm>
#include <sstream>

namespace {

// "/path/file.cpp:(anonymous namespace)::cda_read_packet(AVFormatContext*, AVPacket*)"
// gives "cda_read_packet"; "???:dca_init" gives "dca_init".
std::string function_key(const std::string& location)
{
    const size_t colon = location.find(':');
    std::string name = colon == std::string::npos ? location : location.substr(colon + 1);
    const std::string anonymous = "(anonymous namespace)::";
    // Must come before the cut at '(' below, because the marker itself starts with one:
    // "cd::(anonymous namespace)::f(int)" would otherwise end up as "cd::".
    for (size_t at; (at = name.find(anonymous)) != std::string::npos;)
        name.erase(at, anonymous.size());
    // A parenthesis at position 0 is part of the name, as in "(below main)", and cutting there
    // would leave nothing.
    if (const size_t paren = name.find('('); paren != std::string::npos && paren > 0)
        name.erase(paren);
    if (const size_t tick = name.find('\''); tick != std::string::npos)
        name.erase(tick);  // recursion levels: "f'2"
    return name;
}

// "  1,234,567" gives 1234567; false for anything but digits, commas, spaces.
bool parse_count(const std::string& text, long long& count)
{
    bool any = false;
    count = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            count = count * 10 + (c - '0');
            any = true;
        } else if (c != ',' && c != ' ') {
            return false;
        }
    }
    // Text without a digit, such as an empty string or blanks, is no count.
    return any;
}

}  // namespace

bool callgrind_profile::record(const bench_command& command, const std::string& out_file,
                               const std::string& err_file, std::string& error)
{
    bench_command profiled = command;
    profiled.argv.insert(profiled.argv.begin(),
                         {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file});
    profiled.capture_out = true;
    const bench_run run = bench_execute(profiled, err_file);
    if (!run.ok) {
        error = bench_command_text(profiled) + " failed: " + run.err;
        return false;
    }
    output_ = run.out;
    const bench_run annotated = bench_execute(
        {.argv = {"callgrind_annotate", "--inclusive=yes", "--threshold=100", out_file}, .env = {}, .capture_out = true},
        err_file);
    if (!annotated.ok) {
        error = "callgrind_annotate " + out_file + " failed: " + annotated.err;
        return false;
    }
    // Lines of "  1,234,567 (12.34%)  file:function [object]".
    std::istringstream lines(annotated.out);
    std::string line;
    inclusive_.clear();
    while (std::getline(lines, line)) {
        const size_t open = line.find(" (");
        const size_t close = line.find("%)");
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        long long cost_of_line = 0;
        if (!parse_count(line.substr(0, open), cost_of_line))
            continue;
        std::string location = line.substr(close + 2);
        location.erase(0, location.find_first_not_of(' '));
        if (const size_t object = location.rfind(" ["); object != std::string::npos)
            location.erase(object);
        long long& cost = inclusive_[function_key(location)];
        cost = std::max(cost, cost_of_line);
    }
    if (inclusive_.empty()) {
        error = "callgrind_annotate gave no costs for " + out_file;
        return false;
    }
    return true;
}

// Needs the exact key, so a misspelt name also gives 0. Looking up with find() adds no entry to
// the map.
long long callgrind_profile::inclusive(const std::string& function) const
{
    const auto found = inclusive_.find(function);
    return found == inclusive_.end() ? 0 : found->second;
}
