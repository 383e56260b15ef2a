// SHA-256 through the system's cryptography API (CNG).
#include "platform/win32/windows_api.h"

#include <bcrypt.h>

#include <algorithm>

#include "cdaconv/checksum/checksum.h"

// Once the provider is open, a failed step skips the remaining hash calls, but the handles are
// still released and the result is empty.
std::string sha256_hex(const uint8_t* bytes, size_t size)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // An NTSTATUS is negative for warnings and errors, so zero and above pass.
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
        return {};
    uint8_t digest[32];
    // BCryptHash takes its input's length in 32 bits.
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    for (size_t at = 0; ok && at < size;) {
        // At most 1 GiB a call: 3 GiB takes three calls, and a size of 0 takes none.
        const ULONG part = static_cast<ULONG>(std::min<size_t>(size - at, 1u << 30));
        ok = BCryptHashData(hash, const_cast<PUCHAR>(bytes + at), part, 0) >= 0;
        at += part;
    }
    ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok ? sha256_digest_hex(digest) : std::string();
}
