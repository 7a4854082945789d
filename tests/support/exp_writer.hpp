/*
 * Describes one explosion record field by field, with defaults that give an all-zero record.
 */
#pragma once
// Writes 792-byte explosion records.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvore::test {

struct ExplosionFixture {
    std::int32_t kind = 0;
    float damage = 0.0f;
    float radius = 0.0f;
    std::array<float, 2> values{};
    std::int32_t placement = 0;
    // The fixed count of twelve keeps the record's size constant; unset slots become zero bytes.
    std::array<std::pair<std::string, std::string>, 12> slots;
};

std::vector<std::uint8_t> write_explosion(const ExplosionFixture& spec);

}  // namespace halvore::test
