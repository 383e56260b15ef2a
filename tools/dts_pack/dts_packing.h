// Re-packing of a DTS Coherent Acoustics stream between its four word forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// 16-bit words big-endian (as an encoder writes them) or little-endian, or
// 14 payload bits per 16-bit word, big- or little-endian, as a DTS audio CD
// carries them.
enum class dts_packing { be16, le16, be14, le14 };

std::optional<dts_packing> dts_packing_from_name(std::string_view name);

// Turns `be16`, a stream of whole 16-bit big-endian frames, into `packing`.
// Each frame is re-packed on its own, so every frame of the output begins on
// a word boundary with its sync word; a frame whose bits do not fill its last
// word is padded with zero bits. Returns false and says why in `error` when
// the input is not a sequence of frames.
bool dts_repack(const std::vector<uint8_t>& be16, dts_packing packing,
                std::vector<uint8_t>& out, std::string& error);

// The length in bytes of the 16-bit big-endian frame whose header begins at
// `frame`, or 0 when no sync word begins there. `size` bytes are readable.
uint32_t dts_be16_frame_length(const uint8_t* frame, size_t size);
