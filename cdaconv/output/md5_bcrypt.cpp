// MD5 through the system's cryptography API (CNG).
#include "cdaconv/output/md5.h"

#include "platform/win32/windows_api.h"

#include <bcrypt.h>

#include <algorithm>

// Feeds bytes to a CNG hash object and reads the digest out at the end; one flag, ok, carries the
// first failure from the constructor through add to digest, the call that reports it.
struct md5_sum::state {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = false;
};

md5_sum::md5_sum() : state_(std::make_unique<state>())
{
    state_->ok = BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) >= 0 &&
                 BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) >= 0;
}

md5_sum::~md5_sum()
{
    // The hash goes before the algorithm provider it was created from.
    if (state_->hash != nullptr)
        BCryptDestroyHash(state_->hash);
    if (state_->algorithm != nullptr)
        BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void md5_sum::add(const uint8_t* bytes, size_t size)
{
    // BCryptHashData takes its input's length in 32 bits.
    for (size_t at = 0; state_->ok && at < size;) {
        // Pieces of at most 1 GiB fit a ULONG: 2.5 GiB goes in as 1, 1 and 0.5.
        const ULONG part = static_cast<ULONG>(std::min<size_t>(size - at, 1u << 30));
        state_->ok = BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes + at), part, 0) >= 0;
        at += part;
    }
}

bool md5_sum::digest(uint8_t out[16])
{
    state_->ok = state_->ok && BCryptFinishHash(state_->hash, out, 16, 0) >= 0;
    return state_->ok;
}
