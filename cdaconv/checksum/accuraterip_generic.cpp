/*
 * Passes each call straight to the scalar loop, with no processor check.
 */
#include "cdaconv/checksum/checksum.h"

void accuraterip_add(accuraterip_lanes& sums, const uint8_t* bytes, size_t frames, uint32_t position)
{
    accuraterip_add_scalar(sums, bytes, frames, position);
}
