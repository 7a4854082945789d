#pragma once
// Fixture writers for the small binary game files: .var parameter files, compiled .scr scripts,
// .bas building outlines.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvore::test {

struct VarFixtureParam {
    std::string name;               // Latin-1 bytes
    std::uint32_t value_type = 3;   // 3: f32, 2 and 5: i32
    std::array<std::uint32_t, 4> value_bits{};
    std::uint32_t kind = 4;
};
std::vector<std::uint8_t> write_var_file(const std::vector<VarFixtureParam>& params);

struct ScrFixtureNode {
    std::array<std::uint32_t, 4> head{};
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands;
    std::uint32_t trailer = 0;
};
struct ScrFixtureHandler {
    std::string name;  // Latin-1 bytes
    std::vector<ScrFixtureNode> nodes;
    std::int32_t index = -1;  // -1: the handler's position
    std::uint8_t padding = 0;
};
std::vector<std::uint8_t> write_compiled_script(const std::vector<ScrFixtureHandler>& handlers, std::int32_t magic = 73);

struct BasFixtureRing {
    std::vector<std::array<float, 3>> points;  // the closing repeat is added
    std::vector<std::pair<float, float>> corners;  // written unless empty
};
std::vector<std::uint8_t> write_basement(const std::vector<BasFixtureRing>& rings);

}  // namespace halvore::test
