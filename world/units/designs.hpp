#pragma once
// What designs need of the game's data: one clan's view of the research tables (items by part
// name and whether the clan may build them), the cached entry of every part name (its object,
// controller and mesh labels), a part's node figures, a flattened design merged into one machine,
// the figures of a gun's round, and the flattened form in which a design is written.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/control.hpp"
#include "formats/objects.hpp"
#include "formats/research.hpp"
#include "sim/combat.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world {

// ---- Research tree view

struct ResearchTree {
    std::vector<formats::Item> items;  // each `category` holds the clan's state byte
    std::vector<std::string> part_ids;
    std::vector<std::uint64_t> part_items;
    std::unordered_map<std::string, std::uint64_t> index;  // lower-cased part id to item index
    std::unordered_map<std::string, std::string> spelled;  // lower-cased part id to the id as listed
    bool full = false;
};

// Names paired with values to the shorter list, keyed by the name with A to Z lower-cased; a name
// met again keeps its last value. The tree pairs its part ids with their items.
std::unordered_map<std::string, std::uint64_t> research_item_states(std::span<const std::string> names,
                                                                    std::span<const std::uint64_t> values);
ResearchTree collect_tree_items(formats::ResearchTable entry, bool full);
const formats::Item* find_tree_item(const ResearchTree& tree, std::string_view part);
std::string item_name_for_part(const ResearchTree& tree, std::string_view part);
std::optional<std::string> df_variant(const ResearchTree& tree, std::string_view part);
bool item_available(const ResearchTree& tree, const formats::Item& item);

// ---- Part entries and the design machine

struct PartEntry {
    std::vector<std::string> labels;
    std::optional<formats::ObjectEntry> object;
    std::optional<formats::Controller> controller;
};

struct NodeFigure {
    std::uint32_t flags = 0;
    float density = 0;
    float volume = 0;
    float area = 0;
    float life = 0;
    bool root = false;
};

struct PartOwner {
    std::uint64_t part = 0;  // position in the flattened design
    std::uint32_t node = 0;  // the component's node word
};

struct DesignMachine {
    std::vector<formats::Component> components;
    std::vector<PartOwner> owners;
    std::vector<NodeFigure> figures;
    float payload = 0;
    float top_speed = 0;
};

struct GunFigures {
    bool found = false;
    float damage = 0;
    float range = 0;
    float reach = 0;
};

struct DesignComponent {
    std::string library;
    std::string object;
    std::string title;
    std::uint32_t count = 0;
    std::int32_t slot = 0;
    std::int32_t kind = 0;
    std::uint32_t children = 0;
};

// One clan's rating context. Only the caches are filled here; the rating range and the chassis
// sizes are the ratings' own.
struct DesignRater {
    ResearchTree tree;
    std::unordered_map<std::string, std::shared_ptr<const PartEntry>> parts;  // by lower-cased part name
    std::unordered_map<std::string, GunFigures> guns;  // by lower-cased round name
    std::uint64_t chassis_sizes = 4;
    float offence_min = 0;
    float offence_max = 0;
    float defence_min = 0;
    float defence_max = 0;
};

const PartEntry& part_entry(DesignRater& rater, Assembly& assembly, std::string_view name);
std::optional<formats::ResourceRef> part_resource(Assembly& assembly, const formats::ObjectEntry& object,
                                                  std::string_view extension);
std::optional<std::vector<std::uint8_t>> read_part_resource(Assembly& assembly, const formats::ResourceRef& resource);
// The node records paired with the mesh's nodes, to the shorter list: each record's flags, life and
// density with the area and volume of its node's rest key (zeros when the node names none).
std::vector<NodeFigure> node_data_rows(std::span<const formats::NodeRecord> records, const formats::Mesh& mesh,
                                       bool root);
std::vector<NodeFigure> part_node_figures(DesignRater& rater, Assembly& assembly, std::string_view name, bool root);
std::optional<DesignMachine> design_machine(DesignRater& rater, Assembly& assembly,
                                            const std::vector<DesignComponent>& design);
GunFigures gun_figures(DesignRater& rater, Assembly& assembly, std::string_view round);
void collect_design_parts(const DesignRater& rater, const DesignNode& node, std::vector<DesignComponent>& out);
void push_name32(std::vector<std::uint8_t>& out, std::string_view text);
std::string normalise_slashes(std::string_view text);

// A robot design a factory can build.
struct Project {
    std::string path;  // the registered unit-definition name
    std::string name;
    std::uint32_t type_word = 0;
    std::uint8_t chassis_size = 0;
    float ore = 0;
    float power = 0;
    std::optional<std::vector<std::string>> lines;  // none when the design cannot be rated
    std::optional<sim::Sphere> sphere;
};

// A rated design kept in a clan's store.
struct Design {
    Project project;
    std::vector<std::string> parts;
    bool researched = false;
    std::uint8_t size_class = 0;
    float hit_points = 0;
    float guns = 0;
    float speed = 0;
};

}  // namespace halvore::world
