#pragma once
// A digest of a scripted run, for comparing the same run across builds: tools/test-windows
// compares the Linux build's digests with the Windows build's under Wine. Values go in as their
// exact bit patterns, so a difference in the last bit of one float changes the digest.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <glm/vec3.hpp>

#include "platform/desktop.hpp"
#include "platform/sha256.hpp"

namespace halvore::test {

class RunDigest {
public:
    void add(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void add(double value) { add(std::bit_cast<std::uint64_t>(value)); }
    void add(float value) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value))); }
    void add(glm::vec3 v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }

    std::string hex() const {
        std::string out;
        for (const auto byte : platform::sha256(bytes_)) out += fmt::format("{:02x}", byte);
        return out;
    }
    // The line the comparison looks for: "run digest NAME HEX (COUNT values)". With
    // HALVORE_DIGEST_DUMP set, every value before it as "NAME INDEX BITS", to find where two
    // builds part.
    void print(std::string_view name) const {
        if (platform::environment_value("HALVORE_DIGEST_DUMP"))
            for (std::size_t i = 0; i < bytes_.size() / 8; ++i) {
                std::uint64_t value = 0;
                for (int b = 0; b < 8; ++b) value |= static_cast<std::uint64_t>(bytes_[i * 8 + b]) << (8 * b);
                std::printf("%.*s %zu %016llx\n", static_cast<int>(name.size()), name.data(), i,
                            static_cast<unsigned long long>(value));
            }
        std::printf("run digest %.*s %s (%zu values)\n", static_cast<int>(name.size()), name.data(), hex().c_str(),
                    bytes_.size() / 8);
        std::fflush(stdout);
    }
    std::size_t size() const { return bytes_.size() / 8; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace halvore::test
