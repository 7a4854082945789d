/*
 * Rates a design in three separate ways: figures from its assembled machine, cost from the
 * research tree's items, and a type word from its name and turret. For the figures, the design
 * tree is flattened into parts, made into a machine, and its components and node figures are
 * summed or picked by type number. The type word in turn chooses the class letter of the chassis
 * code and the class text of the display name. Cost and type word look items up in the rater's
 * tree, so read_design_ratings has to have filled the rater first.
 */
#include "world/units/ratings.hpp"

#include <cmath>
#include <limits>

#include "formats/objects.hpp"
#include "formats/var.hpp"
#include "formats/vtar.hpp"
#include "platform/arith.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "world/keys/settings.hpp"

namespace halvore::world {
namespace {

// Both bits are needed: a category of 0x02 alone leaves the design unavailable in design_cost.
constexpr std::uint8_t kStateBits = 0x02 | 0x04;

const formats::Component* first_of(const DesignMachine& machine, std::int32_t type) {
    for (const formats::Component& c : machine.components)
        if (c.type_id == type) return &c;
    return nullptr;
}

// Where a type occurs twice the later component wins, unlike first_of; armour (type 27) is looked
// up this way.
const formats::Component* last_of(const DesignMachine& machine, std::int32_t type) {
    const formats::Component* found = nullptr;
    for (const formats::Component& c : machine.components)
        if (c.type_id == type) found = &c;
    return found;
}

float ini_number(const std::filesystem::path& folder, std::string_view key, float fallback) {
    const auto text = ini_get_value(folder, "TEMP", key);
    if (!text) return fallback;
    // Text that does not parse as a number falls back just as a missing key does.
    const auto value = platform::parse_f32(*text);
    return value ? *value : fallback;
}

// Looks at direct children only, so a match deeper in the tree is not found.
const DesignNode* first_child_of_kind(const DesignNode& node, std::int32_t kind) {
    for (const DesignNode& child : node.children)
        if (child.kind == kind) return &child;
    return nullptr;
}

// Goes by the third character of the name, and the result is not that character: 'b' gives 'L',
// while 'h' and 'l' both give 'S'.
char size_letter(std::string_view name) {
    if (name.size() < 3) return '?';
    switch (platform::ascii_lower(name[2])) {
    case 'b': return 'L';
    case 'h':
    case 'l': return 'S';
    case 'm': return 'M';
    case 't': return 'T';
    default: return '?';
    }
}

// The chassis' movement kind from the "ChassisType" of its var member, which is always read from
// behpsp.res whatever library the object names.
char movement_letter(DesignRater& rater, Assembly& assembly, std::string_view chassis) {
    const PartEntry& entry = part_entry(rater, assembly, chassis);
    if (!entry.object) return '?';
    const formats::ResourceRef* var = formats::object_resource_with_extension(*entry.object, "var");
    if (!var) return '?';
    const formats::VtarArchive* archive = assembly_library(assembly, "behpsp.res");
    if (!archive) return '?';
    const auto bytes = formats::vtar_member_by_name(*archive, var->member);
    if (!bytes) return '?';
    const auto params = formats::read_var_file(*bytes, var->member);
    if (!params) return '?';
    for (const formats::VarParam& param : *params) {
        if (!platform::ascii_iequals(param.name, "ChassisType")) continue;
        const double value = param.values[0];
        if (std::isnan(value)) return '?';
        // The value counts from 1: 2 gives p = 1 and 'S', while 0 and 7 fall outside the six
        // letters and give '?'. Widening to 64 bits first keeps the subtraction from overflowing
        // at the lowest 32-bit value.
        const std::int64_t p = std::int64_t{platform::saturate_cast<std::int32_t>(value)} - 1;
        constexpr std::string_view letters = "FSWTAU";
        return p >= 0 && p < static_cast<std::int64_t>(letters.size()) ? letters[static_cast<std::size_t>(p)] : '?';
    }
    return '?';
}

struct RobotClass {
    std::uint32_t string_id;
    char letter;
};

RobotClass robot_class(std::uint32_t type_word) {
    // Index 2 has no case of its own, so a word that is no robot class ends in the default.
    switch (robot_class_index(type_word).value_or(2)) {
    case 0: return {6200, 'T'};
    case 1: return {6201, 'B'};
    case 3: return {6202, 'W'};
    case 7: return {6203, 'C'};
    case 15: return {6204, 'H'};
    default: return {6205, '?'};
    }
}

std::uint32_t building_type(const formats::Item& item) {
    switch (item.tail[2]) {
    case 16: return 0x80000040;
    case 17:
        // Only kind 17 is split further, by tail[4].
        switch (item.tail[4]) {
        case 1: return 0x80010000;
        case 2: return 0x80020000;
        case 3: return 0x80040000;
        default: return 0;
        }
    case 18: return 0x80000400;
    case 19: return 0x80000004;
    case 20: return 0x80000010;
    case 21: return 0x80000008;
    case 24: return 0x80000200;
    case 25: return 0x80001000;
    case 26: return 0x80000002;
    case 29: return 0x80100000;
    case 30: return 0x80200000;
    default: return 0;
    }
}

// Unlike building_type, an unlisted value does not give 0 but 0x01008000, which is class index 3,
// letter 'W'.
std::uint32_t robot_type(const formats::Item& item) {
    switch (item.tail[0]) {
    case 3: return 0x01002000;
    case 4: return 0x01004000;
    case 5: return 0x01010000;
    case 6: return 0x01020000;
    default: return 0x01008000;
    }
}

}  // namespace

DesignRater read_design_ratings(const std::filesystem::path& folder, ResearchTree tree, std::uint64_t chassis_sizes) {
    DesignRater rater;
    rater.tree = std::move(tree);
    rater.chassis_sizes = chassis_sizes;
    // Only the exact text "0" fixes both ranges at 0 to 100 and skips the four keys; a missing
    // NORMALIZE reads them.
    if (ini_get_value(folder, "TEMP", "NORMALIZE") == "0") {
        rater.offence_min = 0;
        rater.offence_max = 100;
        rater.defence_min = 0;
        rater.defence_max = 100;
        return rater;
    }
    rater.offence_min = ini_number(folder, "OFFENCE_MIN", 0);
    rater.offence_max = ini_number(folder, "OFFENCE_MAX", 6550);
    rater.defence_min = ini_number(folder, "DEFENCE_MIN", 0);
    rater.defence_max = ini_number(folder, "DEFENCE_MAX", 24400);
    return rater;
}

// Armour mass goes by area and a figure's own mass by volume: with 2 per area, area 3, density 4
// and volume 5, a figure adds 6 + 20 = 26. Every component's mass is then added, the armour's
// included.
float design_machine_mass(const DesignMachine& machine) {
    const formats::Component* armour = last_of(machine, 27);
    const float per_area = armour ? armour->values[0] : 0.0f;
    float figures = 0;
    for (const NodeFigure& f : machine.figures) figures += per_area * f.area + f.density * f.volume;
    float devices = 0;
    for (const formats::Component& c : machine.components) devices += c.mass;
    return figures + devices;
}

std::optional<DesignStats> compute_design_stats(DesignRater& rater, Assembly& assembly, const DesignNode& root) {
    std::vector<DesignComponent> flat;
    collect_design_parts(rater, root, flat);
    const auto machine = design_machine(rater, assembly, flat);
    if (!machine) return std::nullopt;
    const DesignMachine& m = *machine;
    DesignStats s;

    const formats::Component* armour = last_of(m, 27);
    // No armour and a divisor of 0 are different cases below: the first leaves life undivided, the
    // second makes it unbounded.
    const std::optional<float> divisor = armour ? std::optional(armour->values[1]) : std::nullopt;
    s.mass = design_machine_mass(m);

    float root_weight = 0;
    for (const NodeFigure& f : m.figures)
        if (f.root) root_weight += f.density * f.volume;
    // The mass already contains the root figures, so their weight is added back: root 50, payload
    // 100 and mass 120 leave 30 spare. An overloaded design gets 0.
    s.spare_payload = std::max(0.0f, root_weight + m.payload - s.mass);

    float engines = 0;
    for (const formats::Component& c : m.components)
        if (c.type_id == 5) engines += c.values[0];
    // Spare payload speeds a design up: 30 spare of 100 gives a factor of 1.3. A payload of 0
    // would divide by zero, so it counts as 1.
    const float f = m.payload == 0 ? 1.0f : 1.0f + s.spare_payload / m.payload;
    const float speed = m.top_speed * engines * 0.5f * f;
    // A NaN fails every comparison, so it is tested by itself and becomes the top speed.
    s.speed = std::isnan(speed) || speed > m.top_speed ? m.top_speed : speed;

    const formats::Component* s9 = first_of(m, 9);
    const formats::Component* s21 = first_of(m, 21);
    const bool shielded = s9 && s21;

    float life = 0;
    // Defence takes the life of the first figure with an area, whereas hit points sum the life of
    // all figures.
    for (const NodeFigure& fig : m.figures)
        if (fig.area != 0) {
            life = fig.life;
            break;
        }
    s.defence = !divisor ? life : *divisor == 0 ? std::numeric_limits<float>::infinity() : life / *divisor;
    // Only the first of the six shield values counts here; hit points use the sum of all six.
    if (shielded) s.defence += s21->values[0] * s9->values[0];

    for (const formats::Component& c : m.components) {
        if (c.type_id != 2 || c.resource.member.empty()) continue;
        const GunFigures gun = gun_figures(rater, assembly, c.resource.member);
        if (!gun.found) continue;
        // The floor of 1 prevents a division by zero, and NaN is tested first because std::max
        // would return it. Damage 20 at interval 500 adds 40 firepower.
        const float interval = std::isnan(c.values[3]) ? 1.0f : std::max(c.values[3], 1.0f);
        s.firepower += gun.damage * 1000.0f / interval;
        const std::int32_t n = platform::saturate_cast<std::int32_t>(c.values[0]);
        if (n != 0) s.guns += (gun.damage / static_cast<float>(n)) * static_cast<float>(n);
    }

    float h = 0;
    for (const NodeFigure& fig : m.figures) h += fig.life;
    float shield = 0;
    if (shielded) {
        float sum = 0;
        for (std::size_t k = 0; k < 6; ++k) sum += s21->values[k];
        shield = sum * s9->values[0];
    }
    // The shield is added after the division: life 300, divisor 0.5 and shield 60 give 660. A
    // divisor of 0 gives the largest finite float, where defence gives infinity.
    if (!divisor) s.hit_points = h + shield;
    else if (*divisor != 0) s.hit_points = h / *divisor + shield;
    else s.hit_points = std::numeric_limits<float>::max();

    if (const formats::Component* sensor = first_of(m, 8)) s.sensor_range = sensor->values[3];
    return s;
}

std::array<float, 8> design_stats_values(const DesignStats& s) {
    return {s.mass, s.spare_payload, s.speed, s.defence, s.firepower, s.guns, s.hit_points, s.sensor_range};
}

DesignCost design_cost(const DesignRater& rater, const DesignNode& root) {
    DesignCost cost;
    for (const DesignNode* node : flatten_part_tree(root)) {
        const formats::Item* item = find_tree_item(rater.tree, node->name);
        if (!item) {
            // An unknown part adds no cost but rules the design out; the loop goes on, so the
            // totals still cover the known parts.
            cost.available = false;
            continue;
        }
        cost.ore += item->values[3];
        cost.power += item->values[2];
        if ((item->category & kStateBits) != kStateBits) cost.available = false;
    }
    return cost;
}

std::uint32_t design_type_mask(const DesignRater& rater, const DesignNode& root) {
    // The name is tested before any turret lookup, so a root starting with 'a' is an air design
    // whatever it carries.
    if (!root.name.empty() && platform::ascii_lower(root.name[0]) == 'a') return kAirDesign;
    const DesignNode* turret = first_child_of_kind(root, 1);
    if (!turret) return 0;
    const formats::Item* item = find_tree_item(rater.tree, turret->name);
    if (!item) return 0;
    if (item->tail[1] == 8) return building_type(*item);
    if (item->tail[1] == 9 && item->tail[2] == 33) return robot_type(*item);
    return 0;
}

std::optional<std::uint32_t> robot_class_index(std::uint32_t type_word) {
    // Unsigned, so a word below kTransporter wraps to a large number that the tests below reject:
    // 0 wraps to a multiple of 0x2000, but its quotient is far above 15. 0x01010000 leaves 0xE000,
    // index 7.
    const std::uint32_t d = type_word - kTransporter;
    if (d % 0x2000 != 0 || d / 0x2000 > 15) return std::nullopt;
    return d / 0x2000;
}

std::string chassis_code(DesignRater& rater, Assembly& assembly, const DesignNode& root) {
    std::string code(3, '?');
    code[0] = size_letter(root.name);
    code[1] = movement_letter(rater, assembly, root.name);
    // Air designs, buildings and designs of type 0 are no robot class and get '?' here.
    code[2] = robot_class(design_type_mask(rater, root)).letter;
    return code;
}

std::string design_display_name(DesignRater& rater, Assembly& assembly, const DesignNode& root, std::uint32_t number,
                                const formats::StringTable& strings) {
    std::string name = chassis_code(rater, assembly, root);
    name += '-';
    // Code "LTB" with number 12 starts the name "LTB-12 "; number 0 gives "LTB-X ".
    name += number == 0 ? std::string("X") : std::to_string(number);
    name += ' ';
    const auto text = strings.find(robot_class(design_type_mask(rater, root)).string_id);
    // Without a class text the name simply ends after the space.
    if (text != strings.end()) name += text->second;
    return name;
}

}  // namespace halvore::world
