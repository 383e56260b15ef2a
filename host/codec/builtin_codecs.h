// The framework's own decoders, registered by avcodec_register_all. Which
// set is built in is chosen by the build (builtin_codecs_*.cpp).
#pragma once

void register_builtin_codecs();
