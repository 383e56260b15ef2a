// The forms of a disc's codes, wherever they are read (a drive's
// sub-channel, a disc image): a media catalog number (MCN) is 13 digits, an
// ISRC 12 characters, CCXXXYYNNNNN (country, registrant, year, designation
// code). All zeros is how drives and rippers write "none".
#pragma once

#include <string>

// Whether `isrc` has the form CCXXXYYNNNNN: two letters, three letters or
// digits, two and then five digits (letters upper case).
bool cd_isrc_form(const std::string& isrc);

// Whether `catalog` is 13 digits.
bool cd_catalog_form(const std::string& catalog);

// Whether `code` is all zeros: no code at all.
bool cd_code_none(const std::string& code);
