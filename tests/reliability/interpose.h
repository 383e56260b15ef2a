// Faults injected under cda.plg and the framework by standing in for the
// functions they take from the platform library, libdca and the C++ runtime:
// the platform's drive (cd_platform_drive: opens, reads, releases), dca_init
// and the non-throwing operator new. Each stand-in counts its calls, applies the
// fault plan and otherwise forwards to the real function.
//
// Built into a test program (whose exported definitions come before the
// shared libraries' for every library it loads) or as a preload library for
// whole-program runs, which reads its plan from CDA_FAULTS, e.g.
//   CDA_FAULTS=refuse:1200            a read covering sector 1200 fails
//   CDA_FAULTS=gone:600               every read reaching sector 600 fails, and all after
//   CDA_FAULTS=plugin_new:1,dca_init:1   the 1st nothrow new made by cda.plg / dca_init fails
//   CDA_FAULTS=fail:1200:3,unstable:40,cache:64
//                                     the drive model of tests/support/drive_faults.h
//   CDA_FAULTS=shrink:750,shrink_to:705600 with CDA_FAULTS_SHRINK_FILE=PATH
//                                     after the first read reaching sector 750, the file
//                                     PATH (a disc image's data file) is cut to 705,600 bytes
//   CDA_FAULTS=interrupt:1900         the first read reaching sector 1900 sends the
//                                     process SIGINT (a Ctrl-C in the middle of a track)
// and with CDA_FAULTS_REPORT=FILE writes its counts there when the program ends.
#pragma once

#include <cstdint>

#include "tests/support/drive_faults.h"

struct fault_plan {
    int64_t refuse_sector = -1;   // a read that covers this sector fails
    int64_t gone_from = -1;       // a read reaching this sector fails, and every read after
    int plugin_new = 0;           // countdown: the n-th nothrow new called from cda.plg fails
    int dca_init = 0;             // countdown: the n-th dca_init fails
    int64_t shrink_from = -1;     // a read reaching this sector cuts CDA_FAULTS_SHRINK_FILE
    int64_t shrink_to = 0;        // to this many bytes, once
    int64_t interrupt_from = -1;  // a read reaching this sector sends SIGINT, once
    drive_faults drive{};         // failing and unstable sectors, the drive's cache
};

struct fault_counts {
    int drive_opens = 0;          // handles the platform drive's open gave out
    int drive_releases = 0;       // handles given back (a null one is not counted)
    int reads = 0;                // raw reads asked of the drive
    int refused_reads = 0;
    int plugin_news = 0;          // nothrow news called from cda.plg
    int failed_news = 0;
    int dca_inits = 0;
    int failed_dca_inits = 0;
};

// Replaces the plan and zeroes the counts.
void fault_reset(const fault_plan& plan);
fault_counts fault_counts_now();

// Parses a CDA_FAULTS text into *plan; false when it is malformed.
bool fault_parse(const char* text, fault_plan* plan);
