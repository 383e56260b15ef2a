// Checks made on a drive's source or a track file before anything opens it:
// opening a FIFO blocks until a writer comes, and a socket or a terminal is
// no disc.
#pragma once

#include <string>

// Why `path` is not to be opened as a file of a disc ("a FIFO", ...), or an
// empty string. Block devices and regular files pass; a missing path passes
// too (its open reports it).
std::string cd_source_refusal(const char* path);
