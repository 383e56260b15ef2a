// SHA-1 through nettle.
#include <nettle/sha1.h>

#include "tests/support/musicbrainz_reference.h"

std::vector<uint8_t> sha1_reference(const std::string& text)
{
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    std::vector<uint8_t> digest(SHA1_DIGEST_SIZE);
    sha1_digest(&context, digest.size(), digest.data());
    return digest;
}
