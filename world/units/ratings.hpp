#pragma once
// Ratings of a design for the player and the computer clans: its figures (mass, spare payload,
// speed, defence, firepower, guns, hit points, sensor range), its ore and power cost and whether
// the clan may build every part, its type word, the three-letter chassis code and the name under
// which the game shows it. Everything reads part data through one clan's DesignRater and fills its
// caches; nothing here changes a design or fails: what is missing counts as 0, "?" or absent.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "formats/pe.hpp"
#include "world/units/assembly.hpp"
#include "world/units/designs.hpp"

namespace halvore::world {

struct DesignStats {
    float mass = 0;
    float spare_payload = 0;
    float speed = 0;
    float defence = 0;
    float firepower = 0;
    float guns = 0;
    float hit_points = 0;
    float sensor_range = 0;
};

struct DesignCost {
    float ore = 0;
    float power = 0;
    bool available = true;
};

// Type words of designs.
inline constexpr std::uint32_t kAirDesign = 0x20000000;
inline constexpr std::uint32_t kTransporter = 0x01002000;
inline constexpr std::uint32_t kBuilder = 0x01004000;

// The rating range comes from section TEMP of the game ini in `folder`.
DesignRater read_design_ratings(const std::filesystem::path& folder, ResearchTree tree, std::uint64_t chassis_sizes);

std::optional<DesignStats> compute_design_stats(DesignRater& rater, Assembly& assembly, const DesignNode& root);
// The eight figures in their order, as the designer's texts take them.
std::array<float, 8> design_stats_values(const DesignStats& stats);
// The machine's mass alone, as compute_design_stats works it out.
float design_machine_mass(const DesignMachine& machine);
DesignCost design_cost(const DesignRater& rater, const DesignNode& root);
std::uint32_t design_type_mask(const DesignRater& rater, const DesignNode& root);
// The index k of a robot class type word (0x01002000 + k x 0x2000, k at most 15).
std::optional<std::uint32_t> robot_class_index(std::uint32_t type_word);
std::string chassis_code(DesignRater& rater, Assembly& assembly, const DesignNode& root);
// `strings` is the game's string table: the class texts are its own.
std::string design_display_name(DesignRater& rater, Assembly& assembly, const DesignNode& root, std::uint32_t number,
                                const formats::StringTable& strings);

}  // namespace halvore::world
