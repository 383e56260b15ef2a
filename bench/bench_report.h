// What the benchmark sections share: where things are, how many runs, and
// the Markdown report they add their tables and verdicts to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct bench_setup {
    std::string build;     // folder of cdaconv, cda.plg and cda_bench_tasks
    std::string work;      // RAM-backed scratch folder
    std::string fixtures;  // the build's generated DTS streams
    int runs = 5;
    // The short form (--short): one run of each, a 5-minute image and few
    // pairs, to show that every row still runs; its figures prove nothing.
    bool quick = false;
    std::string long_cue;   // 74-minute track
    std::string short_cue;  // 1-minute track
    std::string album_cue;  // the 74-minute track's image cut into 15 tracks
    uint32_t long_sectors = 0;
    uint32_t short_sectors = 0;

    std::string err_file() const { return work + "/last-stderr.txt"; }
    std::string tool(const char* name) const { return build + "/" + name; }
};

class bench_report {
public:
    void heading(const std::string& text);
    void line(const std::string& text);
    void table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);
    // A target and whether this run met it, with the measured figure.
    void target(const std::string& what, bool met, const std::string& measured);
    // A measurement that could not be made; the report says so and fails.
    void failure(const std::string& what);

    void print() const;
    int targets_missed() const { return missed_; }
    int failures() const { return failures_; }

private:
    std::vector<std::string> lines_;
    std::vector<std::string> summary_;
    int missed_ = 0;
    int failures_ = 0;
};

// printf into a string.
std::string bench_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Progress of the run on standard error.
void bench_progress(const std::string& text);

void bench_rip_section(const bench_setup& setup, bench_report& report);
void bench_open_section(const bench_setup& setup, bench_report& report);
void bench_packet_section(const bench_setup& setup, bench_report& report);
void bench_dts_section(const bench_setup& setup, bench_report& report);
void bench_model_section(const bench_setup& setup, bench_report& report);
void bench_offset_section(const bench_setup& setup, bench_report& report);
void bench_flac_section(const bench_setup& setup, bench_report& report);
