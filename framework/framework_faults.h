// Test-only controls of the stand-in framework: make an allocation of the
// framework fail on purpose, so tests can drive the failure paths of
// plug-ins, and watch what plug-ins register. Nothing in a real conversion
// calls these.
//
// Each control is a countdown: host_fail_new_packet(3) lets the next two
// av_new_packet calls succeed and makes the third fail; the control is then
// off again. 0 turns a pending countdown off.
//
// Whole-program runs set the same countdowns through the environment
// variable CDA_HOST_FAIL, read once when the library first allocates, e.g.
//   CDA_HOST_FAIL=new_packet:3              the 3rd av_new_packet fails
//   CDA_HOST_FAIL=new_stream:1,alloc_frame:1
// The names are new_packet, new_stream and alloc_frame; unknown names and
// malformed entries are ignored. A countdown set by a call replaces the one
// from the environment.
#pragma once

#include "abi/framework.h"

extern "C" {

// av_new_packet fails (AVERROR_ENOMEM, no payload) at the n-th next call.
AVFORMAT_API void host_fail_new_packet(int n);
// av_new_stream returns null at the n-th next call.
AVFORMAT_API void host_fail_new_stream(int n);
// avcodec_alloc_frame returns null at the n-th next call.
AVCODEC_API void host_fail_alloc_frame(int n);

// Calls `watch` with the list ("format" or "codec") and the name of each
// record registered from now on; null stops it.
typedef void (*host_registration_watch)(const char* list, const char* name);
AVFORMAT_API void host_watch_format_registrations(host_registration_watch watch);
AVCODEC_API void host_watch_codec_registrations(host_registration_watch watch);

}  // extern "C"
