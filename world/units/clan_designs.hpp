#pragma once
// The catalogue of units\units\ai\ in its two forms: the AI units a clan's research desk aims at,
// and the rated designs a computer clan's factories choose from; and the mission's prebuilt
// designs at the head of every factory's list.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/log.hpp"
#include "formats/mission.hpp"
#include "formats/pe.hpp"
#include "formats/research.hpp"
#include "platform/error.hpp"
#include "sim/research.hpp"
#include "world/units/assembly.hpp"
#include "world/units/designs.hpp"

namespace halvore::world {

struct Play;

// A unit file of the catalogue is a few kilobytes; this only bounds what a damaged install costs.
inline constexpr std::uint64_t kMaxAiUnitFileBytes = 16u << 20;
// A factory offers at most this many projects after the prebuilt ones are laid in.
inline constexpr std::size_t kMaxFactoryProjects = 5;

// The catalogue's ".dat" names, upper-cased order, listing order on ties.
platform::Result<std::vector<std::string>> list_ai_unit_files(const std::filesystem::path& game_folder);
// One goal per readable catalogue unit: its path and, per component, the item of that part; each unit
// file that does not read is added to `skipped`.
platform::Result<std::vector<sim::ResearchGoal>> load_ai_units(const std::filesystem::path& game_folder,
                                                               const formats::ResearchTable& tables,
                                                               formats::SkippedFiles* skipped = nullptr);

// The project of one unit file, rated with `rater`; none when it cannot be read.
std::optional<Project> prebuilt_design(DesignRater& rater, Assembly& assembly, std::string_view path,
                                       const formats::StringTable& strings);
platform::Result<std::vector<Design>> ai_clan_designs(const std::filesystem::path& game_folder, Assembly& assembly,
                                                      const ResearchTree& tree, std::uint8_t size);
// Each design is researched exactly when `done` names its path (ASCII case ignored).
void mark_listed_done(std::vector<Design>& designs, const std::vector<std::string>& done);
// The researched designs of type word `type_word`, best first by `kind`'s key; kind 6 takes the
// best small one, any other kind the one at `index` (else the best).
std::optional<Design> pick_ai_design(const std::vector<Design>& designs, std::uint32_t type_word, std::uint32_t kind,
                                     std::uint32_t index);

// `mission` is the one the play was built from: its clans name the research files.
platform::Status load_prebuilt_designs(Play& play, const std::filesystem::path& game_folder,
                                       const std::filesystem::path& mission_folder, const formats::MissionData& mission);

}  // namespace halvore::world
