// Built-in decoders: none (this build has no DTS decoder).
#include "host/codec/builtin_codecs.h"

void register_builtin_codecs() {}
