// The codec library's fault controls (test-only, see
// framework/framework_faults.h).
#include "framework/codec/codec_faults.h"

#include "framework/framework_faults.h"

fault_countdown alloc_frame_fault("alloc_frame");

void host_fail_alloc_frame(int n)
{
    alloc_frame_fault.set(n);
}
