// The scripted drive driven by fuzzer input: its disc and faults come from
// the input, and a broken rule of use stops the run loudly.
#pragma once

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/scripted_drive.h"

class fuzz_drive : public scripted_drive {
public:
    fuzz_drive();

    // Reads the disc, faults included, from the input.
    void script(fuzz_input& in);
};
