// The catalog number and the ISRCs of a disc image, checked alike whatever
// the image's kind: a catalog number (MCN) is 13 digits, an ISRC 12
// characters of its form (country, registrant, year, designation code).
// All zeros is how rippers write "none"; any other value that is neither is
// dropped with one warning line among the image's notes, the image read.
// The forms are platform/cd_disc_codes.h's.
#pragma once

#include <string>

#include "platform/image/cd_image_disc.h"

// Checks the catalog number and each track's ISRC of disc.text(); `image`
// names the image in the warnings.
void cd_image_check_codes(cd_image_disc& disc, const std::string& image);
