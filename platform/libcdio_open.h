// libcdio's opens, shared by the drive backend and the failure description
// of the libcdio build.
#pragma once

#include <string>

#include <cdio/cdio.h>

// Opens `source`, a device or a disc image, or libcdio's default drive when
// it is null. One open at a time: libcdio parses cue sheets with strtok,
// whose state the whole process shares. libcdio's messages of this open are
// appended to *messages, one a line, when it is given; otherwise dropped.
CdIo_t* libcdio_open_source(const char* source, std::string* messages);
