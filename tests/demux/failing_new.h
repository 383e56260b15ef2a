// Makes an allocation by new (std::nothrow) fail on purpose, in the test
// program and in every library it loads: the program replaces that operator.
#pragma once

#include <cstddef>

#include "cdrom/cd_track_reader.h"

// While alive, the nth next nothrow allocation of `size` bytes (a track
// reader by default) returns null.
class failing_nothrow_new {
public:
    explicit failing_nothrow_new(int nth, std::size_t size = sizeof(cd_track_reader));
    ~failing_nothrow_new();
    failing_nothrow_new(const failing_nothrow_new&) = delete;
    failing_nothrow_new& operator=(const failing_nothrow_new&) = delete;

    bool failed() const;
};
