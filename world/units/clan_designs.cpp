/*
 * Turns unit definition files into three things: research goals, the designs a computer clan can
 * pick from, and projects for factories. rate_unit is the step shared by ai_clan_designs and
 * prebuilt_design, while load_ai_units parses the same folder as ai_clan_designs but rates
 * nothing. ai_clan_designs sets each design's researched flag from the tree, mark_listed_done
 * replaces those flags from a list of paths, and pick_ai_design passes over designs whose flag is
 * clear, so the flags have to be settled before a pick. load_prebuilt_designs changes the play's
 * factories in place.
 */
#include "world/units/clan_designs.hpp"

#include <algorithm>

#include "formats/gamefolder.hpp"
#include "formats/unitdef.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "world/keys/settings.hpp"
#include "world/mission/mission_files.hpp"
#include "world/mission/script_host.hpp"
#include "world/step/orderings.hpp"
#include "world/play/play.hpp"
#include "world/units/ratings.hpp"
#include "world/bases/research.hpp"
#include "world/shell/stats.hpp"

namespace halvore::world {

namespace {

constexpr std::string_view kAiFolder = "units\\units\\ai\\";
constexpr std::string_view kPrebuiltFolder = "units\\units\\prebld\\";
// An item needs all three bits in its category before ai_clan_designs counts its part as
// researched.
constexpr std::uint8_t kAllBits = sim::kItemAvailable | sim::kItemResearched | sim::kItemEnabled;

struct RatedUnit {
    Project project;
    std::vector<std::string> parts;
    std::optional<DesignStats> stats;
};

// Gives nothing when the definition cannot be read or its parts form no tree. Missing stats are
// not a failure: the unit comes back with its cost and name, but without stat lines.
std::optional<RatedUnit> rate_unit(DesignRater& rater, Assembly& assembly, std::string_view path,
                                   const formats::StringTable& strings) {
    const auto definition = read_unit_definition(assembly, path);
    if (!definition) return std::nullopt;
    const auto root = build_part_tree(*definition);
    if (!root) return std::nullopt;
    RatedUnit out;
    Project& p = out.project;
    p.path = std::string(path);
    const DesignCost cost = design_cost(rater, *root);
    p.ore = cost.ore;
    p.power = cost.power;
    out.stats = compute_design_stats(rater, assembly, *root);
    if (out.stats) {
        const auto lines = format_design_stats(design_stats_values(*out.stats), rater.offence_min, rater.offence_max,
                                               rater.defence_min, rater.defence_max);
        p.lines = std::vector<std::string>(lines.begin(), lines.end());
    }
    p.name = design_display_name(rater, assembly, *root, 0, strings);
    p.type_word = design_type_mask(rater, *root);
    p.chassis_size = size_class_of(root->name);
    p.sphere = definition_sphere(assembly, path);
    out.parts = collect_record_names(definition->components);
    return out;
}

// For kinds 5 and 6 the added 0.8 keeps hit points in play when guns is 0: guns 0 with 1000 hit
// points gives 0.008, guns 0.2 with the same gives 0.01. Kinds without a case give 0 for every
// design, so the order of the catalogue stands.
float pick_key(const Design& d, std::uint32_t kind) {
    switch (kind) {
        case 1: return d.guns;
        case 2: return d.hit_points;
        case 4: return d.speed;
        case 5:
        case 6: return (d.guns + 0.8f) * d.hit_points * 0.00001f;
        default: return 0.0f;
    }
}

}  // namespace

// A missing folder is an error rather than an empty list, and both loaders that call this pass the
// error on.
platform::Result<std::vector<std::string>> list_ai_unit_files(const std::filesystem::path& game_folder) {
    const auto folder = formats::resolve_game_path(game_folder, kAiFolder);
    if (!folder) return platform::fail("no UNITS\\UNITS\\AI");
    HV_TRY_ASSIGN(const auto entries, platform::list_folder(*folder));
    return dat_file_names_in_order(collect_ai_unit_files(entries));
}

platform::Result<std::vector<sim::ResearchGoal>> load_ai_units(const std::filesystem::path& game_folder,
                                                               const formats::ResearchTable& tables,
                                                               formats::SkippedFiles* skipped) {
    HV_TRY_ASSIGN(const auto names, list_ai_unit_files(game_folder));
    // `skipped` may be null; a bad file is then passed over without a record, and loading goes on
    // either way.
    const auto skip = [&](const std::string& path, std::string why) {
        if (skipped) skipped->add(path, std::move(why));
    };
    std::vector<sim::ResearchGoal> units;
    for (const std::string& name : names) {
        const std::string path = std::string(kAiFolder) + name;
        const auto file = formats::resolve_game_path(game_folder, path);
        if (!file) {
            skip(path, "not in the game folder");
            continue;
        }
        const auto bytes = platform::read_file(*file, kMaxAiUnitFileBytes);
        if (!bytes) {
            skip(path, bytes.error().one_line());
            continue;
        }
        const auto definition = formats::parse_unit_definition(formats::Bytes(*bytes), path);
        if (!definition) {
            skip(path, definition.error().to_string());
            continue;
        }
        sim::ResearchGoal unit{path, {}, false};
        // Requirements run in component order. A part with no item in the tables still takes its
        // place as an empty entry, so the list is as long as the component list.
        for (const auto& c : definition->components) {
            const formats::Item* item = formats::item_for_part(tables, c.object);
            // The item lies inside tables.items, so the pointer difference is its index there: the
            // fourth item gives 3.
            if (item) unit.requirements.emplace_back(static_cast<std::uint64_t>(item - tables.items.data()));
            else unit.requirements.emplace_back(std::nullopt);
        }
        units.push_back(std::move(unit));
    }
    return units;
}

std::optional<Project> prebuilt_design(DesignRater& rater, Assembly& assembly, std::string_view path,
                                       const formats::StringTable& strings) {
    auto rated = rate_unit(rater, assembly, path, strings);
    if (!rated) return std::nullopt;
    return std::move(rated->project);
}

platform::Result<std::vector<Design>> ai_clan_designs(const std::filesystem::path& game_folder, Assembly& assembly,
                                                      const ResearchTree& tree, std::uint8_t size) {
    // Without the game's string table the designs are still rated, with an empty table for their
    // names. load_prebuilt_designs treats the same failure as an error.
    const auto dll = read_game_dll(game_folder);
    const formats::StringTable strings = dll ? *dll : formats::StringTable{};
    DesignRater rater = read_design_ratings(game_folder, tree, size);
    HV_TRY_ASSIGN(const auto names, list_ai_unit_files(game_folder));
    std::vector<Design> designs;
    for (const std::string& name : names) {
        auto rated = rate_unit(rater, assembly, std::string(kAiFolder) + name, strings);
        if (!rated) continue;
        Design d;
        d.size_class = rated->project.chassis_size;
        d.project = std::move(rated->project);
        d.parts = std::move(rated->parts);
        // A design without stats stays in the list; its hit points, guns and speed keep the values
        // a new Design starts with.
        if (rated->stats) {
            d.hit_points = rated->stats->hit_points;
            d.guns = rated->stats->guns;
            d.speed = rated->stats->speed;
        }
        designs.push_back(std::move(d));
    }
    for (Design& d : designs) {
        if (d.researched) continue;
        // One part that has no item in the tree, or whose item lacks one of the bits, is enough to
        // make the design unresearched. An empty parts list passes, since all_of holds for an
        // empty range.
        d.researched = std::all_of(d.parts.begin(), d.parts.end(), [&](const std::string& part) {
            const formats::Item* item = find_tree_item(tree, part);
            return item && (item->category & kAllBits) == kAllBits;
        });
    }
    return designs;
}

// Every flag is overwritten, those set from the tree included, so an empty `done` leaves no design
// to pick.
void mark_listed_done(std::vector<Design>& designs, const std::vector<std::string>& done) {
    for (Design& d : designs)
        d.researched = std::any_of(done.begin(), done.end(),
                                   [&](const std::string& path) { return platform::ascii_iequals(path, d.project.path); });
}

std::optional<Design> pick_ai_design(const std::vector<Design>& designs, std::uint32_t type_word, std::uint32_t kind,
                                     std::uint32_t index) {
    // A type word with its top bit set, such as 0x80000000, is negative as a signed number and
    // matches no design.
    if (static_cast<std::int32_t>(type_word) < 0) return std::nullopt;
    std::vector<const Design*> candidates;
    for (const Design& d : designs)
        if (d.project.type_word == type_word && d.researched) candidates.push_back(&d);
    // The front() and back() calls further down need at least one candidate.
    if (candidates.empty()) return std::nullopt;
    // Selection sort, largest key first; only a strictly larger key moves ahead, so ties keep
    // catalogue order at each pick (NaN keys never move ahead).
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::size_t best = i;
        for (std::size_t j = i + 1; j < candidates.size(); ++j)
            if (pick_key(*candidates[j], kind) > pick_key(*candidates[best], kind)) best = j;
        // The displaced design goes to the winner's old place, so A=1, B=1, C=2 end as C, B, A. A
        // stable sort would give C, A, B and change which design an index reaches.
        std::swap(candidates[i], candidates[best]);
    }
    // Kind 6 ignores `index`. The list is sorted by now, so the first design of size class 2 or
    // less has the best key of the small ones; with none that small, the lowest key of all is
    // taken.
    if (kind == 6) {
        const auto small = std::find_if(candidates.begin(), candidates.end(), [](const Design* d) { return d->size_class <= 2; });
        return small != candidates.end() ? **small : *candidates.back();
    }
    // With three candidates, index 2 gives the third and index 3 falls back to the first.
    return index < candidates.size() ? *candidates[index] : *candidates.front();
}

namespace {

// "the player's clan has no research tree", over the research file's own error when it was there
// and did not read.
platform::Error no_research_tree(const Play& play, const std::filesystem::path& game_folder,
                                 const formats::MissionData& mission) {
    constexpr std::string_view kNoTree = "the player's clan has no research tree";
    // The file is read here just for its error. If it reads well, or the player's clan has no slot
    // in the mission, the plain message is returned.
    if (const auto slot = clan_slot(mission.clans.size(), play.player_clan))
        if (auto read = read_clan_research_tree(game_folder, mission.clans[*slot]); !read)
            return std::move(read).error().context(std::string(kNoTree));
    return platform::Error(std::string(kNoTree));
}

}  // namespace

platform::Status load_prebuilt_designs(Play& play, const std::filesystem::path& game_folder,
                                       const std::filesystem::path& mission_folder, const formats::MissionData& mission) {
    const auto cfg_path = formats::resolve_game_path(mission_folder, "mission.cfg");
    if (!cfg_path) return {};
    HV_TRY_ASSIGN(const formats::CfgText cfg, read_cfg_file(*cfg_path));
    const formats::CfgObject* prebuild = formats::find_cfg_object(cfg, "prebuild");
    // These tests come before the tree and the strings are asked for, so a mission with nothing
    // prebuilt does not fail for lack of either. The last one also guards the front() call below.
    if (!prebuild || prebuild->lines.empty() || play.factories.empty()) return {};
    const auto tree = clan_research_tree(play.research, play.player_clan);
    if (!tree) return std::unexpected(no_research_tree(play, game_folder, mission));
    HV_TRY_ASSIGN(const formats::StringTable strings, read_game_dll(game_folder));
    // One rater, made for the first factory's size, serves all the factories.
    DesignRater rater = read_design_ratings(game_folder, *tree, play.factories.front().size);
    for (const auto& [key, name] : prebuild->lines) {
        const auto project = prebuilt_design(rater, play.assembly, std::string(kPrebuiltFolder) + name, strings);
        if (!project) continue;
        for (Factory& f : play.factories) {
            // Inserting at the front reverses the order of the lines: A, B and C laid over X, Y, Z
            // end as C, B, A, X, Y once the list is cut to five.
            f.projects.insert(f.projects.begin(), *project);
            if (f.projects.size() > kMaxFactoryProjects) f.projects.resize(kMaxFactoryProjects);
            // A factory that already has a selection keeps its index.
            if (!f.selected) f.selected = 0;
        }
    }
    return {};
}

}  // namespace halvore::world
