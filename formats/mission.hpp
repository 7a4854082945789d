#pragma once
// data.tma, the placement of a mission's clans and objects. A sequence of sections without
// padding, all numbers little-endian, a point being three f32:
//   u32 head word; u32 point-list count, each list u32 tag, u32 n, n points; 4 bytes skipped;
//   u32 clan count and the clans; u32 clan word; u32 object count and the objects;
//   counted string map path; u32; counted string second text; u32;
//   u32 point-record count, each a point and four u32; and then the end of the file.
// A counted string is a u32 length (at most 4096) and that many Latin-1 bytes, cut at the first
// 0xCD and stripped of trailing NULs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "formats/reader.hpp"

namespace halvore::formats {

struct PointList {
    std::uint32_t tag = 0;
    std::vector<glm::vec3> points;
};

// A point record is an ore lode: word 0 is its found flag, word 1 the ore it holds (f32 bits),
// word 2 its outline kind; word 3 is unused.
struct PointRecord {
    glm::vec3 position{};
    std::array<std::uint32_t, 4> words{};
};

struct OreLode {
    glm::vec3 position{};
    float amount = 0;  // a non-finite amount counts as none
    std::uint32_t outline = 0;
    bool found = false;
    bool operator==(const OreLode&) const = default;
};

struct Zone {
    std::uint32_t kind = 0;
    glm::vec3 position{};
    float inner = 0;
    float outer = 0;
};

struct Clan {
    std::string name;
    std::int32_t parent = 0;
    glm::vec2 base{};
    std::uint32_t kind = 0;  // 3: at relation 1 with everybody
    std::string ai_script;
    std::vector<Zone> zones;
    std::string behaviour;  // game path of the clan's research tables
    std::uint32_t minds = 0;
    std::vector<std::pair<std::string, std::uint32_t>> relations;  // one pair per exact name
};

struct ParamValue {
    bool is_integer = false;
    std::uint32_t bits = 0;

    std::int32_t as_int() const { return static_cast<std::int32_t>(bits); }
    float as_float() const;
};

struct ObjectParam {
    std::uint32_t kind = 0;
    std::array<ParamValue, 3> values{};
    std::string name;
};

struct MissionObject {
    std::uint32_t kind = 0;  // 0 building, 1 robot, 2 and 3 single scaled meshes
    std::string type_name;
    std::uint32_t word_a = 0;
    std::uint32_t logical_id = 0;
    glm::vec3 position{};
    std::uint32_t word_b = 0;
    std::uint32_t word_c = 0;
    float yaw = 0;
    glm::vec3 scale{};
    std::string second_name;
    std::array<std::uint32_t, 4> words{};
    std::vector<ObjectParam> params;  // one per exact name, in first-appearance order
};

struct MissionData {
    std::uint32_t head_word = 0;
    std::vector<PointList> point_lists;
    std::vector<Clan> clans;
    std::uint32_t clan_word = 0;
    std::vector<MissionObject> objects;
    std::string map_path;
    std::string second_text;
    std::vector<PointRecord> point_records;
};

// The clan table is square, so its clan count is capped: no sound mission comes near it.
inline constexpr std::uint32_t kMaxClans = 1024;

// Square table of what clan i (row) has towards clan j (column), in `clans` order.
struct RelationTable {
    std::size_t size = 0;
    std::vector<std::uint32_t> cells;  // row-major, size * size

    std::uint32_t at(std::size_t i, std::size_t j) const { return cells[i * size + j]; }
    std::uint32_t& at(std::size_t i, std::size_t j) { return cells[i * size + j]; }
};

FormatResult<MissionData> read_mission_file(Bytes bytes, std::string_view name);
FormatResult<std::string> read_counted_string(ByteCursor& cursor);

// The mission's ore lodes, one per point record, in file order.
std::vector<OreLode> mission_lodes(const MissionData& data);

float object_scale(const MissionObject& object);
std::optional<std::int64_t> object_clan_id(const MissionObject& object);
const ObjectParam* find_object_param(const MissionObject& object, std::string_view name);
std::string mission_name(const MissionData& data);
RelationTable clan_relation_matrix(const std::vector<Clan>& clans);

}  // namespace halvore::formats
