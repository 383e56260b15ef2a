// On Windows the input format reaches the format library's operations
// through import pointers (__imp_ names), which a DLL's import library would
// supply. In this test program the operations are its own functions
// (cda_demuxer_calls_test.cpp): these pointers stand in for the import table.
#include "abi/framework.h"

extern "C" {
void* _imp__url_fseek = reinterpret_cast<void*>(&url_fseek);
void* _imp__av_new_stream = reinterpret_cast<void*>(&av_new_stream);
void* _imp__av_new_packet = reinterpret_cast<void*>(&av_new_packet);
}
