#pragma once
// The commander's state: the selected units, the ore lodes on the map, the order waiting for its
// target, the building being placed, the routes drawn and the cached panel lines.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/mission.hpp"

namespace halvore::world {

enum class PickMode : std::uint8_t {
    Free = 0,
    AttackTarget = 1,
    Building = 2,
    Guard = 3,
    PlaceFb = 4,
    Route = 5,
    PlaceFm = 6,
};

namespace pending {
struct Route {
    std::uint64_t unit = 0;
    bool operator==(const Route&) const = default;
};
struct Guard {
    std::uint64_t unit = 0;
    bool operator==(const Guard&) const = default;
};
struct Build {
    std::uint64_t unit = 0;
    std::uint32_t kind = 0;  // building type word
    bool operator==(const Build&) const = default;
};
}  // namespace pending
using Pending = std::variant<pending::Route, pending::Guard, pending::Build>;

struct Ghost {
    std::uint32_t type_word = 0;
    std::string path;
    glm::vec3 at{0.0f};
    float yaw = 0;
    bool valid = false;
    bool placed = false;
    bool operator==(const Ghost&) const = default;
};

struct LodeMark {
    glm::vec3 position{0.0f};
    bool found = false;
    bool operator==(const LodeMark&) const = default;
};

struct Commander {
    std::vector<std::uint64_t> units;
    std::vector<LodeMark> lodes;
    std::optional<std::array<bool, 7>> researched;
    std::array<bool, 7> owned_marks{};
    std::vector<std::string> paths;  // by object id
    PickMode pick_mode = PickMode::Free;
    std::optional<Pending> pending;
    std::map<std::uint64_t, std::vector<glm::vec3>> points;
    std::optional<Ghost> ghost;
    bool missed = false;
    std::map<std::uint64_t, std::optional<std::vector<std::string>>> lines;
};

// The commander as a mission starts: the mission's ore lodes with their found flags, and the type
// path of each listed object (empty for an index past the mission's objects).
Commander new_commander(std::span<const std::size_t> object_of_id, const formats::MissionData& mission);

}  // namespace halvore::world
