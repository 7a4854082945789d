/*
 * Sets up the economic record of a building and the vehicle places around it. Transfer and use
 * rates come from named values in a profile archive, picked by the type word, while battery,
 * repair and efficiency come from the components of the unit's root controller. Both meet in
 * new_site, which adds one record per target to the shared Economy; transfer_rates keeps carrier
 * rates there too, keyed by type word. Places take a separate path, from the flagged hallway
 * vertices of the root part and the point groups of its controller. A failed profile read leaves
 * rates at zero, whereas a failed read on the places path yields no result.
 */
#include "world/units/profiles.hpp"

#include <algorithm>

#include "formats/control.hpp"
#include "formats/gamefolder.hpp"
#include "formats/objects.hpp"
#include "formats/var.hpp"
#include "formats/vtar.hpp"
#include "world/step/effect_lists.hpp"

namespace halvore::world {
namespace {

constexpr std::string_view kProfiles = "behpsp.res";
constexpr std::uint32_t kMine = 0x80000004;
constexpr std::uint32_t kStorage = 0x80000008;
constexpr std::uint32_t kTransporterWord = 0x1002000;
constexpr std::uint32_t kBuilderWord = 0x1004000;

struct Profile {
    float power_out = 0, use_power = 0, use_ore = 0, off_board = 0, on_board = 0;
};

// The named values of a profile member; empty when the archive, member or table fails.
std::vector<formats::VarParam> profile_table(const formats::VtarArchive* archive, std::string_view member) {
    // An empty table is a valid answer for the callers, since profile_value then reads 0 for each
    // name.
    if (!archive || member.empty()) return {};
    const auto bytes = formats::vtar_member_by_name(*archive, member);
    if (!bytes) return {};
    auto params = formats::read_var_file(*bytes, member);
    if (!params) return {};
    return std::move(*params);
}

// Names are matched exactly, case and length included.
float profile_value(const std::vector<formats::VarParam>& table, std::string_view name) {
    // The first entry of that name wins. A missing name gives 0, so callers can't tell it from a
    // stored zero.
    for (const formats::VarParam& p : table)
        if (p.name == name) return static_cast<float>(p.values[0]);
    return 0;
}

// The unit's root controller with the fittings of its root part laid in whole.
std::optional<formats::Controller> site_controller(Assembly& assembly, std::string_view unit) {
    const std::vector<std::string> names = read_unit_components(assembly, unit);
    if (names.empty()) return std::nullopt;
    auto root = read_object_controller(assembly, names.front());
    if (!root) return std::nullopt;
    for (const PartAttachment& fitting : part_attachments(assembly, unit)) {
        // Part 0 is the root, whose controller is the one being filled in; fittings on other parts
        // don't belong in it.
        if (fitting.part != 0) continue;
        const auto own = read_object_controller(assembly, fitting.name);
        if (!own || own->components.empty()) continue;
        // A fitting replaces an existing component and never extends the list, so a slot outside
        // it is skipped. The sign is tested before the cast, which would turn -1 into a huge
        // index. If two fittings name the same slot, the later one stays.
        if (fitting.slot < 0 || static_cast<std::uint64_t>(fitting.slot) >= root->components.size()) continue;
        root->components[static_cast<std::size_t>(fitting.slot)] = own->components.front();
    }
    return root;
}

// A negative index means the component sits on no node.
std::optional<std::uint64_t> node_of(const formats::Component& c) {
    if (c.node < 0) return std::nullopt;
    return static_cast<std::uint64_t>(c.node);
}

// Expects site.battery to start from zero, because capacity and output are summed onto it. For
// efficiency and repair the first component of the type counts and later ones are ignored.
void take_components(Site& site, const formats::Controller& controller) {
    bool efficiency = false, negative = false;
    for (const formats::Component& c : controller.components) {
        switch (c.type_id) {
        case 26:
            if (!efficiency) site.efficiency = c.values[0];
            efficiency = true;
            break;
        case 19:
            // One negative capacity, or a negative sum, marks the battery as unlimited (-1).
            if (!negative) {
                // With capacities 100, -1 and 50 the sum stops at 100, the 50 is not added, and
                // the end result is -1. Output is still summed over all three.
                if (c.values[0] < 0) negative = true;
                else if ((site.battery.capacity += c.values[0]) < 0) negative = true;
            }
            site.battery.output += c.power;
            // The node comes from the first battery component that has one; those without a node
            // leave the choice open.
            if (!site.battery_node) site.battery_node = node_of(c);
            break;
        case 15:
            if (!site.repair) site.repair = Repair{{c.values[0], c.values[1], c.power}, node_of(c)};
            break;
        default: break;
        }
    }
    if (negative) site.battery.capacity = -1;
}

}  // namespace

// A negative group stands for no group and gives an empty list.
std::vector<std::array<std::uint32_t, 3>> collect_place_points(const formats::Controller& controller, std::int32_t group) {
    std::vector<std::array<std::uint32_t, 3>> out;
    if (group < 0) return out;
    for (const auto& [x, y, height] : collect_component_words(formats::group_references(controller, group)))
        out.push_back({static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(height)});
    return out;
}

// The whole word must match, not single bits. An unknown word gives an empty name, and new_site
// then skips the profile lookup.
std::string_view profile_member(std::uint32_t type_word) {
    switch (type_word) {
    case 0x80000002: return "prof_generator.var";
    case kMine: return "prof_mine.var";
    case kStorage: return "prof_storage.var";
    case 0x80000010: return "prof_plant.var";
    case 0x80000040: return "prof_angar.var";
    case 0x80000080: return "prof_mast.var";
    case 0x80000100: return "prof_teleport.var";
    case 0x80000200: return "prof_mtp.var";
    case 0x80000400: return "prof_institute.var";
    case 0x80010000:
    case 0x80020000:
    case 0x80040000: return "prof_bunker.var";
    case 0x80100000:
    case 0x80200000: return "prof_tower.var";
    default: return {};
    }
}

std::string_view carrier_profile_member(std::uint32_t type_word) {
    switch (type_word) {
    case kTransporterWord: return "prof_trn.var";
    case kBuilderWord: return "prof_bld.var";
    default: return {};
    }
}

Site& new_site(Economy& economy, Assembly& assembly, std::uint64_t target, std::uint32_t type_word,
               std::string_view unit, double now_ms) {
    const auto known = std::find_if(economy.sites.begin(), economy.sites.end(),
                                    [&](const Site& s) { return s.target == target; });
    // A target already known gets its record back unchanged, whatever type word or unit is passed,
    // and no jitter is drawn for it.
    if (known != economy.sites.end()) return *known;

    Site site;
    site.target = target;
    site.type_word = type_word;
    if (const std::string_view member = profile_member(type_word); !member.empty()) {
        const auto table = profile_table(assembly_library(assembly, kProfiles), member);
        site.power_out = profile_value(table, "Transfer_Power_Out");
        site.use_power = profile_value(table, "Use_Power");
        site.use_ore = profile_value(table, "Use_Ore");
        site.off_board = profile_value(table, "Transfer_Ore_OffBoard");
        site.on_board = profile_value(table, "Transfer_Ore_OnBoard");
    }
    // Starts at full charge with zero sums, and must come before take_components, which adds to
    // them.
    site.battery = Battery{0, 0, 1.0f};
    if (const auto controller = site_controller(assembly, unit)) take_components(site, *controller);

    OreStock& stock = economy.ore[target];
    if (type_word == kMine) stock.maximum = 500.0f;
    else if (type_word == kStorage) stock.maximum = 4000.0f;

    // The jitter spreads the first power ticks of sites created together: r = 0 gives 218.75 ms
    // from now, 0.5 gives 250 and 1 gives 281.25. The takt below has no such delay and is due at
    // once.
    const double r = draw_jitter(economy.jitter);
    site.next_power_ms = now_ms + 250.0 + (r - 0.5) * 62.5;
    site.last_power_ms = now_ms;
    site.next_takt_ms = now_ms;
    site.last_takt_ms = now_ms;
    economy.sites.push_back(std::move(site));
    return economy.sites.back();
}

// Rates are read once per type word and then served from the economy. Zeros from a failed read are
// stored as well, but a word without a profile returns before anything is stored.
CarrierRates transfer_rates(Economy& economy, const std::filesystem::path& folder, std::int32_t type_word) {
    const auto word = static_cast<std::uint32_t>(type_word);
    if (const auto it = economy.unit_rates.find(word); it != economy.unit_rates.end()) return it->second;
    const std::string_view member = carrier_profile_member(word);
    if (member.empty()) return {};
    // Declared outside the branch because profile_table reads through a pointer to it.
    std::optional<formats::VtarArchive> archive;
    if (const auto path = formats::resolve_game_path(folder, kProfiles))
        if (auto opened = formats::open_vtar_archive(*path)) archive = std::move(*opened);
    const auto table = profile_table(archive ? &*archive : nullptr, member);
    const CarrierRates rates{profile_value(table, "Transfer_Ore_OnBoard"), profile_value(table, "Transfer_Ore_OffBoard")};
    economy.unit_rates.emplace(word, rates);
    return rates;
}

std::optional<Places> new_places(const formats::HallWay& hallway, std::uint64_t target, std::uint64_t root_part) {
    Places out;
    out.part = root_part;
    for (std::size_t i = 0; i < hallway.vertices.size(); ++i) {
        const formats::Vertex& v = hallway.vertices[i];
        // The stored index i counts hallway vertices, not places, so it still finds the vertex
        // after unflagged ones are left out.
        if (v.flags & kPlaceFlags) out.places.push_back({i, v, {}, 0.0, false});
    }
    if (out.places.empty()) return std::nullopt;
    if (const formats::Vertex* landing = formats::find_hallway_vertex(hallway, kLandingFlag)) out.landing = *landing;
    retarget_places(out, target);
    return out;
}

// The two fields change together: rand depends on the target alone, so target 7 sets it to 8 and
// target 0 to 1.
void retarget_places(Places& places, std::uint64_t target) {
    places.target = target;
    places.rand = static_cast<std::uint32_t>(target + 1);
}

std::optional<formats::HallWay> part_hallway(Assembly& assembly, const PartRow& row) {
    const formats::VtarArchive* library = assembly_library(assembly, row.mesh.library);
    if (!library) return std::nullopt;
    const auto bytes = formats::vtar_member_by_name(*library, row.mesh.member);
    if (!bytes) return std::nullopt;
    auto hallway = formats::read_hallway(*bytes, row.mesh.member);
    if (!hallway) return std::nullopt;
    return std::move(*hallway);
}

std::optional<Places> building_places(Assembly& assembly, const formats::MissionData& mission, std::size_t object,
                                      std::uint64_t target) {
    if (object >= mission.objects.size() || mission.objects[object].kind != kBuildingKind) return std::nullopt;
    const std::vector<PartRow> rows = assemble_parts(assembly, kBuildingKind, mission.objects[object].type_name);
    // The root is the row without a parent; its position among the rows becomes the part index of
    // the places.
    const auto root = std::find_if(rows.begin(), rows.end(), [](const PartRow& r) { return r.parent == -1; });
    if (root == rows.end()) return std::nullopt;

    const auto hallway = part_hallway(assembly, *root);
    if (!hallway) return std::nullopt;
    auto places = new_places(*hallway, target, static_cast<std::uint64_t>(root - rows.begin()));
    if (!places) return std::nullopt;

    // This is the root's own controller, without the fittings that site_controller lays in. If it
    // can't be read, the places already found are dropped too.
    const auto controller = read_object_controller(assembly, root->name);
    if (!controller) return std::nullopt;
    // Each component of type 25 adds one entry with two point lists, one per group; a negative
    // group leaves its list empty.
    for (const formats::Component& c : controller->components)
        if (c.type_id == 25)
            places->parts.push_back({c.node, collect_place_points(*controller, c.started), collect_place_points(*controller, c.stopped),
                                     false, false, 0.0});
    return places;
}

}  // namespace halvore::world
