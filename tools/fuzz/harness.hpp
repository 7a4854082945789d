#pragma once
// The fuzz harness: for each reader, a function that reads one damaged input and then walks the
// record the way its users do (indices followed, lookups made), and the seed inputs built by the
// fixture writers. The readers' answer is ignored: only a crash, a hang, a huge allocation or a
// sanitizer report is a finding.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace halvore::fuzz {

using Input = std::span<const std::uint8_t>;
using Seeds = std::vector<std::vector<std::uint8_t>>;

struct Target {
    std::string_view name;
    bool (*read)(Input input);  // true when the reader gave a record
    Seeds (*seeds)();
};

const std::vector<Target>& targets();

}  // namespace halvore::fuzz
