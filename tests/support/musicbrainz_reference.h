// The MusicBrainz disc id by its published rule, for the tests: the ASCII
// text of the first and last track numbers (two upper-case hex digits each)
// and of 100 offsets (eight each: the lead-out, then tracks 1 to 99, zero
// for a track not given), all in sectors with the lead-in's 150; its SHA-1
// in standard base64, with '+', '/' and '=' written '.', '_' and '-'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `offsets[0]` the lead-out, `offsets[i]` the start of track first + i - 1.
std::string musicbrainz_reference_id(int first, const std::vector<int32_t>& offsets);

// The 20 bytes of the SHA-1 of `text`, from a kept library (nettle; CNG on
// Windows). One file per platform (sha1_nettle.cpp, sha1_bcrypt.cpp).
std::vector<uint8_t> sha1_reference(const std::string& text);
