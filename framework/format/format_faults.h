// The format library's countdowns of the test-only fault controls.
#pragma once

#include "framework/codec/fault_countdown.h"

extern fault_countdown new_packet_fault;
extern fault_countdown new_stream_fault;
