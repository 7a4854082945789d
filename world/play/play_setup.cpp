/*
 * Turns a mission's objects, a machine's controllers and the battle's targets into flat lists, by
 * free functions that keep nothing between calls. Two kinds of result need telling apart. Part
 * models, solids and object names hold one entry for each input entry, with a placeholder where
 * data is missing, so a position still stands for its part or id. The other lists drop what does
 * not qualify, so their positions say nothing about ids. Buildings and factories share one loop
 * over ids, and footprints chain the header's box corners, the point transform and a finite check.
 */
#include "world/play/play_setup.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/math.hpp"
#include "sim/sky.hpp"

namespace halvore::world {

namespace {

// A reference's four values after its kind.
std::int32_t reference_value(const formats::Reference& r, std::size_t k) {
    // The signed cast makes a stored 0xFFFFFFFF read as -1, which the callers' tests for negative
    // values rely on.
    return static_cast<std::int32_t>(r.values[4 + k]);
}
std::uint32_t reference_kind(const formats::Reference& r) { return r.values[3]; }

// The records a builder gives for the listed ids, each id with its mission object.
template <class Make>
auto records_of_ids(std::span<const std::uint64_t> ids, std::span<const std::size_t> object_of_id, Make make) {
    // The record type is taken from the optional that the builder returns. The call stands inside
    // decltype, so it is never run.
    std::vector<typename decltype(make(std::size_t{}, std::uint64_t{}))::value_type> out;
    for (const std::uint64_t id : ids) {
        // Only the id is checked here; the mission index read from the map goes to the builder as
        // it is. Refused ids leave no gap, so a record's position in the result is not its id.
        if (id >= object_of_id.size()) continue;
        if (auto made = make(object_of_id[id], id)) out.push_back(std::move(*made));
    }
    return out;
}

}  // namespace

std::vector<PartModel> clone_model_records(std::span<const RobotPart> parts) {
    std::vector<PartModel> models;
    models.reserve(parts.size());
    for (const RobotPart& part : parts) {
        PartModel m;
        // The indices are copied below even when negative, so readers must ask this flag before
        // using them.
        m.present = part.host >= 0 && part.node >= 0;
        m.host = part.host;
        m.node = part.node;
        if (part.mesh) {
            // This copies the mesh itself, not the pointer, and the poses are then sized from the
            // copy's nodes.
            m.mesh = std::make_shared<formats::Mesh>(part.mesh->mesh);
            m.poses.assign(m.mesh->nodes.size(), formats::Pose{});
        }
        // A part without a mesh is still pushed, with a null mesh and no poses, so that models[i]
        // stays the model of parts[i].
        models.push_back(std::move(m));
    }
    return models;
}

// Works in two passes over the same group, because a driver reference may stand before the effect
// it names. The effects are all gathered first, then each driver looks its effect up by id.
std::vector<TurretEffect> collect_kind4_components(const formats::Controller& turret) {
    const std::vector<formats::Reference> group = formats::group_references(turret, 0);
    std::vector<TurretEffect> effects;
    for (const auto& r : group) {
        if (reference_kind(r) != kTurretEffectReference || r.resource.member.empty()) continue;
        // Negative point numbers become 0, since the points are held unsigned: values -1, 5, 2
        // give the points 0, 5, 2.
        const auto point = [&](std::size_t k) { return static_cast<std::uint32_t>(std::max(reference_value(r, k), 0)); };
        effects.push_back({r.resource.member, {point(0), point(1), point(2)}, reference_value(r, 3), std::nullopt});
    }
    for (const auto& r : group) {
        if (reference_kind(r) != kEffectDriverReference) continue;
        // When effects share an id, the first in the list takes the driver. A driver whose id
        // matches no effect is passed over.
        const auto it = std::find_if(effects.begin(), effects.end(),
                                     [&](const TurretEffect& e) { return e.id == reference_value(r, 0); });
        if (it == effects.end()) continue;
        const std::int32_t driver = reference_value(r, 1);
        // A later driver reference for the same effect replaces an earlier one, and a negative
        // channel clears it: drivers 3 then -1 leave the effect undriven.
        it->driven_by = driver >= 0 ? std::optional(driver) : std::nullopt;
    }
    return effects;
}

// Values 0 and 3 of a reference become the node and the id. A reference with a negative node is
// left out, so each effect listed has a node of 0 or more, though it is not checked against a mesh
// here.
std::vector<NodeEffect> collect_kind3_components(const formats::Controller& chassis) {
    std::vector<NodeEffect> effects;
    for (const auto& r : formats::group_references(chassis, 0))
        if (reference_kind(r) == kChassisEffectReference && !r.resource.member.empty() && reference_value(r, 0) >= 0)
            effects.push_back({r.resource.member, reference_value(r, 0), reference_value(r, 3)});
    return effects;
}

std::vector<Building> build_mission_buildings(Assembly& assembly, const formats::MissionData& mission,
                                              std::span<const std::uint64_t> ids,
                                              std::span<const std::size_t> object_of_id) {
    return records_of_ids(ids, object_of_id, [&](std::size_t object, std::uint64_t id) {
        return build_parts_from_design(assembly, mission, object, id);
    });
}

std::vector<sim::Solid> collect_standing_solids(std::span<const sim::Target> targets,
                                                std::span<const std::size_t> object_of_id,
                                                const formats::MissionData& mission,
                                                std::span<const PartMaterialNames> wears,
                                                const formats::MaterialLibrary& materials) {
    std::vector<sim::Solid> solids;
    // Each target gives one solid, even one with no parts, as standing solids are later replaced
    // by object id used as the index.
    solids.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // An id past the map gets the object count, an index no object has, so the next test finds
        // it not grounded without a second check.
        const std::size_t b = i < object_of_id.size() ? object_of_id[i] : mission.objects.size();
        const bool ground = b < mission.objects.size() && mission.objects[b].kind == kBuildingKind;
        const sim::Target& t = targets[i];
        solids.push_back(solid_from_parts_with_materials(t.parts, t.centre, t.radius, ground,
                                                         i < wears.size() ? &wears[i] : nullptr, materials));
    }
    return solids;
}

std::vector<Places> collect_building_places(Assembly& assembly, std::size_t targets, const formats::MissionData& mission,
                                            std::span<const std::uint64_t> object_of_id) {
    std::vector<Places> out;
    // The keys are views into the mission's own type names, which outlive this local map. A type
    // without places is remembered too, as an empty optional, so it is worked out only once.
    std::map<std::string_view, std::optional<Places>> of_type;  // buildings of one type differ by their target alone
    for (std::size_t id = 0; id < targets && id < object_of_id.size(); ++id) {
        const std::size_t object = object_of_id[id];
        if (object >= mission.objects.size() || mission.objects[object].kind != kBuildingKind) continue;
        const std::string_view type = mission.objects[object].type_name;
        auto known = of_type.find(type);
        if (known == of_type.end()) known = of_type.emplace(type, building_places(assembly, mission, object, id)).first;
        if (!known->second) continue;
        out.push_back(*known->second);
        // The remembered places were made for the first id of their type, so each copy is given
        // its own target. With ids 4 and 9 of one type, building_places runs for 4 alone, and 9
        // gets a copy retargeted to 9.
        retarget_places(out.back(), id);
    }
    return out;
}

std::vector<std::string> collect_object_names(const formats::MissionData& mission,
                                              std::span<const std::size_t> object_of_id) {
    std::vector<std::string> names;
    names.reserve(object_of_id.size());
    for (const std::size_t b : object_of_id) {
        if (b >= mission.objects.size()) {
            // The empty name keeps names[id] lined up with the ids.
            names.emplace_back();
            continue;
        }
        const formats::MissionObject& o = mission.objects[b];
        if (!o.second_name.empty()) {
            names.push_back(o.second_name);
            continue;
        }
        // Either slash counts as a separator, whichever comes last: "a/b\c" gives "c", and a name
        // without one is kept whole.
        const std::size_t cut = o.type_name.find_last_of("\\/");
        names.push_back(cut == std::string::npos ? o.type_name : o.type_name.substr(cut + 1));
    }
    return names;
}

std::vector<std::pair<std::filesystem::path, std::string>> briefing_cue_files(std::vector<std::string>& queued,
                                                                          const FolderCfg* cfg) {
    // The queue is emptied before the cfg is looked at, so names queued without a cfg do not come
    // back on a later call.
    const std::vector<std::string> names = std::exchange(queued, {});
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    if (!cfg) return files;
    for (const auto& name : names)
        if (auto file = cfg_file_path(*cfg, name)) files.push_back(std::move(*file));
    return files;
}

}  // namespace halvore::world

// ---- Factories, footprints, weather effects and model names

namespace halvore::world {

std::vector<Factory> collect_mission_factories(Assembly& assembly, const formats::MissionData& mission,
                                               std::span<const std::uint64_t> ids,
                                               std::span<const std::size_t> object_of_id) {
    return records_of_ids(ids, object_of_id, [&](std::size_t object, std::uint64_t id) {
        return factory_from_object(assembly, mission, object, id);
    });
}

std::vector<glm::vec2> transform_points(std::span<const glm::vec3> points, std::size_t n, float scale, float cos_yaw,
                                        float sin_yaw, glm::vec2 offset) {
    std::vector<glm::vec2> out;
    out.reserve(std::min(n, points.size()));
    // The count is clamped because asking a span for more points than it holds is undefined.
    for (const glm::vec3& p : points.first(std::min(n, points.size()))) {
        const float a = scale * p.x;
        const float b = scale * p.y;
        // With scale 2, cosine 0, sine 1 and offset (10, 10), the point (2, 1) gives a = 4 and b =
        // 2, and lands at (8, 14).
        out.emplace_back(a * cos_yaw - b * sin_yaw + offset.x, b * cos_yaw + a * sin_yaw + offset.y);
    }
    return out;
}

std::optional<std::array<glm::vec3, 8>> mesh_bounds(const formats::Mesh& mesh) {
    if (!mesh.header_values) return std::nullopt;
    const std::array<float, 24>& v = *mesh.header_values;
    std::array<glm::vec3, 8> corners{};
    // Corner k takes the three floats from 3k on, so corner 2 is v[6], v[7], v[8], and eight
    // corners use up the 24.
    for (std::size_t k = 0; k < corners.size(); ++k) corners[k] = {v[3 * k], v[3 * k + 1], v[3 * k + 2]};
    return corners;
}

std::vector<ObjectFootprint> collect_object_footprints(const Battle& battle, const formats::MissionData& mission) {
    std::vector<ObjectFootprint> out;
    const std::vector<sim::Target>& targets = battle.combat.targets;
    for (std::uint64_t id = 0; id < battle.objects.size(); ++id) {
        if (id >= battle.placed_kinds.size() || (battle.placed_kinds[id] != 2 && battle.placed_kinds[id] != 3)) continue;
        // The id indexes several lists that may differ in length, so each is checked before it is
        // read, and the part list before its first part.
        if (id >= targets.size() || targets[id].parts.empty() || !targets[id].parts[0].mesh) continue;
        if (battle.objects[id] >= mission.objects.size()) continue;
        const auto bounds = mesh_bounds(*targets[id].parts[0].mesh);
        if (!bounds) continue;
        const formats::MissionObject& object = mission.objects[battle.objects[id]];
        const auto corners = transform_points(*bounds, 4, formats::object_scale(object), platform::math::cos(object.yaw),
                                              platform::math::sin(object.yaw), {object.position.x, object.position.y});
        if (!std::all_of(corners.begin(), corners.end(),
                         [](glm::vec2 c) { return std::isfinite(c.x) && std::isfinite(c.y); }))
            continue;
        ObjectFootprint footprint;
        footprint.id = id;
        // Four of the eight bounds were asked for, so the corners fill the footprint's array
        // exactly.
        std::copy(corners.begin(), corners.end(), footprint.corners.begin());
        out.push_back(footprint);
    }
    return out;
}

std::vector<std::string> collect_named_entries(const formats::Atmosphere& atmosphere) {
    std::vector<std::string> names;
    for (const sim::SkyEvent& event : sim::sky_keyframe_order(atmosphere)) {
        // The keyframe index is checked here because the next line reads the atmosphere by it.
        if (event.layer != sim::kSkyStorm || event.on != 1 || event.keyframe >= atmosphere.keyframes.size()) continue;
        for (const std::string& name : atmosphere.keyframes[event.keyframe].effects)
            if (!name.empty()) names.push_back(name);
    }
    return names;
}

std::vector<std::string> collect_model_names_in_use(std::span<const EffectModelEntry> entries) {
    std::vector<std::string> names;
    for (const EffectModelEntry& entry : entries)
        if (entry.in_use != 0 && entry.effect) names.push_back(entry.effect->name);
    return names;
}

std::vector<NeededModel> collect_needed_models(std::span<const std::vector<ModelRequest>> lists,
                                               std::span<const ModelRequest> tail) {
    std::vector<NeededModel> out;
    const auto take = [&](std::span<const ModelRequest> list) {
        for (const ModelRequest& entry : list)
            if (entry.name) out.push_back({*entry.name, entry.effect, entry.numbers});
    };
    for (const auto& list : lists) take(list);
    take(tail);
    return out;
}

}  // namespace halvore::world
