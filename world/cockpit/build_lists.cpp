/*
 * Works out which building kinds can be ordered and which caption a building shows. For the
 * orders, the scheme list and a design are read from the game folder, and the design's parts are
 * looked up in the research tree. For the captions, a level is taken from a definition already in
 * memory, combined with the type word into a text id and looked up in the caller's table. A failed
 * read or lookup gives false, level 0 or an empty text.
 */
#include "world/cockpit/build_lists.hpp"

#include "formats/control_names.hpp"
#include "formats/gamefolder.hpp"
#include "formats/lines.hpp"
#include "formats/reader.hpp"
#include "formats/unitdef.hpp"
#include "world/play/play.hpp"

namespace halvore::world {
namespace {

// The position here is the position in the result of read_build_lists, so reordering the kinds
// changes what each flag means to its readers.
constexpr std::array<std::uint32_t, 7> kBuildKinds{0x80000004u, 0x80000008u, 0x80000010u, 0x80000040u,
                                                   0x80000400u, 0x80100000u, 0x80200000u};

std::optional<std::vector<std::uint8_t>> game_file(const std::filesystem::path& game, std::string_view path) {
    const auto resolved = formats::resolve_game_path(game, path);
    if (!resolved) return std::nullopt;
    auto bytes = formats::read_whole_file(*resolved, formats::kMaxSmallFileBytes);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// `read` of the definition the assembly holds or has read, in place where it was read; `fallback`
// when it has neither.
template <class Read, class T>
T with_loaded_definition(const Assembly& assembly, std::string_view path, T fallback, const Read& read) {
    // Two stores share this key. Raw bytes in unit_definitions win and are parsed on each call; if
    // they do not parse, the fallback is returned without trying definition_files.
    const std::string key = unit_definition_key(path);
    if (const auto it = assembly.unit_definitions.find(key); it != assembly.unit_definitions.end()) {
        const auto parsed = formats::parse_unit_definition(formats::Bytes(it->second), key);
        return parsed ? read(*parsed) : fallback;
    }
    const auto it = assembly.definition_files.find(key);
    if (it == assembly.definition_files.end() || !it->second || !it->second->plan.definition) return fallback;
    return read(*it->second->plan.definition);
}

}  // namespace

bool check_unit_definition(const std::filesystem::path& game, const std::optional<ResearchTree>& tree,
                           std::string_view path) {
    if (!tree) return false;
    const auto bytes = game_file(game, path);
    if (!bytes) return false;
    const auto definition = formats::parse_unit_definition(formats::Bytes(*bytes), path);
    if (!definition) return false;
    for (const formats::UnitComponent& c : definition->components) {
        const formats::Item* item = find_tree_item(*tree, c.object);
        if (!item) return false;
        // Both bits of 6 must be set unless the tree is full: a category of 6 or 7 passes, 2 or 4
        // does not.
        if (!tree->full && (item->category & 6u) != 6u) return false;
    }
    return true;
}

std::array<bool, 7> read_build_lists(const std::filesystem::path& game, const std::optional<ResearchTree>& tree) {
    std::array<bool, 7> flags{};
    std::vector<formats::BuildScheme> schemes;
    if (const auto bytes = game_file(game, "BuildDat.lst"))
        if (auto read = formats::read_build_schemes(formats::Bytes(*bytes), "BuildDat.lst")) schemes = std::move(*read);
    for (std::size_t i = 0; i < kBuildKinds.size(); ++i)
        for (const formats::BuildScheme& scheme : schemes) {
            // The first scheme of the kind decides. The break below also ends the search when that
            // scheme has no members, and the flag then stays false.
            if (formats::building_kind_flag(scheme.name) != kBuildKinds[i]) continue;
            if (!scheme.members.empty()) flags[i] = check_unit_definition(game, tree, scheme.members.front());
            break;
        }
    return flags;
}

std::uint32_t building_caption_id(std::uint32_t type_word, std::uint8_t level) {
    // Levels inside the range are added to a base id, and others get the default. For 0x80000004,
    // level 3 gives 6029 + 3 = 6032, while level 5 gives 6205.
    const auto in = [level](std::uint8_t lo, std::uint8_t hi) { return level >= lo && level <= hi; };
    switch (type_word) {
        case 0x80000002u: return 6041;
        case 0x80000004u: return in(2, 4) ? 6029u + level : 6205u;
        case 0x80000008u: return in(2, 4) ? 6034u + level : 6205u;
        case 0x80000010u: return in(2, 4) ? 6049u + level : 6205u;
        case 0x80000040u: return 6056;
        case 0x80000200u: return in(2, 3) ? 6069u + level : 6205u;
        case 0x80000400u: return in(2, 5) ? 6044u + level : 6205u;
        case 0x80001000u: return in(2, 5) ? 6064u + level : 6205u;
        case 0x80002000u: return in(2, 5) ? 6059u + level : 6205u;
        case 0x80010000u: return 6086;
        case 0x80020000u: return 6092;
        case 0x80040000u: return 6098;
        case 0x80100000u: return 6077;
        case 0x80200000u: return 6083;
        default: return 6205;
    }
}

std::uint8_t building_level(const Play& play, std::uint64_t object) {
    const auto& paths = play.commander.paths;
    const std::string_view name = object < paths.size() ? std::string_view(paths[static_cast<std::size_t>(object)]) : "";
    return with_loaded_definition(play.assembly, name, std::uint8_t{0}, [](const formats::UnitDefinition& definition) {
        if (definition.components.empty() || definition.components.front().object.size() < 4) return std::uint8_t{0};
        // Setting bit 0x20 lowers an ASCII capital, so 'B' and 'b' both give level 4. The size
        // check above keeps index 3 in range.
        switch (definition.components.front().object[3] | 0x20) {
            case 'b': return std::uint8_t{4};
            case 'e': return std::uint8_t{5};
            case 'l': return std::uint8_t{2};
            case 'm': return std::uint8_t{3};
            default: return std::uint8_t{0};
        }
    });
}

std::string building_caption_text(const Play& play, std::uint64_t object, const std::map<std::uint32_t, std::string>& texts) {
    if (object >= play.units.size()) return {};
    const auto id = building_caption_id(play.units[static_cast<std::size_t>(object)].type_word, building_level(play, object));
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

}  // namespace halvore::world
