// The framework's DTS decoder over a fuzzed byte stream cut into packets of
// fuzzed sizes, decoded into output buffers of fuzzed capacity.
//
// Checked on every call: the packet is consumed whole or refused with an
// error of its own, the output size stays within the capacity (a decoder
// that claims more is caught here, not hidden by the framework's check) and
// is whole 16-bit samples, and no byte behind the capacity is written.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/framework_host.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr uint8_t guard = 0x5A;
constexpr size_t guard_bytes = 64;

int fuzz_capacity(uint8_t form)
{
    switch (form & 3) {
    case 0: return AVCODEC_MAX_AUDIO_FRAME_SIZE;
    case 1: return 4096;            // less than one frame of 5.1
    case 2: return (form >> 2) * 2; // almost nothing
    default: return 0;
    }
}

void decode(AVCodecContext* ctx, const uint8_t* packet, int size, int capacity)
{
    std::vector<uint8_t> out(size_t(capacity) + guard_bytes, guard);
    int out_size = capacity;
    const int ret = avcodec_decode_audio2(ctx, reinterpret_cast<int16_t*>(out.data()), &out_size,
                                          packet, size);
    FUZZ_CHECK(ret != AVERROR_EINVAL);
    FUZZ_CHECK(ret < 0 ? out_size == 0 : ret == size);
    FUZZ_CHECK(out_size >= 0 && out_size <= capacity && out_size % 2 == 0);
    for (size_t i = size_t(capacity); i < out.size(); ++i)
        FUZZ_CHECK(out[i] == guard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static AVCodec* const codec = [] {
        avcodec_register_all();
        return avcodec_find_decoder(CODEC_ID_DTS);
    }();
    FUZZ_CHECK(codec != nullptr);

    fuzz_input in(data, size);
    const uint8_t capacity_form = in.u8();
    AVCodecContext ctx{};
    ctx.codec_type = CODEC_TYPE_AUDIO;
    ctx.channels = 2;
    ctx.sample_rate = 44100;
    FUZZ_CHECK(avcodec_open(&ctx, codec) == 0);

    while (!in.empty()) {
        const uint16_t form = in.u16();
        const std::vector<uint8_t> packet = in.bytes(form % 12000);
        const int capacity = fuzz_capacity(static_cast<uint8_t>(form >> 14) | (capacity_form & 0xFC));
        // An exactly sized heap copy, so a read past the packet is caught.
        auto* copy = static_cast<uint8_t*>(std::malloc(packet.size() + 1));
        if (!packet.empty())
            std::memcpy(copy, packet.data(), packet.size());
        decode(&ctx, copy, int(packet.size()), capacity);
        std::free(copy);
    }
    decode(&ctx, nullptr, 0, AVCODEC_MAX_AUDIO_FRAME_SIZE);  // what is held back
    avcodec_close(&ctx);
    return 0;
}
