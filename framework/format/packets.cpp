// Packets: payloads with zeroed padding behind them, freed through destruct.
#include <cstdlib>
#include <cstring>

#include "framework/format/format_faults.h"
#include "framework/format/packet_state.h"
#include "framework/framework_host.h"

// Set when an allocation of av_new_packet fails on this thread, so that
// av_read_packet can tell a failed allocation from the format's own errors.
thread_local bool packet_allocation_failed = false;

namespace {

void free_payload(AVPacket* pkt)
{
    std::free(pkt->data);
    pkt->data = nullptr;
    pkt->size = 0;
}

}  // namespace

void av_init_packet(AVPacket* pkt)
{
    if (pkt == nullptr)
        return;
    *pkt = AVPacket{};
    pkt->pts = AV_NOPTS_VALUE;
    pkt->dts = AV_NOPTS_VALUE;
    pkt->pos = -1;
}

int av_new_packet(AVPacket* pkt, int size)
{
    if (pkt == nullptr)
        return AVERROR_EINVAL;
    if (size < 0 || size > INT32_MAX - FF_INPUT_BUFFER_PADDING_SIZE || new_packet_fault.due()) {
        packet_allocation_failed = true;
        return AVERROR_ENOMEM;
    }
    const size_t total = static_cast<size_t>(size) + FF_INPUT_BUFFER_PADDING_SIZE;
    auto* data = static_cast<uint8_t*>(std::malloc(total));
    if (data == nullptr) {
        packet_allocation_failed = true;
        return AVERROR_ENOMEM;
    }
    std::memset(data + size, 0, FF_INPUT_BUFFER_PADDING_SIZE);
    av_init_packet(pkt);
    pkt->data = data;
    pkt->size = size;
    pkt->destruct = free_payload;
    return 0;
}

void av_free_packet(AVPacket* pkt)
{
    if (pkt == nullptr)
        return;
    if (pkt->destruct != nullptr)
        pkt->destruct(pkt);
    pkt->data = nullptr;
    pkt->size = 0;
    pkt->destruct = nullptr;
}
