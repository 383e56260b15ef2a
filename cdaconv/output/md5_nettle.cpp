// MD5 through nettle.
#include "cdaconv/output/md5.h"

#include <nettle/md5.h>

// One nettle context hashes the bytes as they come; digest writes out the sum and resets the
// context for a new one.
struct md5_sum::state {
    md5_ctx context;
};

md5_sum::md5_sum() : state_(std::make_unique<state>())
{
    md5_init(&state_->context);
}

md5_sum::~md5_sum() = default;

void md5_sum::add(const uint8_t* bytes, size_t size)
{
    md5_update(&state_->context, size, bytes);
}

bool md5_sum::digest(uint8_t out[16])
{
    md5_digest(&state_->context, MD5_DIGEST_SIZE, out);
    return true;
}
