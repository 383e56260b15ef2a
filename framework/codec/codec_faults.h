// The codec library's countdowns of the test-only fault controls.
#pragma once

#include "framework/codec/fault_countdown.h"

extern fault_countdown alloc_frame_fault;
