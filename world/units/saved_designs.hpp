#pragma once
// Saved robot designs: a design kept under a name as a file "{name}.dat" of the user's units folder
// (written through the atomic file replacement) and in memory for the rest of the mission; the load
// list gathered from the game's units folder, the user's and memory, later sources replacing
// earlier ones by name (ASCII case ignored), ordered by name and filtered to what the player's
// clan could build; a chosen design rebuilt in the designer part by part through its own rules.
//
// A design's name becomes a file name only when it is safe: printable ASCII without the
// characters that file systems reserve, no "..", no device name of Windows, at most
// kMaxDesignFileNameBytes bytes. An unsafe name, or one whose file would land on a file that is
// not a saved design, is refused with its message; the design is still kept in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/pe.hpp"
#include "formats/unitdef.hpp"
#include "platform/error.hpp"
#include "world/units/designer.hpp"

namespace halvore::world {

inline constexpr std::size_t kMaxDesignFileNameBytes = 64;
// A design record of the largest sound tree is a few kilobytes; this bounds a damaged folder.
inline constexpr std::uint64_t kMaxSavedDesignBytes = 1u << 20;
// Lists up to this long are ordered by insertion.
inline constexpr std::size_t kInsertionSortLimit = 20;

struct GatheredDesign {
    std::string name;
    formats::UnitDefinition definition;
};

// Success when the name may become "{name}.dat"; otherwise the reason.
platform::Status check_design_name(std::string_view name);

// The game folder's "units" folder (found without regard to case, else joined) and the user's; with
// `save_to_game` the user's is the game's.
void set_units_folders(DesignerArea& area, const std::filesystem::path& game_folder,
                       const std::optional<std::filesystem::path>& user_folder, bool save_to_game);

std::optional<std::pair<std::string, std::vector<std::uint8_t>>> take_pending_save(DesignerState& state);
// Keeps the design in memory, then writes its file; the failure of the file is logged as
// "cannot save {name}: {why}" and returned.
platform::Status store_saved_design(DesignerArea& area,
                                    std::optional<std::pair<std::string, std::vector<std::uint8_t>>> save);
std::vector<GatheredDesign> list_saved_designs(const DesignerArea& area);
void add_saved_design_entry(std::vector<GatheredDesign>& list, std::string name, const std::vector<std::uint8_t>& record);
// The design's chassis is of an allowed size and the clan could build the whole design.
bool designer_accepts_design(const DesignerState& state, const formats::UnitDefinition& definition);
// The names of the designs the designer may load, unchanged and in list order: a name holding
// "bld_unit_", "view_unit_" or "temp_unit" anywhere (ASCII case ignored) is the program's own.
std::vector<std::string> filter_model_names(const DesignerState& state, const std::vector<GatheredDesign>& list);
// The load list from filter_model_names; none when no name passes.
void show_load_list(DesignerState& state, const std::vector<GatheredDesign>& list);
bool load_design_into_designer(DesignerState& state, const formats::UnitDefinition& definition, Assembly& assembly,
                               const formats::StringTable& strings);

// Upper-cased bytes, the shorter first on a common prefix.
bool name_before_ignoring_case(std::string_view a, std::string_view b);
void order_names_ignoring_case(std::vector<GatheredDesign>& list);
void remove_entry_named(std::vector<SavedDesign>& list, std::string_view name);
void remove_item_named(std::vector<GatheredDesign>& list, std::string_view name);

}  // namespace halvore::world
