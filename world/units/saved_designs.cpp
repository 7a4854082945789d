/*
 * Turns the designer's current design into a named record, stores it on disk and in memory,
 * gathers stored records into a list and rebuilds a chosen one. A save runs from
 * take_pending_save, which empties the name entry, to store_saved_design, which relies on the
 * folders that set_units_folders put in the DesignerArea. A load runs from list_saved_designs
 * through show_load_list, which keeps the names the designer accepts, to
 * load_design_into_designer. Records from files and from memory enter the list through the same
 * add_saved_design_entry, so parsing and replacement by name work alike for both.
 */
#include "world/units/saved_designs.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/log.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "world/units/design_record.hpp"

namespace halvore::world {
namespace {

// Kept in upper case, because check_design_name compares them whole with an upper-cased stem.
constexpr std::array<std::string_view, 24> kDeviceNames{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",  "COM5",   "COM6", "COM7", "COM8",
    "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};

constexpr std::string_view kReserved = "/\\:*?\"<>|";

// The extension counts in all-lower or all-upper spelling. A match guarantees the four bytes that
// gather_folder cuts off the end.
bool is_design_file_name(std::string_view name) {
    return name.size() >= 4 && (name.ends_with(".dat") || name.ends_with(".DAT"));
}

// The folder's entry that is "{name}.dat" with ASCII case ignored, else the path as spelled.
platform::Result<std::filesystem::path> design_file_in(const std::filesystem::path& folder, std::string_view name) {
    // A file spelled in another case is reused: saving "Fox" beside "FOX.dat" goes to that file,
    // so a case-sensitive file system does not end up with two files that the list would merge
    // into one.
    const std::string file = std::string(name) + ".dat";
    HV_TRY_ASSIGN(const std::vector<std::filesystem::path> entries, platform::list_folder(folder));
    for (const std::filesystem::path& entry : entries) {
        const std::optional<std::string> text = platform::path_to_utf8(entry.filename());
        if (text && platform::ascii_iequals(*text, file)) return folder / entry.filename();
    }
    return folder / platform::path_from_utf8(file);
}

platform::Status write_design_file(const std::filesystem::path& folder, std::string_view name,
                                   const std::vector<std::uint8_t>& record) {
    // The name is checked before anything touches the disk, so a refused name does not even create
    // the folder.
    HV_TRY(check_design_name(name));
    HV_TRY(platform::create_folders(folder));
    HV_TRY_ASSIGN(const std::filesystem::path path, design_file_in(folder, name));
    // Only a saved design is ever replaced: any other file of that name is the user's own.
    HV_TRY_ASSIGN(const auto existing, platform::read_existing_file(path, kMaxSavedDesignBytes));
    // A missing file goes straight on to the write; one that is there must first parse as a unit
    // definition.
    if (existing && !formats::parse_unit_definition(*existing, name))
        return platform::fail(fmt::format("{} is not a saved design and is left as it is",
                                          platform::path_to_utf8(path).value_or("the file")));
    const std::string_view bytes(reinterpret_cast<const char*>(record.data()), record.size());
    return platform::write_file_atomic(path, bytes);
}

// Works as far as it can: a folder that cannot be listed adds nothing, and a file that cannot be
// read is skipped while the others are still gathered.
void gather_folder(std::vector<GatheredDesign>& list, const std::filesystem::path& folder) {
    const auto entries = platform::list_folder(folder);
    if (!entries) return;
    for (const std::filesystem::path& entry : *entries) {
        const std::optional<std::string> file = platform::path_to_utf8(entry.filename());
        if (!file || !is_design_file_name(*file)) continue;
        const auto bytes = platform::read_file(folder / entry.filename(), kMaxSavedDesignBytes);
        if (!bytes) continue;
        // "Fox.dat" enters the list as "Fox"; bytes that do not parse are dropped inside the call.
        add_saved_design_entry(list, file->substr(0, file->size() - 4), *bytes);
    }
}

bool names_equal_ignoring_case(std::string_view a, std::string_view b) { return platform::ascii_iequals(a, b); }

}  // namespace

bool designer_accepts_design(const DesignerState& state, const formats::UnitDefinition& definition) {
    const std::optional<DesignNode> tree = build_part_tree(definition);
    if (!tree) return false;
    const std::string chassis = platform::ascii_lower(tree->name);
    constexpr std::array<std::string_view, 4> kChassis{"r_t", "r_l", "r_m", "r_b"};
    // Clamped to the table, so a larger rating cannot run past its end. A rating of 2 admits "r_t"
    // and "r_l"; 0 admits nothing, since none_of over an empty range is true. The order of the
    // prefixes has to agree with the table in slot_part_ids.
    const std::size_t allowed = std::min<std::size_t>(state.ratings.chassis_sizes, kChassis.size());
    if (std::none_of(kChassis.begin(), kChassis.begin() + static_cast<std::ptrdiff_t>(allowed),
                     [&](std::string_view p) { return chassis.starts_with(p); }))
        return false;
    return design_cost(state.ratings, *tree).available;
}

std::vector<std::string> filter_model_names(const DesignerState& state, const std::vector<GatheredDesign>& list) {
    std::vector<std::string> names;
    for (const GatheredDesign& g : list) {
        const std::string lower = platform::ascii_lower(g.name);
        const auto holds = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
        // The test on the name comes first, so these entries are dropped without building and
        // costing their trees.
        if (holds("bld_unit_") || holds("view_unit_") || holds("temp_unit")) continue;
        if (designer_accepts_design(state, g.definition)) names.push_back(g.name);
    }
    return names;
}

namespace {

void merge_sort(std::vector<GatheredDesign>& list) {
    std::stable_sort(list.begin(), list.end(), [](const GatheredDesign& a, const GatheredDesign& b) {
        return name_before_ignoring_case(a.name, b.name);
    });
}

}  // namespace

platform::Status check_design_name(std::string_view name) {
    if (name.size() > kMaxDesignFileNameBytes)
        return platform::fail(fmt::format("the name is longer than {} bytes", kMaxDesignFileNameBytes));
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // The unsigned copy keeps bytes above 127 from turning negative where char is signed.
        if (u < 32 || u > 126) return platform::fail("the name holds a character that is not printable ASCII");
        if (kReserved.find(c) != std::string_view::npos)
            return platform::fail(fmt::format("the name holds '{}', which a file name may not", c));
    }
    if (name.find("..") != std::string_view::npos) return platform::fail("the name holds \"..\"");
    // Windows takes a device name with any extension, and with trailing blanks, for the device.
    std::string stem = platform::ascii_upper(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // The whole stem is compared: "con .v2" is cut to "CON " and trimmed to "CON", which is
    // refused, while "console" passes.
    if (std::find(kDeviceNames.begin(), kDeviceNames.end(), stem) != kDeviceNames.end())
        return platform::fail(fmt::format("the name {} is reserved for a device", stem));
    return {};
}

void set_units_folders(DesignerArea& area, const std::filesystem::path& game_folder,
                       const std::optional<std::filesystem::path>& user_folder, bool save_to_game) {
    area.game_units_folder = formats::resolve_game_path(game_folder, "units").value_or(game_folder / "units");
    // With neither save_to_game nor a user folder the path is cleared, and store_saved_design then
    // keeps designs in memory only.
    if (save_to_game)
        area.user_units_folder = area.game_units_folder;
    else if (user_folder)
        area.user_units_folder = *user_folder / "units";
    else
        area.user_units_folder.reset();
}

std::optional<std::pair<std::string, std::vector<std::uint8_t>>> take_pending_save(DesignerState& state) {
    std::optional<std::string> name = std::move(state.name_entry);
    // Moving out of an optional leaves it engaged, so without the reset the next call would find a
    // name again. The entry is used up even when there is no design to save.
    state.name_entry.reset();
    if (!name || !state.design) return std::nullopt;
    const DesignNode& tree = *state.design;
    return std::pair{std::move(*name), write_design_record(state.ratings, tree, design_type_mask(state.ratings, tree))};
}

platform::Status store_saved_design(DesignerArea& area,
                                    std::optional<std::pair<std::string, std::vector<std::uint8_t>>> save) {
    if (!save) return {};
    auto& [name, record] = *save;
    platform::Status written;
    // The file comes before the memory entry because the push below moves the name and record
    // away. A failed write does not stop the design from being kept in memory, and its status is
    // still returned.
    if (area.user_units_folder) {
        written = write_design_file(*area.user_units_folder, name, record);
        if (!written) formats::log_fault(fmt::format("cannot save {}: {}", name, written.error().report()));
    }
    // Removing first keeps one entry per name: saving "fox" after "Fox" leaves just "fox".
    remove_entry_named(area.saved_designs, name);
    area.saved_designs.push_back({std::move(name), std::move(record)});
    return written;
}

std::vector<GatheredDesign> list_saved_designs(const DesignerArea& area) {
    std::vector<GatheredDesign> list;
    if (area.game_units_folder) gather_folder(list, *area.game_units_folder);
    // When both paths are the same folder, as save_to_game makes them, it is read once.
    if (area.user_units_folder && area.user_units_folder != area.game_units_folder)
        gather_folder(list, *area.user_units_folder);
    for (const SavedDesign& s : area.saved_designs) add_saved_design_entry(list, s.name, s.record);
    // Sorting waits until the sources are merged, because a replacement is appended at the end and
    // not put in the old entry's place.
    order_names_ignoring_case(list);
    return list;
}

void add_saved_design_entry(std::vector<GatheredDesign>& list, std::string name, const std::vector<std::uint8_t>& record) {
    // Parsing comes before the removal, so a damaged record cannot push out a good design of the
    // same name gathered earlier.
    auto definition = formats::parse_unit_definition(record, name);
    if (!definition) return;
    remove_item_named(list, name);
    list.push_back({std::move(name), std::move(*definition)});
}

void show_load_list(DesignerState& state, const std::vector<GatheredDesign>& list) {
    std::vector<std::string> names = filter_model_names(state, list);
    // With no name to offer, the state stays as it was, scroll position included.
    if (names.empty()) return;
    state.load_list = std::move(names);
    state.load_scroll = 0;
}

// A strict order, as the sorts need: names that differ only in case are before each other in
// neither direction. Upper-casing puts '_' (95) after the letters, so "abc" precedes "a_b"; "Fox"
// precedes "fox2" by length.
bool name_before_ignoring_case(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(platform::ascii_upper(a[i]));
        const auto y = static_cast<unsigned char>(platform::ascii_upper(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// A list of 20 is ordered by insertion and one of 21 by the stable sort. Both keep equal names in
// their given order, since the insertion swaps only on a strict "before".
void order_names_ignoring_case(std::vector<GatheredDesign>& list) {
    if (list.size() > kInsertionSortLimit) {
        merge_sort(list);
        return;
    }
    for (std::size_t i = 1; i < list.size(); ++i)
        for (std::size_t j = i; j > 0 && name_before_ignoring_case(list[j].name, list[j - 1].name); --j)
            std::swap(list[j], list[j - 1]);
}

// The name must not be a view into the list itself, because erasing moves the strings it would
// point to. The same holds for remove_item_named.
void remove_entry_named(std::vector<SavedDesign>& list, std::string_view name) {
    std::erase_if(list, [&](const SavedDesign& s) { return names_equal_ignoring_case(s.name, name); });
}

void remove_item_named(std::vector<GatheredDesign>& list, std::string_view name) {
    std::erase_if(list, [&](const GatheredDesign& g) { return names_equal_ignoring_case(g.name, name); });
}

bool load_design_into_designer(DesignerState& state, const formats::UnitDefinition& definition, Assembly& assembly,
                               const formats::StringTable& strings) {
    // The list is closed and the designer reset before the definition is examined, so a failed
    // load also leaves the designer reset.
    state.load_list.reset();
    reset_designer(state, assembly, strings);
    const std::optional<DesignNode> tree = build_part_tree(definition);
    if (!tree) return false;
    const auto first = [](const DesignSlot&, std::size_t) { return true; };
    // In these calls the number after the state is 0 for the chassis, 1 turret, 2 gun, 3 armour, 4
    // internal part and 5 gun fitting. The result of this first call alone decides success; the
    // later ones are not checked, so true means that the chassis was placed.
    if (!place_part_by_name(state, 0, first, tree->name, assembly, strings)) {
        switch_designer_tab(state, 0, assembly, strings);
        return false;
    }
    // Armour and internal parts are placed by running position, not by slot number. The internal
    // count runs on across chassis and turret, and it advances even when a part finds no place.
    std::size_t internal_count = 0;
    std::size_t armour_count = 0;
    std::size_t last_gun_fitting = 0;
    const auto at_position = [](std::size_t n) {
        return [n](const DesignSlot&, std::size_t position) { return position == n; };
    };
    for (const DesignNode& child : tree->children) {
        if (child.kind == kTurretNode) {
            // Turrets and guns are matched by their stored slot number. The turret goes in before
            // its guns and a gun before its fittings, as each is the host of the next.
            const auto mount = [&](const DesignSlot& s, std::size_t) { return s.index == child.slot; };
            place_part_by_name(state, 1, mount, child.name, assembly, strings);
            for (const DesignNode& part : child.children) {
                if (part.kind == kGunNode) {
                    const auto gun_mount = [&](const DesignSlot& s, std::size_t) { return s.index == part.slot; };
                    place_part_by_name(state, 2, gun_mount, part.name, assembly, strings);
                    for (const DesignNode& fitting : part.children) {
                        if (fitting.kind != kGunInternalNode) continue;
                        // Starts from the previous hit, so a fitting that matches nothing leaves
                        // the search position unchanged. After a hit at position 3 the next
                        // fitting is tried from 3 onwards, never earlier.
                        std::size_t found = last_gun_fitting;
                        const auto on_gun = [&](const DesignSlot& s, std::size_t position) {
                            // Host 2 marks a row that belongs to a gun, and the row's gun field
                            // holds that gun's mount number, as collect_child_part_rows fills
                            // them.
                            const bool hit = s.host == 2 && static_cast<std::int32_t>(s.gun) == part.slot &&
                                             position >= last_gun_fitting;
                            if (hit) found = position;
                            return hit;
                        };
                        place_part_by_name(state, 5, on_gun, fitting.name, assembly, strings);
                        last_gun_fitting = found;
                    }
                } else if (part.kind == kInternalNode) {
                    place_part_by_name(state, 4, at_position(internal_count++), part.name, assembly, strings);
                }
            }
        } else if (child.kind == kArmourNode) {
            place_part_by_name(state, 3, at_position(armour_count++), child.name, assembly, strings);
        } else if (child.kind == kInternalNode) {
            place_part_by_name(state, 4, at_position(internal_count++), child.name, assembly, strings);
        }
    }
    switch_designer_tab(state, 0, assembly, strings);
    return true;
}

}  // namespace halvore::world
