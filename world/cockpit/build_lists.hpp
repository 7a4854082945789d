#pragma once
// Which building kinds a builder may be ordered to build: the game's BuildDat.lst names, per
// building kind, the designs that build it, and a kind is offered when the first design listed
// for it can be assembled from researched parts. Also the caption texts of buildings by type and
// level, which the panels and pages show.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "world/units/designs.hpp"

namespace halvore::world {

struct Play;

// Mine, Storage, Plant, Hangar, Institute, Tower_Medium, Tower_Large.
std::array<bool, 7> read_build_lists(const std::filesystem::path& game, const std::optional<ResearchTree>& tree);
// Whether every part of the unit definition at the game path is in the tree and researched (any
// part in a full tree counts); false without a tree or a readable definition.
bool check_unit_definition(const std::filesystem::path& game, const std::optional<ResearchTree>& tree,
                           std::string_view path);
std::uint32_t building_caption_id(std::uint32_t type_word, std::uint8_t level);

// The level letter of a building's design (the first component's fourth letter: b 4, e 5, l 2,
// m 3, else 0), read from the definitions the world has already loaded.
std::uint8_t building_level(const Play& play, std::uint64_t object);
std::string building_caption_text(const Play& play, std::uint64_t object, const std::map<std::uint32_t, std::string>& texts);

}  // namespace halvore::world
