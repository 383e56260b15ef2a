// Runs one program and measures it: wall-clock time from the spawn to the
// reaped exit, and the peak resident set the kernel recorded for it.
#pragma once

#include <string>
#include <vector>

struct bench_run {
    bool ok = false;          // exited with status 0
    int status = -1;          // exit status, or -signal
    double seconds = 0;       // wall clock
    long max_rss_kib = 0;     // ru_maxrss of the reaped child
    std::string out;          // its standard output when captured
    std::string err;          // the end of its standard error
};

struct bench_command {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=VALUE added to the environment
    bool capture_out = false;      // else standard output goes to /dev/null
};

// Standard error is kept in `err_file` (in the bench's work folder).
bench_run bench_execute(const bench_command& command, const std::string& err_file);

// "CDA_DRIVE_X=IMAGE": the environment entry that maps drive `letter` of a
// child process to a disc image.
std::string bench_drive_mapping(char letter, const std::string& image);

// The command line as a shell would show it (for messages).
std::string bench_command_text(const bench_command& command);
