/*
 * Turns a mission's plant objects into factories and starts, clears and selects their builds. A
 * factory takes its size and creation point from the root part of its building, and that size
 * limits the chassis it can build. At most one build runs at a time: each start is refused while
 * factory.build is set, and clearing empties it together with the queue and batch.
 */
#include "world/bases/factory.hpp"

#include <algorithm>

#include "formats/hallway.hpp"
#include "platform/arith.hpp"
#include "sim/ops.hpp"
#include "world/units/profiles.hpp"

namespace halvore::world {

std::optional<std::uint32_t> param_word(const formats::MissionObject& object, std::string_view name) {
    const formats::ObjectParam* p = formats::find_object_param(object, name);
    if (!p) return std::nullopt;
    const formats::ParamValue& v = p->values[0];
    if (v.is_integer) return v.bits;
    // A float goes through a 64-bit integer and keeps its low 32 bits: -1.0 becomes 0xFFFFFFFF,
    // where a direct cast to unsigned would be undefined.
    return static_cast<std::uint32_t>(platform::saturate_cast<std::int64_t>(v.as_float()));
}

std::uint8_t factory_size_of(std::string_view root) {
    if (root.size() < 4) return 0;
    // Setting bit 0x20 makes an ASCII letter lower case, so both cases match. Size 0, for short or
    // other names, fits no chassis.
    switch (root[3] | 0x20) {
        case 'b': return 4;
        case 'e': return 5;
        case 'h':
        case 'l': return 2;
        case 'm': return 3;
        case 't': return 1;
        default: return 0;
    }
}

namespace {

std::optional<glm::vec3> creation_point(Assembly& assembly, const PartRow& root) {
    const auto hallway = part_hallway(assembly, root);
    if (!hallway) return std::nullopt;
    // Vertex 2048 is preferred and 128 stands in for it; with neither, the factory has no creation
    // point.
    const formats::Vertex* v = formats::find_hallway_vertex(*hallway, 2048);
    if (!v) v = formats::find_hallway_vertex(*hallway, 128);
    if (!v) return std::nullopt;
    return v->position;
}

}  // namespace

std::optional<Factory> factory_from_object(Assembly& assembly, const formats::MissionData& mission,
                                           std::size_t object, std::uint64_t target) {
    if (object >= mission.objects.size()) return std::nullopt;
    const formats::MissionObject& o = mission.objects[object];
    if (o.kind != 0 || param_word(o, "Type").value_or(0) != kPlantType) return std::nullopt;
    Factory factory;
    factory.target = target;
    factory.logic_id = static_cast<std::int32_t>(o.logical_id);
    const auto shared_rows = shared_parts(assembly, 0, o.type_name);
    const std::vector<PartRow>& rows = *shared_rows;
    const auto root = std::find_if(rows.begin(), rows.end(), [](const PartRow& r) { return r.parent == -1; });
    if (root != rows.end()) {
        factory.size = factory_size_of(root->name);
        factory.creation = creation_point(assembly, *root);
    }
    factory.free_bots = static_cast<std::int32_t>(param_word(o, "FreeBotNum").value_or(0));
    return factory;
}

bool start_factory_build(Factory& factory, Project project, std::uint8_t batch, bool allowed, bool force) {
    if (!allowed || factory.build) return false;
    const std::uint8_t chassis = project.chassis_size;
    // A chassis size of 0 wraps to 255 and never fits.
    if (static_cast<std::uint8_t>(chassis - 1) >= factory.size) return false;
    // Force lifts only the need for a free bot, not the size limit or the refusal while a build
    // runs.
    const bool free = factory.free_bots > 0;
    if (!force && !free) return false;
    // Weak power makes ore dearer: 100 ore at efficiency 0.8 and level 0.5 is timed as 250. The
    // tiny floor avoids dividing by 0.
    const float k = std::max(factory.efficiency * factory.level, 1.1920929e-7f);
    const sim::BuildTiming t = sim::build_timing(factory.size, chassis, free, project.ore / k, project.power);
    BuildCosts costs;
    costs.seconds = t.values[0];
    costs.ore_cost = t.values[1];
    costs.power_cost = t.values[2];
    costs.free = free;
    // The project is moved away here, so its ore and power had to be read before.
    factory.build = FactoryBuild{std::move(project), costs, 0.0f};
    factory.batch = batch;
    return true;
}

bool clear_factory_build(Factory& factory) {
    const bool running = factory.build.has_value();
    factory.build.reset();
    factory.queue.clear();
    factory.batch = 0;
    // The project list survives, and a missing or outdated selection falls back to the first
    // entry.
    if (!factory.projects.empty() && (!factory.selected || *factory.selected >= factory.projects.size()))
        factory.selected = 0;
    return running;
}

bool cancel_factory_build(Factory& factory) { return clear_factory_build(factory); }

const Project* selected_project(const Factory& factory) {
    if (factory.selected && *factory.selected < factory.projects.size()) return &factory.projects[*factory.selected];
    return factory.build ? &factory.build->project : nullptr;
}

bool start_selected_project(Factory& factory, std::uint8_t batch, bool allowed, bool force) {
    const Project* project = selected_project(factory);
    if (!project || factory.build) return false;
    // Passed by value, so the factory builds from its own copy and the listed project stays
    // intact.
    return start_factory_build(factory, *project, batch, allowed, force);
}

}  // namespace halvore::world
