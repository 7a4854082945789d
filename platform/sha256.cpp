/*
 * Computes SHA-256 through the system's library, with the State and the methods chosen per
 * platform at build time. The constructor readies a hash context, update() feeds it pieces in
 * order, and finish() takes the digest out once; sha256() runs the three steps over a single
 * buffer. A library call that fails on this path panics, so no partial digest is returned.
 */
#include "platform/sha256.hpp"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include "platform/panic.hpp"

namespace halvore::platform {

#ifdef _WIN32

struct Sha256Hasher::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        panic("SHA-256 failed: no provider");
    // With a null object buffer of size 0, CNG allocates the hash object's memory itself and frees
    // it in BCryptDestroyHash.
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0)))
        panic("SHA-256 failed");
}

Sha256Hasher::~Sha256Hasher() {
    // The hash goes before the provider it was created from.
    if (state_->hash != nullptr) ::BCryptDestroyHash(state_->hash);
    if (state_->algorithm != nullptr) ::BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256Hasher::update(std::span<const std::uint8_t> bytes) {
    // The hash call takes a ULONG length.
    for (std::size_t at = 0; at < bytes.size();) {
        // At most 2^30 bytes a call, which fits 32 bits: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        // Empty input makes no call.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
        if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data() + at), chunk, 0)))
            panic("SHA-256 failed");
        at += chunk;
    }
}

Sha256 Sha256Hasher::finish() {
    Sha256 digest{};
    if (!BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0)))
        panic("SHA-256 failed");
    return digest;
}

#else

struct Sha256Hasher::State {
    EVP_MD_CTX* context = nullptr;
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        panic("SHA-256 failed");
}

Sha256Hasher::~Sha256Hasher() { EVP_MD_CTX_free(state_->context); }

void Sha256Hasher::update(std::span<const std::uint8_t> bytes) {
    // An empty span may carry a null pointer, so it never reaches OpenSSL.
    if (!bytes.empty() && EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) panic("SHA-256 failed");
}

Sha256 Sha256Hasher::finish() {
    Sha256 digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &size) != 1 || size != 32) panic("SHA-256 failed");
    return digest;
}

#endif

Sha256 sha256(std::span<const std::uint8_t> bytes) {
    Sha256Hasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}

}  // namespace halvore::platform
