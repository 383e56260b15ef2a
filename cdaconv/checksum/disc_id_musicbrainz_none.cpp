// Builds without libdiscid (Windows): no MusicBrainz disc id.
#include "cdaconv/checksum/checksum.h"

std::string disc_musicbrainz_id(const disc_layout&)
{
    return {};
}
