// The checks an NRG image passes before libcdio's NRG parser sees it. The
// parser trusts the footer: chunk offsets and lengths, entry counts and a
// track table of 99 entries are used as the file gives them.
#pragma once

#include <string>

// An empty string when the footer of `path` is sound, else what is wrong.
std::string cd_nrg_check(const char* path);
