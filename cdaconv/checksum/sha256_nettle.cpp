// SHA-256 through nettle.
#include <nettle/sha2.h>

#include "cdaconv/checksum/checksum.h"

// These nettle calls report no failure, so the result is never empty here.
std::string sha256_hex(const uint8_t* bytes, size_t size)
{
    sha256_ctx context;
    sha256_init(&context);
    // nettle takes the length before the data.
    sha256_update(&context, size, bytes);
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return sha256_digest_hex(digest);
}
