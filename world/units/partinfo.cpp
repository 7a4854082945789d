/*
 * Turns the template text of a part's research item into finished table lines. parse_part_template
 * cuts the text into caption, key and unit; part_info_lines gathers the part's figures once and
 * then asks line_value for the number behind each key. A key in quotes bypasses the figures and is
 * shown as text.
 */
#include "world/units/partinfo.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "platform/arith.hpp"
#include "world/units/ratings.hpp"

namespace halvore::world {
namespace {

// Empty fields are kept, so "a,,b" gives three fields and an empty text gives one. The parser
// relies on this when it reads the first field unchecked.
std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

// What one part gives the lines.
struct PartFigures {
    std::optional<DesignMachine> machine;
    const formats::Component* c = nullptr;  // the machine's first component
    GunFigures gun;
    float payload = 0;
    float top_speed = 0;
    float capacity = 0;
};

// A negative value ends the sum and is returned as it stands: 100 and 50 give 150, but 100 and -1
// give -1.
float capacity_of(const DesignMachine& machine) {
    float sum = 0;
    for (const formats::Component& c : machine.components) {
        if (c.type_id != 19) continue;
        if (c.values[0] < 0) return c.values[0];
        sum += c.values[0];
    }
    return std::max(sum, 0.0f);
}

// The caller must pass a count from 1 to 16: zero would divide by zero and more would read past
// the array.
float mean(const std::array<float, 16>& v, std::size_t n) {
    float sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += v[k];
    return sum / static_cast<float>(n);
}

float line_value(const PartFigures& f, std::string_view key) {
    const formats::Component* c = f.c;
    // Without a component the type is -1, which matches none of the types tested below. That is
    // what lets a branch read the component directly once its type test has passed.
    const std::int32_t type = c ? c->type_id : -1;
    const auto value = [&](std::size_t k) { return c ? c->values[k] : 0.0f; };
    if (key == "Frate") {
        if (type != 2) return 0;
        // The interval is held at 1 or more, so 250 gives 4 and 0 gives 1000 instead of a division
        // by zero. NaN needs its own test because std::max would hand it back.
        const float interval = std::isnan(c->values[3]) ? 1.0f : std::max(c->values[3], 1.0f);
        return 1000.0f / interval;
    }
    if (key == "range") return type == 2 ? f.gun.range : 723.0f;
    if (key == "blast") return type == 2 ? f.gun.reach : 0.0f;
    if (key == "effic") return type == 21 ? value(0) * 100.0f : 0.0f;
    if (key == "weight") return f.machine ? design_machine_mass(*f.machine) * 0.001f : 0.0f;
    if (key == "damage") return f.gun.damage;
    if (key == "Epower") return type == 5 ? value(0) * c->power : 0.0f;
    if (key == "Spower") return type == 9 ? value(0) : 0.0f;
    if (key == "payload") return f.payload * 0.001f;
    if (key == "product") return f.top_speed;
    if (key == "wattage") return type == 2 ? value(2) : c ? c->power : 0.0f;
    if (key == "regener") return type == 9 ? value(1) : type == 15 ? value(0) : 0.0f;
    if (key == "shotnum") return type == 2 ? platform::round_half_even(value(0)) : 0.0f;
    if (key == "density") return type == 27 ? value(0) : 0.0f;
    if (key == "maxspeed") return f.top_speed * 3.6f;
    if (key == "capacity") return f.capacity * 0.001f;
    if (key == "Adfactor") {
        if (type == 5 || type == 26) return value(0);
        if (type == 10) return mean(c->values, 3);
        if (type == 21) return mean(c->values, 6);
        return 0;
    }
    if (key == "sensrange") return type == 8 ? value(3) : 0.0f;
    if (key == "throughput") return c ? c->power : 0.0f;
    return 0;
}

}  // namespace

// The text "@G@Range@B,range,1,km@" gives caption "Range", key "range" and unit "km"; the second
// field is passed over. An entry that is cut short ends the parse and keeps the entries found
// before it.
std::vector<TemplateEntry> parse_part_template(std::string_view text) {
    std::vector<TemplateEntry> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t g = text.find("@G@", at);
        if (g == std::string_view::npos) break;
        const std::size_t caption = g + 3;
        std::size_t marker = text.find("@B,", caption);
        if (marker == std::string_view::npos) marker = text.find("@b,", caption);
        if (marker == std::string_view::npos) break;
        const std::size_t fields = marker + 3;
        const std::size_t end = text.find('@', fields);
        if (end == std::string_view::npos) break;
        const auto parts = split_fields(text.substr(fields, end - fields));
        out.push_back({std::string(text.substr(caption, marker - caption)), std::string(parts[0]),
                       parts.size() > 2 ? std::string(parts[2]) : std::string()});
        // The closing sign is used up here, so the next entry needs an opening sign of its own.
        at = end + 1;
    }
    return out;
}

std::vector<InfoLine> part_info_lines(DesignRater& rater, Assembly& assembly, std::string_view part) {
    std::vector<InfoLine> out;
    const formats::Item* item = find_tree_item(rater.tree, part);
    if (!item) return out;
    const std::vector<TemplateEntry> entries = parse_part_template(item->template_name);

    PartFigures f;
    // The part is rated as a design of one component, so the machine's figures belong to it alone.
    f.machine = design_machine(rater, assembly, {DesignComponent{"objects.rlb", std::string(part), "", 1, -1, 0, 0}});
    // Points into the machine held by the same struct, so the machine must not be replaced or the
    // struct copied while this pointer is in use.
    if (f.machine && !f.machine->components.empty()) f.c = &f.machine->components.front();
    if (f.c && !f.c->resource.member.empty()) f.gun = gun_figures(rater, assembly, f.c->resource.member);
    if (const PartEntry& entry = part_entry(rater, assembly, part); entry.controller) {
        f.payload = entry.controller->payload;
        f.top_speed = entry.controller->triples[2][1];
    }
    if (f.machine) f.capacity = capacity_of(*f.machine);

    out.reserve(entries.size());
    for (const TemplateEntry& e : entries) {
        std::string value;
        // The closing quote is optional. A key of one lone quote gives an empty value.
        if (e.key.starts_with('"')) {
            std::string_view quoted = e.key;
            quoted.remove_prefix(1);
            if (quoted.ends_with('"')) quoted.remove_suffix(1);
            value = quoted;
        } else {
            // A key that line_value does not know yields 0 and is shown as 0.0, not left out.
            value = fmt::format("{:.1f}", line_value(f, e.key));
        }
        out.push_back({e.caption, std::move(value), e.unit});
    }
    return out;
}

}  // namespace halvore::world
