// Instruction counts from valgrind's callgrind: a program is run under it and
// callgrind_annotate's inclusive costs are read back per function.
#pragma once

#include <map>
#include <string>

#include "bench/bench_process.h"

class callgrind_profile {
public:
    // Runs `command` under callgrind, its profile in `out_file`; false with a
    // message when the run or the annotation fails.
    bool record(const bench_command& command, const std::string& out_file, const std::string& err_file,
                std::string& error);

    // Inclusive instructions of the function of that name (qualified, without
    // parameters, e.g. "cd_track_reader::open_track" or "dca_init"); 0 when
    // it was never called.
    long long inclusive(const std::string& function) const;

    // What the program itself printed on standard output.
    const std::string& program_output() const { return output_; }

private:
    std::map<std::string, long long> inclusive_;
    std::string output_;
};
