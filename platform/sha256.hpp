#pragma once
// SHA-256 from the system's own cryptography: CNG (bcrypt) on Windows, OpenSSL elsewhere.
#include <array>
#include <cstdint>
#include <span>

namespace halvore::platform {

using Sha256 = std::array<std::uint8_t, 32>;

// The digest of the bytes. A failure of the system's service is a program fault (a panic).
Sha256 sha256(std::span<const std::uint8_t> bytes);

}  // namespace halvore::platform
