// Page-aligned storage for the sample blocks, the last two freed kept for
// the next track of the run: an --all rip makes two blocks a track, and
// storage used before is in memory already, where fresh storage is faulted
// in page by page while the writer waits for the track's first block (and
// unmapped again at its end). The peak stays that of one track's blocks.
#pragma once

#include <cstddef>
#include <cstdint>

// `samples` 16-bit samples aligned to 4096 bytes; any thread.
int16_t* block_storage_take(size_t samples);
// Gives back storage taken for `samples` samples.
void block_storage_give(int16_t* storage, size_t samples);
