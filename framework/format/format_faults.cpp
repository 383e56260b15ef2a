// The format library's fault controls (test-only, see
// framework/framework_faults.h).
#include "framework/format/format_faults.h"

#include "framework/framework_faults.h"

fault_countdown new_packet_fault("new_packet");
fault_countdown new_stream_fault("new_stream");

void host_fail_new_packet(int n)
{
    new_packet_fault.set(n);
}

void host_fail_new_stream(int n)
{
    new_stream_fault.set(n);
}
