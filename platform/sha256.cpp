#include "platform/sha256.hpp"

#ifdef _WIN32
#include <algorithm>

#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include "platform/panic.hpp"

namespace halvore::platform {

#ifdef _WIN32

Sha256 sha256(std::span<const std::uint8_t> bytes) {
    Sha256 digest{};
    // The hash call takes a ULONG length; larger inputs go through the incremental interface.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        panic("SHA-256 failed: no provider");
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool sound = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    for (std::size_t at = 0; sound && at < bytes.size();) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
        sound = BCRYPT_SUCCESS(::BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at), chunk, 0));
        at += chunk;
    }
    if (sound) sound = BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!sound) panic("SHA-256 failed");
    return digest;
}

#else

Sha256 sha256(std::span<const std::uint8_t> bytes) {
    Sha256 digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 || size != 32)
        panic("SHA-256 failed");
    return digest;
}

#endif

}  // namespace halvore::platform
