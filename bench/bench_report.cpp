/*
 * Gathers Markdown lines in memory and writes them to standard output in one go when print is
 * called. A goal or a failure is stored twice, at its place in the running section and in the list
 * that closes the report. Missed goals and failures are counted apart, because main sets the exit
 * status by failures alone. Progress goes to standard error at once, so it does not mix with a
 * redirected report.
 */
#include "bench/bench_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

void bench_report::heading(const std::string& text)
{
    lines_.push_back("");
    lines_.push_back("### " + text);
    lines_.push_back("");
}

void bench_report::line(const std::string& text)
{
    lines_.push_back(text);
}

void bench_report::table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows)
{
    std::vector<size_t> width(header.size(), 3);
    for (size_t c = 0; c < header.size(); ++c) {
        width[c] = std::max(width[c], header[c].size());
        for (const auto& row : rows)
            if (c < row.size())
                width[c] = std::max(width[c], row[c].size());
    }
    // Columns after the first are figures: right-aligned.
    auto format_row = [&](const std::vector<std::string>& cells) {
        std::string text = "|";
        for (size_t c = 0; c < header.size(); ++c) {
            const std::string cell = c < cells.size() ? cells[c] : "";
            // The first pass made width at least as large as any printed cell, so this subtraction
            // cannot wrap below zero. Cells beyond the header are dropped and missing ones print
            // blank.
            const std::string pad(width[c] - cell.size(), ' ');
            text += " " + (c == 0 ? cell + pad : pad + cell) + " |";
        }
        return text;
    };
    lines_.push_back(format_row(header));
    std::string rule = "|";
    // width + 1 dashes and a colon fill the same space as a cell with its two blanks: a width of 5
    // gives 7 characters.
    for (size_t c = 0; c < header.size(); ++c)
        rule += (c == 0 ? ":" + std::string(width[c] + 1, '-') : std::string(width[c] + 1, '-') + ":") + "|";
    lines_.push_back(rule);
    for (const auto& row : rows)
        lines_.push_back(format_row(row));
    lines_.push_back("");
}

void bench_report::target(const std::string& what, bool met, const std::string& measured)
{
    const std::string text = std::string(met ? "met" : "MISSED") + ": " + what + " (" + measured + ")";
    lines_.push_back("- target " + text);
    summary_.push_back(text);
    if (!met)
        ++missed_;
}

void bench_report::failure(const std::string& what)
{
    lines_.push_back("- NOT MEASURED: " + what);
    summary_.push_back("NOT MEASURED: " + what);
    ++failures_;
}

void bench_report::print() const
{
    for (const std::string& text : lines_)
        std::printf("%s\n", text.c_str());
    std::printf("\n### Targets\n\n");
    for (const std::string& text : summary_)
        std::printf("- %s\n", text.c_str());
    std::fflush(stdout);
}

std::string bench_format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Text longer than 511 characters is cut to fit.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void bench_progress(const std::string& text)
{
    std::fprintf(stderr, "   %s\n", text.c_str());
}
