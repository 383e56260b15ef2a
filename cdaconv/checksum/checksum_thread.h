// A track's checksums summed on a second thread, so that the thread that
// reads and writes the audio only copies each packet once more, into a
// block that is cache-warm when the second thread sums it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cdaconv/checksum/checksum.h"
#include "cdaconv/os/handoff.h"

class checksum_thread {
public:
    explicit checksum_thread(track_checksums& sums);
    ~checksum_thread();
    checksum_thread(const checksum_thread&) = delete;
    checksum_thread& operator=(const checksum_thread&) = delete;

    // Adds the next bytes of the track, as track_checksums::add does.
    void add(const uint8_t* bytes, size_t size);
    // The same for bytes the caller keeps untouched until the next
    // add_in_place or finish returns: summed where they are, with no copy.
    // A track's bytes come all by add or all by add_in_place.
    void add_in_place(const uint8_t* bytes, size_t size);
    // Sums what is left and waits until every byte given is in the sums.
    void finish();

private:
    // Two blocks: one filling on the caller's thread while the other is
    // summed. 256 KiB keeps a block in the second thread's cache.
    static constexpr size_t block_bytes = 256 * 1024;

    struct bytes_given {
        const uint8_t* bytes = nullptr;
        size_t size = 0;
    };

    // Hands `size` bytes at `bytes` to the worker and waits until the ones
    // given before are summed.
    void hand_over(const uint8_t* bytes, size_t size);

    track_checksums& sums_;
    std::unique_ptr<uint8_t[]> blocks_[2];
    int filling_ = 0;
    size_t used_ = 0;
    // On one processor, or with no thread to be had, the sums are made on
    // the caller's thread.
    handoff<bytes_given> summing_;
};
