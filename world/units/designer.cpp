/*
 * Runs the unit designer: clicks and typed characters change one DesignerState, and an accepted
 * design becomes a factory project. designer_click asks designer_click_action what a click means,
 * then carries out the returned action on the area and the play. Parts are placed and removed
 * through apply_list_choice, after which refresh_designer rebuilds the slot list, the candidates,
 * the stats and the registered definition from the part tree; until it has run, the lists are
 * stale. DesignerArea outlives the state and holds the counters that keep definition paths apart.
 */
#include "world/units/designer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "formats/pose.hpp"
#include "platform/text.hpp"
#include "world/bases/research.hpp"
#include "world/play/modes.hpp"
#include "world/play/play.hpp"
#include "world/shell/stats.hpp"
#include "world/units/clan_designs.hpp"
#include "world/units/design_record.hpp"
#include "world/units/saved_designs.hpp"

namespace halvore::world {
namespace {

// Used for the first refresh in new_designer_state, where no design exists yet.
const formats::StringTable kNoStrings;

// Both ends count, so two areas that share an edge both contain it, and the one tested first gets
// the click.
bool inside(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Part name prefix and node kind of each tab.
constexpr std::array<std::int32_t, kDesignerTabs> kTabNodeKind{kChassisNode, kTurretNode, kGunNode,
                                                                kArmourNode, kInternalNode, kGunInternalNode};

// last_click_ms is left alone: with `armed` cleared, the next click cannot complete a double
// click, whatever the time says.
void clear_list(DesignerList& list) {
    list.items.clear();
    list.selected.reset();
    list.armed = false;
    list.scroll = 0;
}

// Scrolls as little as needed to have the selected row at most five below the top one. For row 8
// the scroll is held to 3..8, so 0 becomes 3 and 9 becomes 8. Rows 0 to 5 use 0 as the lower
// bound, as the unsigned subtraction would wrap.
void bring_into_view(DesignerList& list) {
    if (!list.selected) return;
    const std::uint64_t s = *list.selected;
    list.scroll = std::clamp(list.scroll, s > 5 ? s - 5 : 0, s);
}

// Null when nothing is selected or the index is past the end of the list. The pointer is into
// list.items and is good until those are replaced.
const DesignerItem* selected_item(const DesignerList& list) {
    if (!list.selected || *list.selected >= list.items.size()) return nullptr;
    return &list.items[*list.selected];
}

// The stored selection of the old tab is kept; the new tab's comes back unarmed.
void enter_tab(DesignerState& state, std::uint8_t tab) {
    // The old tab's row has to be stored before clear_list drops it and before state.tab moves on.
    // Both lists are left without rows, for refresh_designer to fill.
    state.tab_selections[state.tab] = state.slots.selected;
    state.tab = tab;
    clear_list(state.slots);
    state.slots.selected = state.tab_selections[tab];
    clear_list(state.candidates);
}

// Judged against the tree as it is now, so it has to be asked after the edit whose effect is
// wanted.
bool offers_slots(DesignerState& state, Assembly& assembly, std::uint8_t kind) {
    return !slot_candidates(state.ratings, assembly, state.design ? &*state.design : nullptr, kind).empty();
}

// Enabling a tab also puts its remembered row back to the first, even if the tab was enabled
// before; disabling forgets the row.
void enable_tab(DesignerState& state, std::uint8_t tab, bool on) {
    state.tab_enabled[tab] = on;
    state.tab_selections[tab] = on ? std::optional<std::uint64_t>(0) : std::nullopt;
}

// Wraps round: with three slots, 0, 1, 2 and then 0 again. It counts the rows from before the
// refresh; if the new list is shorter, refresh_designer brings the selection back into range.
void select_next_slot(DesignerState& state) {
    DesignerList& list = state.slots;
    if (list.items.empty()) return;
    list.selected = list.selected ? (*list.selected + 1) % list.items.size() : 0;
    list.armed = false;
    bring_into_view(list);
}

// Candidates for the selected slot; an unchanged list keeps its selection.
void refresh_candidates(DesignerState& state) {
    std::vector<DesignerItem> items;
    // With no slot selected the new list stays empty, and any old candidates are dropped below.
    if (const DesignerItem* row = selected_item(state.slots); row && row->slot)
        items = items_from_part_names(slot_part_ids(state.ratings, *row->slot), state.ratings.tree);
    const auto& old = state.candidates.items;
    const bool same = items.size() == old.size() && std::equal(items.begin(), items.end(), old.begin(),
                                                             [](const DesignerItem& a, const DesignerItem& b) {
                                                                 return a.part == b.part;
                                                             });
    // Returning here also keeps the list armed. click_row refreshes after the first click on a
    // candidate, and without this the second click would find the list disarmed and place nothing.
    if (same) return;
    clear_list(state.candidates);
    state.candidates.items = std::move(items);
}

// Gives the origin of one of the mesh's nodes, carried through the pose of the part itself. A
// missing mesh, or a node index that is negative or past the mesh's nodes, gives nothing.
std::optional<glm::vec3> part_node_position(Assembly& assembly, const PartRow& row, std::int32_t node) {
    const MeshHandle entry = assembly_mesh(assembly, row.mesh);
    if (!entry || node < 0 || static_cast<std::size_t>(node) >= entry->node_poses.size()) return std::nullopt;
    const formats::Pose pose = formats::compose_poses(row.pose, entry->node_poses[static_cast<std::size_t>(node)]);
    return glm::vec3(formats::apply_pose(pose, glm::dvec3(0.0)));
}

// Finds the point for the selected slot, if it has one. The parts are assembled from the
// definition registered under state.file_name, so refresh_design has to register the current tree
// first.
std::optional<glm::vec3> slot_focus(DesignerState& state, Assembly& assembly) {
    const DesignerItem* row = selected_item(state.slots);
    if (!row || !row->slot || !state.design) return std::nullopt;
    const DesignSlot& slot = *row->slot;
    const std::vector<PartRow> parts = assemble_parts(assembly, 1, state.file_name);
    if (slot.kind == kTurretSlot || slot.kind == kGunSlot) {
        std::string want;
        if (slot.kind == kGunSlot) {
            // A gun slot's node is looked up on the turret, so the row wanted is the one named
            // after the first turret among the root's children. Without a turret there is no point
            // to give.
            for (const DesignNode& child : state.design->children)
                if (child.kind == kTurretNode) {
                    want = item_name_for_part(state.ratings.tree, child.name);
                    break;
                }
            if (want.empty()) return std::nullopt;
        }
        for (const PartRow& p : parts) {
            // For a turret slot the row wanted is the root of the assembly, the one without a
            // parent.
            const bool hit = slot.kind == kTurretSlot ? p.parent == -1 : platform::ascii_iequals(p.name, want);
            if (hit) return part_node_position(assembly, p, slot.index);
        }
        return std::nullopt;
    }
    // The gun is found by the node it sits on together with its name prefix; the parent test
    // leaves out the root.
    if (slot.kind == kGunInternalSlot && slot.host == 2)
        for (const PartRow& p : parts)
            if (p.parent >= 0 && p.node == static_cast<std::int32_t>(slot.gun) &&
                platform::ascii_lower(p.name).starts_with("e_gun_"))
                return glm::vec3(formats::apply_pose(p.pose, glm::dvec3(0.0)));
    return std::nullopt;
}

void refresh_design(DesignerState& state, Assembly& assembly, const formats::StringTable& strings) {
    // Without a design, whatever the last one left behind is cleared, so no old stats, name or
    // sphere remain.
    if (!state.design) {
        state.stats.reset();
        state.acceptable = false;
        state.display_name.clear();
        state.design_sphere.reset();
        state.focus.reset();
        return;
    }
    const DesignNode tree = *state.design;
    state.stats = compute_design_stats(state.ratings, assembly, tree);
    // Spare payload has to be above zero: a design that uses its payload up exactly is not
    // acceptable, nor is one whose stats cannot be computed.
    state.acceptable = design_has_turret(tree) && state.stats && state.stats->spare_payload > 0;
    state.display_name = design_display_name(state.ratings, assembly, tree, 0, strings);
    // Has to come before the two lookups below, which find the design by file name and would
    // otherwise measure the tree from before the edit.
    add_unit_definition(assembly, state.file_name,
                        write_design_record(state.ratings, tree, design_type_mask(state.ratings, tree)));
    state.design_sphere = definition_sphere(assembly, state.file_name);
    state.focus = slot_focus(state, assembly);
}

// The pointer leads into play.factories and is good only while that container is left unchanged.
std::optional<Factory*> find_factory(Play& play, std::uint64_t target) {
    for (Factory& f : play.factories)
        if (f.target == target) return &f;
    return std::nullopt;
}

// Goes by the third character, the one after the "r_" that tab_for_part expects of a chassis name:
// "R_M1" gives 3. Both 'h' and 'l' give 2; a shorter name or another letter gives 0.
std::uint8_t chassis_size_of(std::string_view chassis) {
    if (chassis.size() < 3) return 0;
    switch (platform::ascii_lower(chassis[2])) {
    case 'b': return 4;
    case 'h': return 2;
    case 'l': return 2;
    case 'm': return 3;
    case 't': return 1;
    default: return 0;
    }
}

// state.design must be set; button_click checks that before calling. The type word is worked out
// once, so the record and the project carry the same one.
AcceptedDesign accepted_design(DesignerState& state) {
    const DesignNode& tree = *state.design;
    AcceptedDesign a;
    a.type_word = design_type_mask(state.ratings, tree);
    a.record = write_design_record(state.ratings, tree, a.type_word);
    const DesignCost cost = design_cost(state.ratings, tree);
    a.ore = cost.ore;
    a.power = cost.power;
    if (state.stats) {
        const auto lines = format_design_stats(design_stats_values(*state.stats), state.ratings.offence_min,
                                               state.ratings.offence_max, state.ratings.defence_min,
                                               state.ratings.defence_max);
        a.lines.assign(lines.begin(), lines.end());
    }
    a.name = state.display_name;
    a.chassis_size = chassis_size_of(tree.name);
    return a;
}

void finish_accept(DesignerArea& area, Play& play, AcceptedDesign accepted) {
    // Counted before the path is made, so that two accepted designs do not share one. The third
    // accept, for a factory whose logic_id is 7, gives "UNITS\bld_unit_7_3.dat".
    area.accepted_count += 1;
    const std::optional<Factory*> factory = find_factory(play, area.state->factory);
    const std::string path = fmt::format("UNITS\\bld_unit_{}_{}.dat", factory ? (*factory)->logic_id : 0,
                                         area.accepted_count);
    // The definition is registered even when the factory is gone, with 0 in the path in place of
    // its id. It also has to precede definition_sphere below, which looks the path up.
    add_unit_definition(play.assembly, path, std::move(accepted.record));
    if (factory) {
        Project p;
        p.path = path;
        p.name = std::move(accepted.name);
        p.type_word = accepted.type_word;
        p.chassis_size = accepted.chassis_size;
        p.ore = accepted.ore;
        p.power = accepted.power;
        p.lines = std::move(accepted.lines);
        p.sphere = definition_sphere(play.assembly, path);
        auto& projects = (*factory)->projects;
        // The new project goes in front and is selected; if that makes the list too long, the last
        // ones fall off.
        projects.insert(projects.begin(), std::move(p));
        if (projects.size() > kMaxFactoryProjects) projects.resize(kMaxFactoryProjects);
        (*factory)->selected = 0;
    }
    // Comes last, because the factory to look for was read from this state.
    area.state.reset();
}

// The row of a list under the point, for the left (cx 0) or right (cx 457) column.
std::optional<std::uint64_t> list_row_at(const DesignerList& list, float cx, float x, float y) {
    const std::uint64_t rows = list.items.size();
    // Also keeps the subtraction on the next line from wrapping below zero.
    if (list.scroll >= rows) return std::nullopt;
    const std::uint64_t shown = std::min<std::uint64_t>(kDesignerRowsShown, rows - list.scroll);
    const float x0 = cx == 0 ? 0 : 457, x1 = cx == 0 ? 180 : 637;
    if (inside(x, x0, x1))
        for (std::uint64_t i = 0; i < shown; ++i) {
            // Rows are 23 apart but take clicks over 21: row 2 covers 111 to 132 and row 3 starts
            // at 134. A click in the gap hits no row.
            const float top = 65 + 23.0f * static_cast<float>(i);
            if (inside(y, top, top + 21)) return list.scroll + i;
        }
    const float bx0 = cx == 0 ? 8 : 465, bx1 = cx == 0 ? 175 : 632;
    // The panel under the rows answers for the top row shown, whichever row is selected.
    if (inside(x, bx0, bx1) && inside(y, 244, 396)) return list.scroll;
    return std::nullopt;
}

// Returns true for a hit on either arrow, even at the end of the list where nothing moves, so that
// general_click stops there. A list that fits without scrolling has no arrows to hit.
bool scroll_list(DesignerList& list, float cx, float x, float y) {
    if (list.items.size() <= kDesignerRowsShown || !inside(y, 203, 224)) return false;
    const float up0 = cx == 0 ? 147 : 604;
    if (inside(x, up0, up0 + 15)) {
        if (list.scroll > 0) list.scroll -= 1;
        return true;
    }
    if (inside(x, up0 + 15, up0 + 33)) {
        // Stops once the last row is in view, so the list cannot scroll past its end.
        if (list.scroll + kDesignerRowsShown < list.items.size()) list.scroll += 1;
        return true;
    }
    return false;
}

// Side 0 is the candidates and side 1 the slots. The first click on a row selects it; a second one
// soon after places the candidate or removes the slot's part.
void click_row(DesignerState& state, int side, std::uint64_t row, double now_ms, Assembly& assembly,
               const formats::StringTable& strings) {
    DesignerList& list = side == 0 ? state.candidates : state.slots;
    if (row >= list.items.size()) return;
    if (select_list_row(list, row, now_ms)) {
        apply_list_choice(state, side, assembly, strings);
        return;
    }
    // A new slot starts with no candidate selected, even if it takes the same parts as the last
    // one; refresh_candidates would otherwise see an unchanged list and keep the old choice.
    if (side == 1) clear_list(state.candidates);
    refresh_designer(state, assembly, strings);
}

constexpr std::array<float, kDesignerTabs> kTabIconX{9, 36, 62, 102, 129, 155};

DesignerAction general_click(DesignerState& state, float x, float y, double now_ms, Assembly& assembly,
                             const formats::StringTable& strings) {
    // The six tab positions answer in both columns, 457 apart. A hit ends the click even when
    // switch_designer_tab refuses the tab.
    if (inside(y, 25, 49))
        for (std::uint8_t t = 0; t < kDesignerTabs; ++t)
            if (inside(x, kTabIconX[t], kTabIconX[t] + 24) || inside(x, kTabIconX[t] + 457, kTabIconX[t] + 481)) {
                switch_designer_tab(state, t, assembly, strings);
                return designer_action::Nothing{};
            }
    if (scroll_list(state.candidates, 0, x, y)) return designer_action::Nothing{};
    if (const auto row = list_row_at(state.candidates, 0, x, y)) {
        click_row(state, 0, *row, now_ms, assembly, strings);
        return designer_action::Nothing{};
    }
    if (scroll_list(state.slots, 457, x, y)) return designer_action::Nothing{};
    if (const auto row = list_row_at(state.slots, 457, x, y)) click_row(state, 1, *row, now_ms, assembly, strings);
    return designer_action::Nothing{};
}

// state.load_list must be set. An empty result means the click hit neither a row nor an arrow, and
// the caller goes on to the tabs and lists.
std::optional<DesignerAction> load_list_click(DesignerState& state, float x, float y) {
    const std::vector<std::string>& names = *state.load_list;
    if (state.load_scroll < names.size() && x >= 200 && x < 442) {
        const std::uint64_t shown = std::min<std::uint64_t>(kLoadRowsShown, names.size() - state.load_scroll);
        for (std::uint64_t j = 0; j < shown; ++j) {
            const float top = 320 + 22.0f * static_cast<float>(j);
            // The lower edge is left out here, unlike in list_row_at: row 1 runs from 342 up to
            // but not including 363.
            if (y >= top && y < top + 21) return designer_action::Load{names[state.load_scroll + j]};
        }
    }
    if (y >= 413 && y < 426) {
        if (x >= 378 && x < 391) {
            if (state.load_scroll > 0) state.load_scroll -= 1;
            return designer_action::Nothing{};
        }
        if (x >= 392 && x < 405) {
            if (state.load_scroll + kLoadRowsShown < names.size()) state.load_scroll += 1;
            return designer_action::Nothing{};
        }
    }
    return std::nullopt;
}

// An empty result means that no button took the click, which then goes on to the other areas.
std::optional<DesignerAction> button_click(DesignerState& state, float x, float y, double now_ms, Assembly& assembly,
                                           const formats::StringTable& strings) {
    if (!inside(y, 450, 474)) return std::nullopt;
    // When the design is not acceptable the press matches no later button either, so it ends as no
    // button at all.
    if (inside(x, 201, 225) && state.design && design_has_turret(*state.design) && state.acceptable)
        return designer_action::Accept{accepted_design(state)};
    if (inside(x, 231, 255)) {
        reset_designer(state, assembly, strings);
        return designer_action::Nothing{};
    }
    // Naming starts from an empty text each time and needs a design to save.
    if (inside(x, 278, 302) && state.design) {
        state.name_entry = std::string();
        state.entry_started_ms = now_ms;
        state.editing = true;
        return designer_action::Nothing{};
    }
    // The saved designs belong to the area, which is out of reach here, so the listing is left to
    // designer_click.
    if (inside(x, 308, 332)) return designer_action::ShowLoadList{};
    if (inside(x, 413, 437)) return designer_action::Close{};
    return std::nullopt;
}

bool tab_of_part_fits(std::string_view lower, std::string_view prefix) { return lower.starts_with(prefix); }

// Maps a part name to the tab that places it, ignoring case: "E_GUN_1" gives 2 and "I_C1" gives 5.
// Single letters and names with no known prefix go to tab 4, so a new kind of part needs its own
// test before the last line.
std::uint8_t tab_for_part(std::string_view name) {
    const std::string lower = platform::ascii_lower(name);
    if (lower.size() == 1) return 4;
    if (tab_of_part_fits(lower, "r_")) return 0;
    if (lower.size() > 5) {
        if (tab_of_part_fits(lower, "e_tur_")) return 1;
        if (tab_of_part_fits(lower, "e_gun_")) return 2;
        if (tab_of_part_fits(lower, "i_arm_")) return 3;
    }
    if (tab_of_part_fits(lower, "i_c")) return 5;
    return 4;
}

// Selects the candidate named `part` in the freshly refreshed list and places it.
bool place_selected_candidate(DesignerState& state, std::string_view part, Assembly& assembly,
                              const formats::StringTable& strings) {
    // Expects the tab and the slot to be chosen and the lists refreshed. Setting the selection
    // directly bypasses the double click of select_list_row; a part the slot does not take gives
    // false.
    for (std::size_t i = 0; i < state.candidates.items.size(); ++i) {
        const auto& p = state.candidates.items[i].part;
        if (p && platform::ascii_iequals(*p, part)) {
            state.candidates.selected = i;
            return apply_list_choice(state, 0, assembly, strings);
        }
    }
    return false;
}

}  // namespace

// Looks at the root's direct children and no deeper.
bool design_has_turret(const DesignNode& root) {
    return std::any_of(root.children.begin(), root.children.end(),
                       [](const DesignNode& c) { return c.kind == kTurretNode; });
}

// A part the tree has no item for is shown under its raw name.
std::string designer_part_label(const ResearchTree& tree, std::string_view part) {
    const formats::Item* item = find_tree_item(tree, part);
    return item ? item->name + " (" + item->code + ")" : std::string(part);
}

// An empty slot still gets a row, with a blank label and no part, so row i stands for slot i.
// place_part_by_name relies on that when it uses a slot index as the selected row.
std::vector<DesignerItem> items_from_slots(const std::vector<DesignSlot>& slots, const ResearchTree& tree) {
    std::vector<DesignerItem> out;
    out.reserve(slots.size());
    for (const DesignSlot& s : slots)
        out.push_back({s.part ? designer_part_label(tree, *s.part) : std::string(), s.part, s});
    return out;
}

// These rows carry a part but no slot, which is how they differ from slot rows.
std::vector<DesignerItem> items_from_part_names(const std::vector<std::string>& names, const ResearchTree& tree) {
    std::vector<DesignerItem> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back({designer_part_label(tree, n), n, std::nullopt});
    return out;
}

std::optional<sim::Sphere> part_sphere(Assembly& assembly, std::string_view part) {
    return agent_sphere(assembly, assemble_parts(assembly, 2, part));
}

platform::Result<DesignerState> new_designer_state(Play& play, std::uint64_t factory, std::string file_name,
                                                   double now_ms) {
    std::optional<ResearchTree> tree = clan_research_tree(play.research, play.player_clan);
    if (!tree) return platform::fail("the player's clan has no research tree");
    // The size allowed when no factory has this target; otherwise the factory's own size is used.
    std::uint64_t allowed = 4;
    if (const auto f = find_factory(play, factory)) allowed = (*f)->size;
    DesignerState s;
    s.ratings = read_design_ratings(play.assembly.folder, std::move(*tree), allowed);
    s.file_name = std::move(file_name);
    s.factory = factory;
    s.opened_ms = now_ms;
    s.last_frame_ms = now_ms;
    // Fills the lists before the state is handed out. With no design, refresh_design returns
    // before it needs any strings, so the empty table will do.
    refresh_designer(s, play.assembly, kNoStrings);
    return s;
}

platform::Status open_designer(DesignerArea& area, Play& play, std::uint64_t factory,
                               const formats::StringTable& strings, double now_ms) {
    // Opening twice is not an error: the designer already open is kept with its work.
    if (area.state) return {};
    // Opened from a factory's screen, the hero's infrared would tint the previews.
    if (top_mode(play).tag == ModeTag::Factory) play.hero.pilot.switches.infrared = false;
    // Raised before the state is built, so a failed opening uses up a number too and each opening
    // gets its own file name.
    area.opened_count += 1;
    HV_TRY_ASSIGN(DesignerState state, new_designer_state(play, factory,
                                                               fmt::format("UNITS\\designer_{}.dat", area.opened_count),
                                                               now_ms));
    refresh_designer(state, play.assembly, strings);
    // Stored only once it is complete, so a failed opening leaves the area closed.
    area.state = std::move(state);
    return {};
}

// The order counts: the slot rows come first, then a valid slot selection, then the candidates,
// which depend on that slot, and then the info on both selected parts. Call it after any change to
// the design, the tab or a selection.
void refresh_designer(DesignerState& state, Assembly& assembly, const formats::StringTable& strings) {
    std::vector<DesignerItem> slots = items_from_slots(
        slot_candidates(state.ratings, assembly, state.design ? &*state.design : nullptr, state.tab),
        state.ratings.tree);
    // Scrolling starts over only when the number of slots changes, so swapping the part in one
    // slot leaves the view where it was.
    if (slots.size() != state.slots.items.size()) state.slots.scroll = 0;
    state.slots.items = std::move(slots);
    // After this a slot is selected whenever there is one; the lookup of candidates depends on it.
    if (!state.slots.selected || *state.slots.selected >= state.slots.items.size())
        state.slots.selected = state.slots.items.empty() ? std::nullopt : std::optional<std::uint64_t>(0);
    refresh_candidates(state);

    // Cleared first, so that a lost selection does not leave the previous part's sphere and lines
    // behind.
    state.candidate_sphere.reset();
    state.candidate_lines.clear();
    if (const DesignerItem* c = selected_item(state.candidates); c && c->part) {
        state.candidate_sphere = part_sphere(assembly, *c->part);
        state.candidate_lines = part_info_lines(state.ratings, assembly, *c->part);
    }
    state.slot_part_sphere.reset();
    state.slot_lines.clear();
    if (const DesignerItem* s = selected_item(state.slots); s && s->part) {
        state.slot_part_sphere = part_sphere(assembly, *s->part);
        state.slot_lines = part_info_lines(state.ratings, assembly, *s->part);
    }
    refresh_design(state, assembly, strings);
    // Goes up with each refresh, whether or not anything came out different.
    state.revision += 1;
}

// Back to an empty design with just the chassis tab open; the other tabs open again as
// place_choice finds slots for them. The file name and the factory are kept.
void reset_designer(DesignerState& state, Assembly& assembly, const formats::StringTable& strings) {
    state.design.reset();
    state.tab_selections = {};
    clear_list(state.candidates);
    clear_list(state.slots);
    state.tab_enabled = {true, false, false, false, false, false};
    state.tab = 0;
    refresh_designer(state, assembly, strings);
}

bool switch_designer_tab(DesignerState& state, std::uint8_t tab, Assembly& assembly,
                         const formats::StringTable& strings) {
    // The range test has to come first, as it guards the array index after it.
    if (tab >= kDesignerTabs || !state.tab_enabled[tab] || tab == state.tab) return false;
    enter_tab(state, tab);
    refresh_designer(state, assembly, strings);
    // After the refresh, because that may still move the selection.
    bring_into_view(state.slots);
    return true;
}

// Returns true for the second click of a pair: same row, list armed, and no more than
// kDoubleClickMs since the first. It then disarms the list, so a third quick click starts a new
// pair instead of applying the choice again.
bool select_list_row(DesignerList& list, std::uint64_t row, double now_ms) {
    if (row >= list.items.size()) return false;
    if (list.selected == row && list.armed && now_ms - list.last_click_ms <= kDoubleClickMs) {
        list.armed = false;
        list.last_click_ms = now_ms;
        return true;
    }
    list.selected = row;
    list.armed = true;
    list.last_click_ms = now_ms;
    return false;
}

namespace {

bool place_choice(DesignerState& state, Assembly& assembly, const formats::StringTable& strings) {
    const DesignerItem* candidate = selected_item(state.candidates);
    const DesignerItem* slot_row = selected_item(state.slots);
    if (!candidate || !candidate->part || !slot_row || !slot_row->slot) return false;
    // A chassis can be placed only while there is no design, and a turret or gun only in an empty
    // slot. On the remaining tabs a new part may go where one already sits.
    const bool may = (state.tab == 1 || state.tab == 2) ? !slot_row->slot->part
                     : state.tab == 0                   ? !state.design
                                                        : true;
    if (!may) return false;
    const std::string part = *candidate->part;
    const DesignSlot slot = *slot_row->slot;
    if (!apply_design_slot(state.ratings, assembly, state.design, slot, part)) return false;
    // Done before any enter_tab, which stores this row for the tab being left, so coming back to
    // that tab lands on the next slot.
    select_next_slot(state);
    if (state.tab == 0) {
        // A new chassis closes the other tabs, then reopens those that have slots on it. Tabs 2
        // and 5 stay closed until a turret and a gun are placed.
        for (std::uint8_t t = 1; t < kDesignerTabs; ++t) enable_tab(state, t, false);
        for (std::uint8_t t : {std::uint8_t{1}, std::uint8_t{4}, std::uint8_t{3}})
            if (offers_slots(state, assembly, t)) enable_tab(state, t, true);
        if (state.tab_enabled[1]) enter_tab(state, 1);
    } else if (state.tab == 1) {
        // A turret can bring slots of its own, so tab 4 is asked about again. It is opened here if
        // it has any, but not closed if it has none.
        if (offers_slots(state, assembly, 4)) enable_tab(state, 4, true);
        if (offers_slots(state, assembly, 2)) {
            enable_tab(state, 2, true);
            enter_tab(state, 2);
        }
    } else if (state.tab == 2) {
        // Opened without asking offers_slots; remove_choice does ask when a gun is taken off.
        enable_tab(state, 5, true);
    }
    refresh_designer(state, assembly, strings);
    bring_into_view(state.slots);
    return true;
}

bool remove_choice(DesignerState& state, Assembly& assembly, const formats::StringTable& strings) {
    // Parts on tabs 3 to 5 can be replaced through place_choice but not removed here.
    if (state.tab > 2) return false;
    const DesignerItem* slot_row = selected_item(state.slots);
    if (!slot_row || !slot_row->slot || !slot_row->slot->part) return false;
    const DesignSlot slot = *slot_row->slot;
    if (!remove_slot_parts(state.design, slot)) return false;
    // With the root gone there is nothing to hang parts on, so the whole designer starts over.
    if (!state.design) {
        reset_designer(state, assembly, strings);
        return true;
    }
    // Works in both directions: a tab that lost its slots closes, one that still has some opens at
    // its first row.
    const auto retest = [&](std::uint8_t t) { enable_tab(state, t, offers_slots(state, assembly, t)); };
    // What hangs on a turret goes with it, so the tabs for guns and for both kinds of internals
    // are asked again.
    if (state.tab == 1)
        for (std::uint8_t t : {std::uint8_t{4}, std::uint8_t{2}, std::uint8_t{5}}) retest(t);
    if (state.tab == 2) retest(5);
    select_next_slot(state);
    refresh_designer(state, assembly, strings);
    bring_into_view(state.slots);
    return true;
}

}  // namespace

// Side 0 places the selected candidate in the selected slot; any other side removes the selected
// slot's part.
bool apply_list_choice(DesignerState& state, int side, Assembly& assembly, const formats::StringTable& strings) {
    return side == 0 ? place_choice(state, assembly, strings) : remove_choice(state, assembly, strings);
}

bool place_part_by_name(DesignerState& state, std::uint8_t tab, const SlotTest& test, std::string_view part,
                        Assembly& assembly, const formats::StringTable& strings) {
    // The range test on `tab` comes before its use as an index, and a part unknown to the tree is
    // refused before the tab changes.
    if (tab >= kDesignerTabs || !find_tree_item(state.ratings.tree, part) || !state.tab_enabled[tab]) return false;
    if (tab != state.tab) enter_tab(state, tab);
    const std::vector<DesignSlot> slots =
        slot_candidates(state.ratings, assembly, state.design ? &*state.design : nullptr, tab);
    std::optional<std::size_t> found;
    // The first slot that passes wins; `test` is given the slot and its position in the tab.
    for (std::size_t i = 0; i < slots.size() && !found; ++i)
        if (test(slots[i], i)) found = i;
    if (!found) return false;
    state.slots.selected = *found;
    // Drops the earlier candidate choice, so the refresh builds the list anew for the slot just
    // selected.
    clear_list(state.candidates);
    refresh_designer(state, assembly, strings);
    return place_selected_candidate(state, part, assembly, strings);
}

bool designer_select_part(DesignerState& state, std::string_view part, Assembly& assembly,
                          const formats::StringTable& strings) {
    const std::uint8_t tab = tab_for_part(part);
    if (tab != state.tab && !switch_designer_tab(state, tab, assembly, strings)) return false;
    for (std::size_t i = 0; i < state.slots.items.size(); ++i) {
        const DesignerItem& row = state.slots.items[i];
        // Follows the rule of place_choice: filled turret and gun slots cannot take another part,
        // while slots on the other tabs can.
        if (!row.slot || ((tab == 1 || tab == 2) && row.slot->part)) continue;
        const std::vector<std::string> fits = slot_part_ids(state.ratings, *row.slot);
        if (std::none_of(fits.begin(), fits.end(), [&](const std::string& n) { return platform::ascii_iequals(n, part); }))
            continue;
        state.slots.selected = i;
        clear_list(state.candidates);
        // This replaces the rows being looped over and leaves `row` dangling, so the function has
        // to return right after instead of going on to the next slot.
        refresh_designer(state, assembly, strings);
        return place_selected_candidate(state, part, assembly, strings);
    }
    return false;
}

DesignerAction designer_click_action(DesignerState& state, std::array<float, 2> point, double now_ms,
                                     Assembly& assembly, const formats::StringTable& strings) {
    const auto [x, y] = point;
    // The buttons are out of reach while the name box or the load list is open, and the name box
    // takes precedence over the load list.
    if (!state.name_entry && !state.load_list)
        if (auto a = button_click(state, x, y, now_ms, assembly, strings)) return std::move(*a);
    if (state.load_list && !state.name_entry)
        if (auto a = load_list_click(state, x, y)) return std::move(*a);
    // A click on the name box turns editing on or off. Turning it off asks for the pending save,
    // and with nothing to save the click has no further effect.
    if (state.name_entry && x > 270 && x < 370 && y > 410 && y < 430) {
        const bool was_editing = state.editing;
        state.editing = !state.editing;
        state.entry_started_ms = now_ms;
        if (was_editing)
            if (auto save = take_pending_save(state))
                return designer_action::Save{std::move(save->first), std::move(save->second)};
        return designer_action::Nothing{};
    }
    // Reached with a box open too, so tabs and lists still answer clicks that miss it.
    return general_click(state, x, y, now_ms, assembly, strings);
}

void designer_click(DesignerArea& area, Play& play, std::array<float, 2> point, const formats::StringTable& strings,
                    double now_ms) {
    if (!area.state) return;
    // The action is held by value and carried out after designer_click_action has returned, so
    // Close and Accept can destroy the state while no method is working on it.
    DesignerAction action = designer_click_action(*area.state, point, now_ms, play.assembly, strings);
    std::visit(
        [&](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, designer_action::Nothing>) {
            } else if constexpr (std::is_same_v<A, designer_action::Close>) {
                area.state.reset();
            } else if constexpr (std::is_same_v<A, designer_action::Save>) {
                (void)store_saved_design(area, std::pair{std::move(a.name), std::move(a.record)});
            } else if constexpr (std::is_same_v<A, designer_action::ShowLoadList>) {
                show_load_list(*area.state, list_saved_designs(area));
            } else if constexpr (std::is_same_v<A, designer_action::Load>) {
                // The list is gathered again and searched by name, so a design that has gone since
                // the list was shown loads nothing. The first match is taken.
                const std::vector<GatheredDesign> list = list_saved_designs(area);
                for (const GatheredDesign& g : list)
                    if (g.name == a.name) {
                        load_design_into_designer(*area.state, g.definition, play.assembly, strings);
                        break;
                    }
            } else if constexpr (std::is_same_v<A, designer_action::Accept>) {
                finish_accept(area, play, std::move(a.design));
            }
        },
        action);
}

// Works only while a name is being entered. It takes character codes: 8 rubs out the last
// character, 10 or 13 saves, and 32 to 126 are appended; others are ignored.
void designer_type_char(DesignerArea& area, std::uint32_t code, const platform::BitmapFont* game_font, double now_ms) {
    (void)now_ms;
    if (!area.state || !area.state->name_entry) return;
    DesignerState& s = *area.state;
    std::string& name = *s.name_entry;
    if (code == 8) {
        if (!name.empty()) name.pop_back();
    } else if (code == 10 || code == 13) {
        // Editing ends before the save is taken, the same order as in designer_click_action.
        s.editing = false;
        (void)store_saved_design(area, take_pending_save(s));
    } else if (code >= 32 && code <= 126) {
        const std::string longer = name + static_cast<char>(code);
        // Measures the name as it is before the new character: at a width of 69 one more is let
        // in, at 70 none. Without a font the width counts as 0 and the length limit alone applies.
        const float width = game_font ? platform::measure_text_width(*game_font, name) : 0.0f;
        if (name.size() < kMaxDesignNameChars && width < 70) name = longer;
    }
}

// Closes one layer per call: the load list first, then the name entry, then the designer itself.
// With both open it takes three calls.
void close_designer(DesignerArea& area) {
    if (!area.state) return;
    if (area.state->load_list)
        area.state->load_list.reset();
    else if (area.state->name_entry)
        area.state->name_entry.reset();
    else
        area.state.reset();
}

// Closes the designer at once, whatever is open inside it.
void drop_designer(DesignerArea& area) { area.state.reset(); }

}  // namespace halvore::world
