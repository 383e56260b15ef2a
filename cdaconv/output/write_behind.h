// An output whose writes run on a second thread, one block behind the
// caller: while the kernel copies one block into the file, the caller reads
// and decodes the next. A rip of a disc image spends most of its time in
// those copies, so without this its reading and its writing add up.
#pragma once

#include <memory>

#include "cdaconv/output/output.h"

// Wraps `inner`. The samples of a write are written from where the caller
// has them, after the call returns: they stay untouched until the next write
// or finish returns. A write's failure is told by the next write, tag or
// finish, with the same message.
// Gives `inner` back unwrapped where a second thread cannot help (one
// processor) or cannot be had.
std::unique_ptr<audio_output> write_behind_output(std::unique_ptr<audio_output> inner);
