#pragma once
// What working buildings and ore carriers take from their behaviour profiles (the prof_*.var
// tables of behpsp.res): a building's economy site and a carrier's transfer rates; and the stopping
// places of a building's hallway, with the moving parts that run while a place is worked. Nothing
// here fails: a missing profile gives zeros, a missing hallway or controller no places.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/hallway.hpp"
#include "formats/mission.hpp"
#include "world/units/assembly.hpp"
#include "world/bases/economy.hpp"

namespace halvore::world {

// Hallway vertex flags.
inline constexpr std::uint32_t kPlaceFlags = 0xC638;      // a spot where units stop
inline constexpr std::uint32_t kLandingFlag = 0x10000;    // the landing pad

struct Place {
    std::uint64_t index = 0;  // the vertex's index in the hallway
    formats::Vertex vertex;
    std::vector<std::uint64_t> occupants;
    double due_ms = 0;
    bool working = false;
};

struct PlacePart {
    std::int32_t node = 0;
    std::vector<std::array<std::uint32_t, 3>> started;  // values 3 to 5 of each reference of the group
    std::vector<std::array<std::uint32_t, 3>> stopped;
    bool on = false;
    bool running = false;
    double step_ms = 0;
};

struct Places {
    std::uint64_t target = 0;
    std::uint64_t part = 0;  // the building's root part row
    std::vector<Place> places;
    std::vector<PlacePart> parts;
    std::optional<formats::Vertex> landing;
    double due_ms = 0;
    std::optional<double> last_ms;
    std::uint32_t rand = 0;
};

// The profile member of a building type word, or of a carrier's; empty for a type without one.
std::string_view profile_member(std::uint32_t type_word);
std::string_view carrier_profile_member(std::uint32_t type_word);

// The target's site: the one the economy has, else a new one appended to it.
Site& new_site(Economy& economy, Assembly& assembly, std::uint64_t target, std::uint32_t type_word,
               std::string_view unit, double now_ms);
CarrierRates transfer_rates(Economy& economy, const std::filesystem::path& folder, std::int32_t type_word);

// The hallway kept beside a part's mesh; none when it is missing or unreadable.
std::optional<formats::HallWay> part_hallway(Assembly& assembly, const PartRow& row);
// The place points of group `group`: values 3, 4 and 5 (x, y, height) of each of the controller's
// references in that group, in list order; none for a negative group.
std::vector<std::array<std::uint32_t, 3>> collect_place_points(const formats::Controller& controller, std::int32_t group);
std::optional<Places> building_places(Assembly& assembly, const formats::MissionData& mission, std::size_t object,
                                      std::uint64_t target);
std::optional<Places> new_places(const formats::HallWay& hallway, std::uint64_t target, std::uint64_t root_part);
// The places of another building of the same type: all that differs is the target and its draws' seed.
void retarget_places(Places& places, std::uint64_t target);

}  // namespace halvore::world
