// The catalog number and the ISRCs of a disc image, checked alike whatever
// the image's kind: a catalog number (MCN) is 13 digits, an ISRC 12
// characters of its form (country, registrant, year, designation code).
// All zeros is how rippers write "none"; any other value that is neither is
// dropped with one warning line among the image's notes, the image read.
#pragma once

#include <string>

#include "platform/image/cd_image_disc.h"

// Whether `isrc` has the form CCXXXYYNNNNN: two letters, three letters or
// digits, two and then five digits (letters upper case).
bool cd_image_isrc_form(const std::string& isrc);

// Checks the catalog number and each track's ISRC of disc.text(); `image`
// names the image in the warnings.
void cd_image_check_codes(cd_image_disc& disc, const std::string& image);
