// CD-Text as a disc's lead-in carries it and Nero images store it (the
// CDTX chunk): 18-byte packs of a type (0x80 title ... 0x8F size
// information), a track number, a sequence number, a block and character
// position byte, 12 bytes of text and a CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cd_disc_text.h"

// Fills the disc and track fields of `text` (its `tracks` already sized,
// track 1 first) from the packs of the first language block. Returns an
// empty string, or why the packs are not read (then `text` is unchanged).
std::string cd_text_packs_read(const uint8_t* packs, size_t bytes, cd_disc_text* text);
