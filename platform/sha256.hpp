#pragma once
// SHA-256 from the system's own cryptography: CNG (bcrypt) on Windows, OpenSSL elsewhere.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace halvore::platform {

using Sha256 = std::array<std::uint8_t, 32>;

// The digest of the bytes. A failure of the system's service is a program fault (a panic).
Sha256 sha256(std::span<const std::uint8_t> bytes);

// The same digest over bytes given piece by piece, for inputs too large to hold at once.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given so far; the hasher is spent afterwards.
    Sha256 finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace halvore::platform
