#pragma once
// Writes data.tma files: the sections in file order with no padding, strings as a u32 length and
// their bytes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/byte_writer.hpp"

namespace halvore::test {

using Point3 = std::array<float, 3>;

struct TmaPointList {
    std::uint32_t tag = 0;
    std::vector<Point3> points{};
};

struct TmaZone {
    std::uint32_t kind = 0;
    Point3 position{};
    float inner = 0, outer = 0;
};

struct TmaClan {
    std::string name{};
    std::int32_t parent = -1;
    float base_x = 0, base_y = 0;
    std::uint32_t kind = 0;
    std::string ai_script{};
    std::vector<TmaZone> zones{};
    std::string behaviour{};
    std::uint32_t minds = 0;
    std::vector<std::pair<std::string, std::uint32_t>> relations{};
};

struct TmaParam {
    std::uint32_t kind = 1;  // 0: float values
    std::array<std::uint32_t, 3> bits{};
    std::string name{};
};

struct TmaObject {
    std::uint32_t kind = 1;
    std::uint32_t marker = 0x80000002;
    std::string type_name{};
    std::uint32_t word_a = 0, logical_id = 0;
    Point3 position{};
    std::uint32_t word_b = 0, word_c = 0;
    float yaw = 0;
    Point3 scale{1, 1, 1};
    std::string second_name{};
    std::array<std::uint32_t, 4> words{};
    std::vector<TmaParam> params{};
};

struct TmaRecord {
    Point3 position{};
    std::array<std::uint32_t, 4> words{};
};

struct TmaMission {
    std::uint32_t head_word = 0;
    std::vector<TmaPointList> point_lists{};
    std::vector<TmaClan> clans{};
    std::uint32_t clan_word = 0;
    std::vector<TmaObject> objects{};
    std::string map_path{};
    std::string second_text{};
    std::vector<TmaRecord> point_records{};
};

void write_counted_string(ByteWriter& w, std::string_view text);
std::vector<std::uint8_t> write_mission(const TmaMission& mission);
// A small mission with two clans, a hero, a robot and a building, on map `map_path`.
TmaMission sample_mission(std::string map_path = "MAPS\\TEST\\Land");

}  // namespace halvore::test
