#include "platform/sha256.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace halvore::platform {
namespace {

std::string hex(const Sha256& digest) {
    std::string out;
    for (const auto byte : digest) out += fmt::format("{:02x}", byte);
    return out;
}

std::string digest_of(const std::string& text) {
    return hex(sha256({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

// The FIPS 180-2 examples, one of them beyond a single block and one past a million bytes.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digest_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(digest_of(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Given in pieces of every size, the digest is that of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    const std::string text(1000000, 'a');
    for (const std::size_t piece : {1u, 63u, 64u, 65u, 4096u, 999999u}) {
        Sha256Hasher hasher;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::size_t n = std::min(piece, text.size() - at);
            hasher.update({reinterpret_cast<const std::uint8_t*>(text.data() + at), n});
        }
        EXPECT_EQ(hex(hasher.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0") << piece;
    }
}

}  // namespace
}  // namespace halvore::platform
