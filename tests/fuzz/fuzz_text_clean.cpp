// Any bytes as a disc's text, and any bytes as a rip log. Checked: the
// cleaned text holds no control character and is a comment libFLAC takes
// (its own check of a Vorbis comment's value); cleaning twice changes
// nothing more; printable ASCII passes unchanged; the log's shape is judged
// without a fault whatever the bytes.
#include <FLAC/format.h>

#include <algorithm>
#include <string>

#include "cdaconv/disc/rip_log.h"
#include "cdaconv/text/text.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string clean = text_clean(text);
    FUZZ_CHECK(std::none_of(clean.begin(), clean.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    }));
    FUZZ_CHECK(FLAC__format_vorbiscomment_entry_value_is_legal(reinterpret_cast<const FLAC__byte*>(clean.data()),
                                                               static_cast<unsigned>(clean.size())));
    FUZZ_CHECK(text_is_utf8(clean));
    FUZZ_CHECK(text_clean(clean) == clean);
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        FUZZ_CHECK(clean == text);
    if (text_is_utf8(text))
        FUZZ_CHECK(FLAC__format_vorbiscomment_entry_value_is_legal(reinterpret_cast<const FLAC__byte*>(text.data()),
                                                                   static_cast<unsigned>(text.size())));
    (void)rip_log_headed(text);
    (void)rip_log_shaped(text);
    return 0;
}
