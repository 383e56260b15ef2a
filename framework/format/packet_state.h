// What the packet allocator tells the packet reader of the same thread.
#pragma once

// True once av_new_packet has failed on this thread since it was cleared.
extern thread_local bool packet_allocation_failed;
