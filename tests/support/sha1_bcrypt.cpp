// SHA-1 through the system's cryptography API (CNG).
#include "platform/win32/windows_api.h"

#include <bcrypt.h>

#include "tests/support/musicbrainz_reference.h"

std::vector<uint8_t> sha1_reference(const std::string& text)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0) < 0)
        return {};
    std::vector<uint8_t> digest(20);
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0 &&
              BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())), ULONG(text.size()), 0) >= 0 &&
              BCryptFinishHash(hash, digest.data(), ULONG(digest.size()), 0) >= 0;
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok ? digest : std::vector<uint8_t>();
}
