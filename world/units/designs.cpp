/*
 * Turns a clan's research tables and the game's object resources into the figures a robot design
 * is rated by. collect_design_parts flattens a design tree into a list with parents before
 * children, and design_machine merges such a list into one set of components and node figures. It
 * and gun_figures get their parts through part_entry, which looks first in the rater's own cache
 * and then in the one kept by the Assembly. Results stay cached under lower-cased names, so a
 * later change to the resources does not show in them. A missing resource gives null, nullopt or
 * empty figures instead of an error.
 */
#include "world/units/designs.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include <glm/geometric.hpp>

#include "formats/mesh.hpp"
#include "formats/ndp.hpp"
#include "formats/reader.hpp"
#include "platform/text.hpp"
#include "world/step/orderings.hpp"

namespace halvore::world {
namespace {

constexpr std::uint8_t kResearched = 0x02;
constexpr std::uint8_t kBuildable = 0x04;

bool kind_is(const formats::ObjectEntry& object, std::string_view code) { return object.type_text == code; }

// Null both for an absent resource and for a table that cannot be had, so callers need a single
// test.
std::shared_ptr<const std::vector<formats::NodeRecord>> read_node_table(
    Assembly& assembly, const std::optional<formats::ResourceRef>& resource) {
    return resource ? resource_node_table(assembly, *resource) : nullptr;
}

// The mesh node's rest keyframe, when its default index names one.
const formats::KeyPose* rest_key(const formats::Mesh& mesh, std::size_t node) {
    // The node index is not checked here: callers keep it below nodes.size(). The result points
    // into the mesh and lasts no longer than it.
    const std::uint16_t k = mesh.nodes[node].default_pose;
    if (k == formats::kNoIndex || k >= mesh.key_poses.size()) return nullptr;
    return &mesh.key_poses[k];
}

// Null when the part has no object or no "msh" resource, so a mesh in hand also proves that
// entry.object is set.
MeshHandle part_mesh(Assembly& assembly, const PartEntry& entry) {
    if (!entry.object) return nullptr;
    const auto resource = part_resource(assembly, *entry.object, "msh");
    return resource ? assembly_mesh(assembly, *resource) : nullptr;
}

// Keeps the order of the design, so that entry i of the parents worked out from the definition
// belongs to component i of the design.
formats::UnitDefinition as_definition(const std::vector<DesignComponent>& design) {
    formats::UnitDefinition definition;
    definition.components.reserve(design.size());
    for (const DesignComponent& c : design)
        definition.components.push_back({c.library, c.object, c.count, c.slot, c.title,
                                         static_cast<std::uint32_t>(c.kind), static_cast<std::int32_t>(c.children)});
    return definition;
}

// The blast reach of a round: the largest radius of a record's explosion plus its node's distance
// from node 0.
float round_reach(Assembly& assembly, const PartEntry& entry, const std::vector<float>& radius) {
    // Without a usable mesh or a rest key on node 0 no distance can be measured, and the first
    // record's own radius is the answer.
    float reach = radius.empty() ? 0.0f : radius[0];
    const MeshHandle mesh = part_mesh(assembly, entry);
    if (!mesh || mesh->mesh.nodes.empty()) return reach;
    const formats::Mesh& m = mesh->mesh;
    const auto place = [&](std::size_t n) -> std::optional<glm::dvec3> {
        const formats::KeyPose* key = rest_key(m, n);
        if (!key) return std::nullopt;
        // The rest translation is carried through the node's own pose, which puts the nodes in one
        // frame where their distances can be compared.
        return formats::apply_pose(mesh->node_poses[n], glm::dvec3(key->translation));
    };
    const auto origin = place(0);
    if (!origin) return reach;
    for (std::size_t j = 1; j < radius.size() && j < m.nodes.size(); ++j) {
        const auto at = place(j);
        if (!at) continue;
        // With radii 4 and 6 and node 1 lying 3 from node 0, the candidate is 6 + 3 = 9 and
        // replaces 4. A record without an explosion has radius 0 and still counts by its distance.
        const float candidate = radius[j] + static_cast<float>(glm::distance(*at, *origin));
        // Written as a negated comparison so that a NaN reach gives way to the first real
        // candidate, while a NaN candidate is dropped.
        if (!std::isnan(candidate) && !(candidate <= reach)) reach = candidate;
    }
    return reach;
}

}  // namespace

// ---- Research tree view

std::unordered_map<std::string, std::uint64_t> research_item_states(std::span<const std::string> names,
                                                                    std::span<const std::uint64_t> values) {
    std::unordered_map<std::string, std::uint64_t> out;
    const std::size_t pairs = std::min(names.size(), values.size());
    for (std::size_t k = 0; k < pairs; ++k) out[platform::ascii_lower(names[k])] = values[k];
    return out;
}

ResearchTree collect_tree_items(formats::ResearchTable entry, bool full) {
    ResearchTree tree;
    tree.items = std::move(entry.items);
    tree.part_ids = std::move(entry.part_ids);
    tree.part_items = std::move(entry.part_items);
    // Built from the tree's own vectors, because those of entry have been moved from by now.
    tree.index = research_item_states(tree.part_ids, tree.part_items);
    for (const std::string& id : tree.part_ids) tree.spelled[platform::ascii_lower(id)] = id;
    tree.full = full;
    return tree;
}

const formats::Item* find_tree_item(const ResearchTree& tree, std::string_view part) {
    const auto it = tree.index.find(platform::ascii_lower(part));
    // The item numbers come from the table as they are, so one past the end of items counts as not
    // found. The pointer returned is into tree.items and lasts until that vector changes.
    if (it == tree.index.end() || it->second >= tree.items.size()) return nullptr;
    return &tree.items[it->second];
}

// Gives back the spelling of the research table whatever the case asked for; a part the tree does
// not list keeps the name it came with.
std::string item_name_for_part(const ResearchTree& tree, std::string_view part) {
    const auto it = tree.spelled.find(platform::ascii_lower(part));
    return it == tree.spelled.end() ? std::string(part) : it->second;
}

bool item_available(const ResearchTree& tree, const formats::Item& item) {
    // Both bits must be set: 0x02 alone masks to 0x02 and fails, while 0x07 masks to 0x06 and
    // passes. A full tree skips the test.
    return tree.full || (item.category & (kResearched | kBuildable)) == (kResearched | kBuildable);
}

// The name returned is lower-cased: "Gun1" gives "gun1_df", and only when the tree lists that part
// and the clan may build it.
std::optional<std::string> df_variant(const ResearchTree& tree, std::string_view part) {
    std::string name = platform::ascii_lower(part) + "_df";
    const formats::Item* item = find_tree_item(tree, name);
    if (!item || !item_available(tree, *item)) return std::nullopt;
    return name;
}

// ---- Part entries

std::optional<formats::ResourceRef> part_resource(Assembly& assembly, const formats::ObjectEntry& object,
                                                  std::string_view extension) {
    // Objects of this kind are resolved through the whole object table, so they need
    // assembly.objects; the others carry their resources in their own entry.
    if (kind_is(object, "FORT")) {
        if (!assembly.objects) return std::nullopt;
        return formats::find_object_resource(*assembly.objects, &object, extension);
    }
    const formats::ResourceRef* found = formats::object_resource_with_extension(object, extension);
    if (!found) return std::nullopt;
    return *found;
}

std::optional<std::vector<std::uint8_t>> read_part_resource(Assembly& assembly, const formats::ResourceRef& resource) {
    return read_resource_bytes(assembly, resource);
}

const PartEntry& part_entry(DesignRater& rater, Assembly& assembly, std::string_view name) {
    std::string key = platform::ascii_lower(name);
    if (const auto it = rater.parts.find(key); it != rater.parts.end()) return *it->second;
    // An entry depends on the game's resources alone, so every rater of the assembly shares it.
    auto& shared = assembly.part_entries[key];
    // A name with no object still gets an entry, an empty one, so the failed search is not
    // repeated. Callers must therefore test object and controller before use.
    if (!shared) {
        PartEntry entry;
        const formats::ObjectEntry* object = assembly.objects ? formats::find_object(*assembly.objects, name) : nullptr;
        if (object) {
            entry.object = *object;
            if (const auto ctl = part_resource(assembly, *object, "ctl"))
                if (const auto bytes = read_part_resource(assembly, *ctl))
                    if (auto controller = formats::read_controller(*bytes, ctl->member))
                        entry.controller = std::move(*controller);
            if (const auto msh = part_resource(assembly, *object, "msh"))
                if (const auto bytes = read_part_resource(assembly, *msh))
                    if (auto labels = formats::read_mesh_labels(*bytes, msh->member)) entry.labels = std::move(*labels);
        }
        shared = std::make_shared<const PartEntry>(std::move(entry));
    }
    // The rater holds a share of the entry, which lives outside the map's own storage. The
    // reference returned thus survives later insertions, as design_machine needs when it holds one
    // across further lookups.
    return *rater.parts.emplace(std::move(key), shared).first->second;
}

std::vector<NodeFigure> part_node_figures(DesignRater& rater, Assembly& assembly, std::string_view name, bool root) {
    std::vector<NodeFigure> figures;
    const PartEntry& entry = part_entry(rater, assembly, name);
    const MeshHandle mesh = part_mesh(assembly, entry);
    if (!mesh) return figures;
    // Dereferencing the object relies on the mesh test above, since part_mesh gives null without
    // one.
    const auto records = read_node_table(assembly, part_resource(assembly, *entry.object, "ndp"));
    if (!records) return figures;
    return node_data_rows(*records, mesh->mesh, root);
}

std::vector<NodeFigure> node_data_rows(std::span<const formats::NodeRecord> records, const formats::Mesh& mesh,
                                       bool root) {
    std::vector<NodeFigure> figures;
    const std::size_t n = std::min(mesh.nodes.size(), records.size());
    figures.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const formats::NodeRecord& record = records[k];
        NodeFigure figure;
        figure.flags = record.first_word;
        figure.life = record.node_value;
        // The word holds the bits of a float, so it is reinterpreted, not converted: 0x3F800000
        // reads as 1.0, where a conversion would give about a billion.
        figure.density = std::bit_cast<float>(record.third_word);
        // In a rest key the fields time and figure are read as the node's area and volume.
        if (const formats::KeyPose* key = rest_key(mesh, k)) {
            figure.area = key->time;
            figure.volume = key->figure;
        }
        figure.root = root;
        figures.push_back(figure);
    }
    return figures;
}

// ---- The design machine

std::optional<DesignMachine> design_machine(DesignRater& rater, Assembly& assembly,
                                            const std::vector<DesignComponent>& design) {
    // Child counts that do not form a proper tree end the work here, before any parent index is
    // used.
    const auto parents = checked_parents(as_definition(design));
    if (!parents) return std::nullopt;
    DesignMachine machine;
    std::vector<std::optional<std::size_t>> base(design.size());
    bool started = false;
    for (std::size_t i = 0; i < design.size(); ++i) {
        const PartEntry& entry = part_entry(rater, assembly, platform::ascii_lower(design[i].object));
        // A part without an object or controller adds nothing and leaves its base unset, so parts
        // fitted into it are dropped too.
        if (!entry.object || !entry.controller) continue;
        if (i == 0) {
            machine.payload = entry.controller->payload;
            machine.top_speed = entry.controller->triples[2][1];
            started = true;
        }
        // Reached unstarted only when the root was skipped above; without a root there is no
        // machine.
        if (!started) break;
        const formats::Controller& controller = *entry.controller;
        if (i == 0 || kind_is(*entry.object, "EXTO")) {
            // Where this part's components begin in the merged list; a part fitted into one of its
            // slots is found from here. Owners are pushed in step with components, so both lists
            // share their indices.
            base[i] = machine.components.size();
            for (const formats::Component& c : controller.components) {
                machine.owners.push_back({i, static_cast<std::uint32_t>(c.node)});
                machine.components.push_back(c);
            }
            auto figures = part_node_figures(rater, assembly, design[i].object, i == 0);
            // An attached part's first node is left out and only the root keeps its own: a root of
            // 5 nodes and a turret of 3 give 5 + 2 = 7 figures. The empty test keeps begin() + 1
            // from passing the end.
            const std::size_t skip = i == 0 || figures.empty() ? 0 : 1;
            machine.figures.insert(machine.figures.end(), figures.begin() + static_cast<std::ptrdiff_t>(skip),
                                   figures.end());
        } else if (kind_is(*entry.object, "INTO") && !controller.components.empty()) {
            const std::int32_t p = (*parents)[i];
            // The parent comes earlier in the list, so its base is already known if it has one. A
            // root has no parent, and a parent that is itself an "INTO" part has no base.
            if (p < 0 || !base[static_cast<std::size_t>(p)]) continue;
            // The slot counts from the parent's first component: base 6 and slot 2 replace
            // component 8. The owner at that index stays the parent, and the list does not grow.
            // The sum is made in 64 bits and tested for a negative slot.
            const std::int64_t at = static_cast<std::int64_t>(*base[static_cast<std::size_t>(p)]) + design[i].slot;
            if (at >= 0 && at < static_cast<std::int64_t>(machine.components.size()))
                machine.components[static_cast<std::size_t>(at)] = controller.components.front();
        }
    }
    if (!started) return std::nullopt;
    return machine;
}

// ---- Gun figures

GunFigures gun_figures(DesignRater& rater, Assembly& assembly, std::string_view round) {
    std::string key = platform::ascii_lower(round);
    if (const auto it = rater.guns.find(key); it != rater.guns.end()) return it->second;
    GunFigures figures;
    const PartEntry& entry = part_entry(rater, assembly, round);
    std::shared_ptr<const std::vector<formats::NodeRecord>> records;
    // The controller is required as well, because the range is read from it below.
    if (entry.object && entry.controller) {
        const formats::ResourceRef* ndp = formats::object_resource_with_extension(*entry.object, "ndp");
        if (ndp) records = read_node_table(assembly, *ndp);
    }
    if (records) {
        figures.found = true;
        // Damage adds the node values of the round to the damage of each explosion its records
        // name: nodes of 10 and 5 with one explosion of 20 make 35.
        for (const formats::NodeRecord& record : *records) figures.damage += record.node_value;
        std::vector<float> radius(records->size(), 0.0f);
        for (std::size_t j = 0; j < records->size(); ++j) {
            const formats::NodeRecord& record = (*records)[j];
            if (record.library.empty() || record.member.empty()) continue;
            if (const auto explosion = read_explosion_resource(assembly, {record.library, record.member})) {
                figures.damage += explosion->damage;
                radius[j] = explosion->radius;
            }
        }
        figures.reach = round_reach(assembly, entry, radius);
        figures.range = entry.controller->bounds[0];
    }
    // A round without records is cached too, with found false and zero figures.
    return rater.guns.emplace(std::move(key), figures).first->second;
}

// ---- Flattening and names

void collect_design_parts(const DesignRater& rater, const DesignNode& root, std::vector<DesignComponent>& out) {
    // Preorder with an explicit stack: a tree made in memory has no depth limit of its own.
    std::vector<const DesignNode*> stack{&root};
    // Appends to out without clearing it. The stack holds pointers into the tree, which must not
    // change during the walk.
    while (!stack.empty()) {
        const DesignNode& node = *stack.back();
        stack.pop_back();
        DesignComponent c;
        c.library = "objects.rlb";
        // The object gets the research table's spelling, while the title falls back to the node's
        // name when the tree has no item for it.
        c.object = item_name_for_part(rater.tree, node.name);
        const formats::Item* item = find_tree_item(rater.tree, node.name);
        c.title = item ? item->name + " (" + item->code + ")" : node.name;
        c.count = 1;
        c.slot = node.slot;
        c.kind = node.kind;
        // Together with the preorder, this count is what lets the flat list be read back as a
        // tree.
        c.children = static_cast<std::uint32_t>(node.children.size());
        out.push_back(std::move(c));
        std::vector<const DesignNode*> order;
        order.reserve(node.children.size());
        for (const DesignNode& child : node.children) order.push_back(&child);
        // Siblings are written by kind and slot, not in the order they were added; the stable sort
        // leaves equal ones as stored.
        std::stable_sort(order.begin(), order.end(), [](const DesignNode* a, const DesignNode* b) {
            return design_child_before(a->kind, a->slot, b->kind, b->slot);
        });
        // Pushed last to first, so the first child is popped next and its whole subtree is written
        // before its sibling.
        for (auto it = order.rbegin(); it != order.rend(); ++it) stack.push_back(*it);
    }
}

void push_name32(std::vector<std::uint8_t>& out, std::string_view text) {
    std::vector<std::uint8_t> bytes = formats::encode_latin1_saturated(text);
    // Cuts or pads to 31 bytes, and the zero added below makes the field 32 bytes and always
    // terminated: 5 bytes of text get 27 zeros, and 40 bytes lose their last 9.
    bytes.resize(31, 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.push_back(0);
}

std::string normalise_slashes(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace halvore::world
