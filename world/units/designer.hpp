#pragma once
// The robot designer's state and its editing: a chassis, a turret, guns and fittings put together
// from the parts the player's clan has researched, rated at every change and registered with the
// Assembly as an in-memory unit definition so the previews can assemble it. The six tabs show the
// slots of one kind each (chassis, turret, guns, armour, other fittings, gun fittings); the left
// list offers the parts that fit the selected slot. A design ends saved under a name or accepted
// as a factory's new project.
//
// Positions are in the 640 x 480 interface space with the centre anchor; times are the world's
// milliseconds.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/pe.hpp"
#include "platform/error.hpp"
#include "platform/font.hpp"
#include "sim/combat.hpp"
#include "world/units/assembly.hpp"
#include "world/units/designs.hpp"
#include "world/units/partinfo.hpp"
#include "world/units/ratings.hpp"
#include "world/units/slots.hpp"

namespace halvore::world {

struct Play;

inline constexpr std::size_t kDesignerTabs = 6;
inline constexpr std::size_t kDesignerRowsShown = 6;
inline constexpr std::size_t kLoadRowsShown = 4;
inline constexpr double kDoubleClickMs = 200;
inline constexpr std::size_t kMaxDesignNameChars = 16;

struct DesignerItem {
    std::string label;
    std::optional<std::string> part;
    std::optional<DesignSlot> slot;  // rows of the slot list only
};

struct DesignerList {
    std::optional<std::uint64_t> selected;
    bool armed = false;  // the next click on the selected row within 200 ms is a double click
    double last_click_ms = 0;
    std::vector<DesignerItem> items;
    std::uint64_t scroll = 0;
};

struct DesignerState {
    std::array<std::optional<std::uint64_t>, kDesignerTabs> tab_selections{};
    DesignerList candidates;  // left
    DesignerList slots;       // right
    DesignRater ratings;
    std::string display_name;
    std::vector<InfoLine> candidate_lines;
    std::vector<InfoLine> slot_lines;
    std::string file_name;
    std::optional<DesignNode> design;
    std::optional<std::string> name_entry;
    double entry_started_ms = 0;
    bool editing = false;
    std::optional<std::vector<std::string>> load_list;
    std::uint64_t load_scroll = 0;
    std::optional<glm::vec3> focus;
    std::uint64_t factory = 0;
    std::uint64_t revision = 0;
    double last_frame_ms = 0;
    double opened_ms = 0;
    std::optional<DesignStats> stats;  // none: not valid
    std::optional<sim::Sphere> design_sphere;
    std::optional<sim::Sphere> candidate_sphere;
    std::optional<sim::Sphere> slot_part_sphere;
    float spin = 0;
    std::array<bool, kDesignerTabs> tab_enabled{true, false, false, false, false, false};
    bool acceptable = false;
    std::uint8_t tab = 0;
};

struct SavedDesign {
    std::string name;
    std::vector<std::uint8_t> record;
};

// What outlives one opening of the designer for the rest of the mission.
struct DesignerArea {
    std::optional<DesignerState> state;  // none while closed
    std::uint64_t accepted_count = 0;
    std::uint64_t opened_count = 0;
    std::vector<SavedDesign> saved_designs;  // in the order saved, one per name (ASCII case ignored)
    std::optional<std::filesystem::path> game_units_folder;
    std::optional<std::filesystem::path> user_units_folder;
};

struct AcceptedDesign {
    std::vector<std::uint8_t> record;
    std::string name;
    std::vector<std::string> lines;  // empty when the statistics are not valid
    std::uint32_t type_word = 0;
    float ore = 0;
    float power = 0;
    std::uint8_t chassis_size = 0;
};

namespace designer_action {
struct Nothing {};
struct Close {};
struct Save {
    std::string name;
    std::vector<std::uint8_t> record;
};
struct ShowLoadList {};
struct Load {
    std::string name;
};
struct Accept {
    AcceptedDesign design;
};
}  // namespace designer_action
using DesignerAction = std::variant<designer_action::Nothing, designer_action::Close, designer_action::Save,
                                    designer_action::ShowLoadList, designer_action::Load, designer_action::Accept>;

// The slot test of place_part_by_name: the slot and its position in the tab's slot list.
using SlotTest = std::function<bool(const DesignSlot&, std::size_t)>;

// ---- Entry points

// Nothing when open. Fails with "the player's clan has no research tree".
platform::Status open_designer(DesignerArea& area, Play& play, std::uint64_t factory,
                               const formats::StringTable& strings, double now_ms);
void designer_click(DesignerArea& area, Play& play, std::array<float, 2> point, const formats::StringTable& strings,
                    double now_ms);
// Backspace is 8, Enter 13 (or 10).
void designer_type_char(DesignerArea& area, std::uint32_t code, const platform::BitmapFont* game_font, double now_ms);
void close_designer(DesignerArea& area);
// The designer closed at once, whatever it had open (its mode was left under it).
void drop_designer(DesignerArea& area);
bool designer_select_part(DesignerState& state, std::string_view part, Assembly& assembly,
                          const formats::StringTable& strings);

// ---- Inner steps

platform::Result<DesignerState> new_designer_state(Play& play, std::uint64_t factory, std::string file_name,
                                                   double now_ms);
void refresh_designer(DesignerState& state, Assembly& assembly, const formats::StringTable& strings);
void reset_designer(DesignerState& state, Assembly& assembly, const formats::StringTable& strings);
bool switch_designer_tab(DesignerState& state, std::uint8_t tab, Assembly& assembly,
                         const formats::StringTable& strings);
bool select_list_row(DesignerList& list, std::uint64_t row, double now_ms);
bool apply_list_choice(DesignerState& state, int side, Assembly& assembly, const formats::StringTable& strings);
bool place_part_by_name(DesignerState& state, std::uint8_t tab, const SlotTest& test, std::string_view part,
                        Assembly& assembly, const formats::StringTable& strings);
DesignerAction designer_click_action(DesignerState& state, std::array<float, 2> point, double now_ms,
                                     Assembly& assembly, const formats::StringTable& strings);

// The label of a part's rows and records: "{first text} ({second text})" of its research item, else
// the name itself.
std::string designer_part_label(const ResearchTree& tree, std::string_view part);
std::vector<DesignerItem> items_from_slots(const std::vector<DesignSlot>& slots, const ResearchTree& tree);
std::vector<DesignerItem> items_from_part_names(const std::vector<std::string>& names, const ResearchTree& tree);
std::optional<sim::Sphere> part_sphere(Assembly& assembly, std::string_view part);
bool design_has_turret(const DesignNode& root);

}  // namespace halvore::world
