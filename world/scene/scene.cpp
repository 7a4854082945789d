/*
 * Cuts the meshes of the hero and of breakable objects into small models, one per node and damage
 * stage, and appends each to the shared model set with a hidden instance. build_scene runs first:
 * it removes the static instances these models replace, then records in Scene which instance index
 * belongs to which part. Those indices stay good because update_scene only appends. Each
 * update_scene call drains the play's queues, building and reskinning models, and then lays
 * camouflage over them. While a camouflage is on, a model's saved_materials hold the clan's
 * materials that its batches would otherwise show.
 */
#include "world/scene/scene.hpp"

#include <algorithm>
#include <utility>

#include "world/play/play_queries.hpp"
#include "world/play/readings.hpp"
#include "world/scene/feed.hpp"
#include "world/scene/models.hpp"

namespace halvore::world {
namespace {

using platform::SceneModel;
using platform::SceneModels;

std::array<float, 2> floats(const glm::dvec2& v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

// Builds the batches of one slot of a node into a model named `name`.
platform::Result<std::optional<SceneModel>> build_slot_model(const MeshEntry& entry, std::uint16_t slot,
                                                             MaterialLibraries& materials, std::int64_t clan,
                                                             std::string name) {
    const formats::Mesh& mesh = entry.mesh;
    // The range is a first batch and a count, not an end: {4, 3} covers batches 4, 5 and 6. The
    // loop also stops at the end of the batch list, so a mesh with six batches uses only 4 and 5.
    const auto range = slot_batches(mesh, slot);
    if (!range) return std::optional<SceneModel>{};
    SceneModel model;
    model.name = std::move(name);
    const auto vertex_of = [&](std::size_t v) { return mesh_vertex(mesh, v); };
    const auto material_of = [&](std::string_view material) {
        // A negative clan would become a huge index when cast to size_t, so it is raised to 0
        // first; reskin_model does the same.
        return load_material_variant(materials, material, static_cast<std::size_t>(std::max<std::int64_t>(clan, 0)));
    };
    for (std::size_t b = range->first; b < range->first + range->second && b < mesh.batches.size(); ++b)
        HV_TRY(add_mesh_batch(model, entry, mesh.batches[b], vertex_of, material_of, materials));
    if (model.indices.empty()) return std::optional<SceneModel>{};
    return std::optional<SceneModel>{std::move(model)};
}

// Appends a model with a hidden, unplaced instance of key -1; answers the instance.
std::size_t append_model(SceneModels& models, SceneModel model, bool reflected) {
    platform::SceneInstance instance;
    // The index is read before the push, so it is the place the model is about to take. Instances
    // and keys are pushed together because a position must mean the same instance in both lists.
    instance.model = models.models.size();
    instance.hidden = true;
    instance.reflected = reflected;
    models.models.push_back(std::move(model));
    models.instances.push_back(instance);
    models.instance_keys.push_back(-1);
    return models.instances.size() - 1;
}

// Damage stages of a node: one without a life entry, `stages` (up to the slot levels) with one.
std::size_t variant_count(const std::optional<sim::Life>& life, std::size_t node) {
    // A life with five stages yields three variants; one with zero stages yields none, so that
    // node gets no part model. A node index past the life's list counts as having no life and
    // keeps its single variant.
    if (!life || node >= life->nodes.size()) return 1;
    return std::min<std::size_t>(life->nodes[node].stages, kMaxNodeVariants);
}

std::int64_t player_clan_or_0(const Play& play) { return play.player_clan < 1 ? 0 : play.player_clan; }

const MeshEntry* hero_mesh(const Play& play, std::uint8_t part) {
    const MeshHandle& mesh = part == kHeroChassis ? play.hero.robot.chassis : play.hero.robot.turret;
    return mesh.get();
}

const std::optional<sim::Life>& hero_life(const Play& play, std::uint8_t part) {
    // The function answers by reference, so the empty life for a part index past the list has to
    // outlive the call; a static does.
    static const std::optional<sim::Life> none;
    const std::uint64_t index = part == kHeroChassis ? play.hero.robot.chassis_part : play.hero.robot.turret_part;
    return index < play.hero.lives.size() ? play.hero.lives[index] : none;
}

// The per-node models of one object's parts; an object beyond the combat targets has none.
platform::Status add_unit_parts(SceneModels& models, MaterialLibraries& materials, Scene& scene, const Play& play,
                                std::uint64_t id) {
    const auto& targets = play.battle.combat.targets;
    if (id >= targets.size() || id >= play.battle.meshes.size()) return {};
    // An object is reflected unless its placed kind is known to be 1; one past the end of the
    // kinds list is therefore reflected too.
    const bool reflected = id >= play.battle.placed_kinds.size() || play.battle.placed_kinds[id] != 1;
    const std::int64_t clan = unit_clan_index(play, id);
    const auto& meshes = play.battle.meshes[id];
    const auto& parts = targets[id].parts;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (p >= meshes.size() || !meshes[p]) continue;
        const MeshEntry& entry = *meshes[p];
        for (std::size_t node = 0; node < entry.mesh.nodes.size(); ++node)
            for (std::size_t v = 0; v < variant_count(parts[p].life, node); ++v) {
                HV_TRY_ASSIGN(auto model, build_node_model(entry, node, static_cast<std::uint8_t>(v), materials, clan));
                if (!model) continue;
                const std::size_t instance = append_model(models, std::move(*model), reflected);
                // Keeps the scene's key list as long as the model set's when update_scene adds an
                // object. During build_scene the push has no lasting effect, since the whole list
                // is copied over at the end; add_hero_models runs only there and so leaves it out.
                scene.instance_keys.push_back(-1);
                scene.unit_parts.push_back({instance, id, p, node, static_cast<std::uint8_t>(v)});
            }
    }
    return {};
}

// Drops one instance per call, the first with the key; its model stays in the set so that model
// indices remain valid. Later instances move down by one, so this must run before any instance
// index is recorded.
void remove_first_with_key(SceneModels& models, std::int64_t key) {
    const auto at = std::find(models.instance_keys.begin(), models.instance_keys.end(), key);
    if (at == models.instance_keys.end()) return;
    const auto i = at - models.instance_keys.begin();
    models.instance_keys.erase(at);
    models.instances.erase(models.instances.begin() + i);
}

// The first pass builds the view models of both parts, the second their damage-stage models, so
// the views come first in the instance list. A node has at most one view, taken at level 0
// whatever the damage.
platform::Status add_hero_models(SceneModels& models, MaterialLibraries& materials, Scene& scene, const Play& play) {
    const std::int64_t clan = player_clan_or_0(play);
    for (const std::uint8_t part : {kHeroChassis, kHeroTurret}) {
        const MeshEntry* entry = hero_mesh(play, part);
        if (!entry) continue;
        for (std::size_t node = 0; node < entry->mesh.nodes.size(); ++node) {
            HV_TRY_ASSIGN(auto model, build_view_model(*entry, node, 0, materials, clan));
            if (model) scene.hero_views.push_back({append_model(models, std::move(*model), false), part, node});
        }
    }
    for (const std::uint8_t part : {kHeroChassis, kHeroTurret}) {
        const MeshEntry* entry = hero_mesh(play, part);
        if (!entry) continue;
        const auto& life = hero_life(play, part);
        for (std::size_t node = 0; node < entry->mesh.nodes.size(); ++node)
            for (std::size_t v = 0; v < variant_count(life, node); ++v) {
                HV_TRY_ASSIGN(auto model, build_node_model(*entry, node, static_cast<std::uint8_t>(v), materials, clan));
                if (!model) continue;
                const std::size_t instance = append_model(models, std::move(*model), false);
                scene.hero_parts.push_back({instance, node, part, static_cast<std::uint8_t>(v)});
            }
    }
    return {};
}

// The view models of the robot the hero drives, built once per robot; true when it has any.
platform::Result<bool> add_driven_views(SceneModels& models, MaterialLibraries& materials, Scene& scene,
                                        const Play& play, std::uint64_t id) {
    const Robot* robot = find_robot(play, id);
    if (!robot) return false;
    const std::int64_t clan = unit_clan_index(play, id);
    for (std::size_t p = 0; p < robot->parts.size(); ++p) {
        if (!robot->parts[p].mesh) continue;
        const MeshEntry& entry = *robot->parts[p].mesh;
        for (std::size_t node = 0; node < entry.mesh.nodes.size(); ++node) {
            HV_TRY_ASSIGN(auto model, build_view_model(entry, node, 0, materials, clan));
            if (!model) continue;
            const std::size_t instance = append_model(models, std::move(*model), false);
            scene.instance_keys.push_back(-1);
            scene.driven_views.push_back({instance, id, p, node});
        }
    }
    return std::any_of(scene.driven_views.begin(), scene.driven_views.end(),
                       [&](const DrivenView& v) { return v.robot == id; });
}

// Reskins every model of the object's parts and views; true when a drawn batch changed.
platform::Result<bool> reskin_object(SceneModels& models, MaterialLibraries& materials, const Scene& scene,
                                     const Play& play, std::uint64_t id) {
    const std::int64_t clan = unit_clan_index(play, id);
    bool changed = false;
    const auto reskin = [&](std::size_t instance) -> platform::Status {
        if (instance >= models.instances.size() || models.instances[instance].model >= models.models.size()) return {};
        HV_TRY_ASSIGN(const bool c, reskin_model(models.models[models.instances[instance].model], materials, clan));
        changed = changed || c;
        return {};
    };
    for (const UnitPart& e : scene.unit_parts)
        if (e.object == id) HV_TRY(reskin(e.instance));
    for (const DrivenView& e : scene.driven_views)
        if (e.robot == id) HV_TRY(reskin(e.instance));
    return changed;
}

}  // namespace

std::optional<std::uint16_t> view_slot(const formats::MeshNode& node, unsigned level) {
    if (level > 2) return std::nullopt;
    // Each level holds five slots in a row and the view slot is the last, so levels 0, 1 and 2
    // read entries 4, 9 and 14.
    const std::uint16_t s = node.part_slots[level * 5 + 4];
    if (s == 0xFFFF) return std::nullopt;
    return s;
}

platform::ModelVertex mesh_vertex(const formats::Mesh& mesh, std::size_t vertex) {
    platform::ModelVertex out;
    // Each attribute is checked against its own array, because the arrays may differ in length; an
    // attribute the mesh lacks for this vertex keeps ModelVertex's default.
    if (vertex < mesh.positions.size()) {
        const glm::vec3& p = mesh.positions[vertex];
        out.position = {p.x, p.y, p.z};
    }
    if (vertex < mesh.normals.size()) {
        const glm::dvec3& n = mesh.normals[vertex];
        out.normal = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
    }
    if (vertex < mesh.uv1.size()) out.uv = floats(mesh.uv1[vertex]);
    if (vertex < mesh.uv2.size()) out.lightmap_uv = floats(mesh.uv2[vertex]);
    return out;
}

platform::Result<std::optional<SceneModel>> build_node_model(const MeshEntry& mesh, std::size_t node,
                                                             std::uint8_t variant, MaterialLibraries& materials,
                                                             std::int64_t clan) {
    if (node >= mesh.mesh.nodes.size()) return std::optional<SceneModel>{};
    const formats::MeshNode& n = mesh.mesh.nodes[node];
    // Only node models honour the hidden flag; build_view_model does not test it, so a hidden node
    // can still give a view.
    if (n.flags & formats::kHiddenNode) return std::optional<SceneModel>{};
    const auto slot = formats::node_lod_slot(n, 0, variant);
    if (!slot) return std::optional<SceneModel>{};
    return build_slot_model(mesh, *slot, materials, clan,
                            mesh.mesh.name + " node " + std::to_string(node) + " variant " + std::to_string(variant));
}

platform::Result<std::optional<SceneModel>> build_view_model(const MeshEntry& mesh, std::size_t node, unsigned level,
                                                             MaterialLibraries& materials, std::int64_t clan) {
    if (node >= mesh.mesh.nodes.size()) return std::optional<SceneModel>{};
    const auto slot = view_slot(mesh.mesh.nodes[node], level);
    if (!slot) return std::optional<SceneModel>{};
    return build_slot_model(mesh, *slot, materials, clan, mesh.mesh.name + " view " + std::to_string(node));
}

platform::Result<bool> reskin_model(SceneModel& model, MaterialLibraries& materials, std::int64_t clan) {
    const auto variant = static_cast<std::size_t>(std::max<std::int64_t>(clan, 0));
    // While a skin is on, the batches show the skin and the clan's materials wait in
    // saved_materials. Renewing those here means that set_model_entry later gives back the present
    // clan's materials and not the former ones.
    if (model.saved_materials) {
        for (platform::WorldMaterial& saved : *model.saved_materials) {
            HV_TRY_ASSIGN(saved, load_material_variant(materials, saved.name, variant));
        }
        return false;
    }
    bool changed = false;
    for (platform::ModelBatch& batch : model.batches) {
        HV_TRY_ASSIGN(platform::WorldMaterial fresh, load_material_variant(materials, batch.material.name, variant));
        // Equal materials are left alone so that true, which makes update_scene's caller upload
        // the world again, is answered only for a real difference.
        if (fresh == batch.material) continue;
        batch.material = std::move(fresh);
        changed = true;
    }
    return changed;
}

bool set_model_entry(SceneModel& model, const std::optional<platform::WorldMaterial>& skin) {
    bool changed = false;
    if (skin) {
        // Materials are saved only when none are saved yet. With batches X and Y, skin S saves {X,
        // Y}, and a later skin T leaves that list as it is. Saving again would store {S, S}, and X
        // and Y could not be given back.
        if (!model.saved_materials) {
            std::vector<platform::WorldMaterial> own;
            for (const auto& batch : model.batches) own.push_back(batch.material);
            model.saved_materials = std::move(own);
        }
        for (auto& batch : model.batches)
            if (!(batch.material == *skin)) {
                batch.material = *skin;
                changed = true;
            }
        return changed;
    }
    if (!model.saved_materials) return false;
    const auto& own = *model.saved_materials;
    for (std::size_t b = 0; b < model.batches.size() && b < own.size(); ++b)
        if (!(model.batches[b].material == own[b])) {
            model.batches[b].material = own[b];
            changed = true;
        }
    model.saved_materials.reset();
    return changed;
}

namespace {

// The instances of the scene's own models that belong to the owner.
std::vector<std::size_t> owner_instances(const Scene& scene, const SkinOwner& owner) {
    std::vector<std::size_t> out;
    // This tests whether the owner holds an id, not the id's value: an empty owner is the hero,
    // while robot 0 is an owner like any other.
    if (!owner) {
        for (const HeroView& v : scene.hero_views) out.push_back(v.instance);
        for (const HeroPart& p : scene.hero_parts) out.push_back(p.instance);
        return out;
    }
    for (const UnitPart& u : scene.unit_parts)
        if (u.object == *owner) out.push_back(u.instance);
    for (const DrivenView& v : scene.driven_views)
        if (v.robot == *owner) out.push_back(v.instance);
    return out;
}

// Puts the ground's texture on a camouflaged machine's models, or gives them their own back.
platform::Result<void> update_camouflage(SceneModels& models, MaterialLibraries& materials, Scene& scene,
                                         const Play& play, const SkinOwner& owner, const Robot* record) {
    const std::optional<std::string> name = camouflage_skin(play, owner, record);
    const auto held = scene.skins.find(owner);
    // There is nothing to do when wanted and held agree: no name and no entry, or an entry with
    // the same name. An entry without a wanted name goes on with `skin` left empty, and
    // set_model_entry then puts the own materials back.
    if (held == scene.skins.end() ? !name : name && held->second == *name) return {};
    std::optional<platform::WorldMaterial> skin;
    if (name) {
        // The material is loaded before any model is touched, so a failed load leaves the models
        // and the skins record as they were and the next call tries again.
        HV_TRY_ASSIGN(skin, load_material(materials, *name));
    }
    for (const std::size_t instance : owner_instances(scene, owner)) {
        if (instance >= models.instances.size()) continue;
        const std::size_t model = models.instances[instance].model;
        if (model < models.models.size() && set_model_entry(models.models[model], skin)) scene.changed.push_back(model);
    }
    if (name) scene.skins[owner] = *name;
    else scene.skins.erase(owner);
    return {};
}

}  // namespace

platform::Result<Scene> build_scene(platform::SceneModels& models, MaterialLibraries& materials, const Play& play) {
    Scene scene;
    const auto& targets = play.battle.combat.targets;
    std::vector<std::uint64_t> collected;
    for (std::uint64_t id = 0; id < targets.size(); ++id)
        if (object_has_open_part(play, id)) collected.push_back(id);
    remove_first_with_key(models, static_cast<std::int64_t>(play.hero.robot.object));
    for (const std::uint64_t id : collected)
        if (id < play.battle.objects.size()) remove_first_with_key(models, static_cast<std::int64_t>(play.battle.objects[id]));
    HV_TRY(add_hero_models(models, materials, scene, play));
    for (const std::uint64_t id : collected) HV_TRY(add_unit_parts(models, materials, scene, play, id));
    scene.instance_keys = models.instance_keys;
    return scene;
}

void hide_deleted_objects(platform::SceneModels& models, const Play& play) {
    std::map<std::int64_t, std::uint64_t> first_with_key;
    // emplace keeps an entry that is already there. With object keys {7, 9, 7}, key 7 stands for
    // id 0, so deleted[0] alone decides for the instances with key 7. An id past the end of the
    // deleted list counts as still present.
    for (std::uint64_t id = 0; id < play.battle.objects.size(); ++id)
        first_with_key.emplace(static_cast<std::int64_t>(play.battle.objects[id]), id);
    const std::size_t n = std::min(models.instances.size(), models.instance_keys.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto found = first_with_key.find(models.instance_keys[i]);
        if (found != first_with_key.end() && found->second < play.deleted.size() && play.deleted[found->second])
            models.instances[i].hidden = true;
    }
}

platform::Result<bool> update_scene(platform::SceneModels& models, MaterialLibraries& materials, Scene& scene, Play& play) {
    std::vector<std::uint64_t> added = std::exchange(play.added, {});
    std::vector<std::uint64_t> reskinned = std::exchange(play.reskinned, {});
    bool adding = !added.empty();
    // What a failure leaves undone is handed back to the next frame.
    const auto keep_for_next_frame = [&](std::size_t from_added, std::size_t from_reskinned) {
        // Leftovers go in front of whatever the queues hold by then, so older work is done first.
        play.added.insert(play.added.begin(), added.begin() + static_cast<std::ptrdiff_t>(from_added), added.end());
        play.reskinned.insert(play.reskinned.begin(), reskinned.begin() + static_cast<std::ptrdiff_t>(from_reskinned),
                              reskinned.end());
    };

    if (play.driving) {
        const std::uint64_t id = play.driving->target;
        const bool built = std::any_of(scene.driven_views.begin(), scene.driven_views.end(),
                                       [&](const DrivenView& v) { return v.robot == id; });
        if (!built) {
            auto any = add_driven_views(models, materials, scene, play, id);
            if (!any) {
                keep_for_next_frame(0, 0);
                return std::unexpected(std::move(any.error()));
            }
            if (*any) {
                adding = true;
                // The robot's skin may already be held for its other models, while the new views
                // lack it. Forgetting the entry makes update_camouflage lay a wanted skin on all
                // its models again; those that already show it report no change.
                scene.skins.erase(SkinOwner{id});
            }
        }
    }

    bool changed = false;
    for (std::size_t i = 0; i < reskinned.size(); ++i) {
        auto c = reskin_object(models, materials, scene, play, reskinned[i]);
        if (!c) {
            // With reskinned {4, 8, 9} and a failure at 8, i is 1: object 4 is done, 8 and 9 are
            // handed back, and so is the whole of `added`, which has not been started.
            keep_for_next_frame(0, i);
            return std::unexpected(std::move(c.error()));
        }
        changed = changed || *c;
    }

    for (std::size_t i = 0; i < added.size(); ++i) {
        const std::size_t parts_before = scene.unit_parts.size();
        if (auto done = add_unit_parts(models, materials, scene, play, added[i]); !done) {
            // The object's models built before the failure are dropped from the record so that the
            // next frame builds the object whole again; their models stay in the set, unused.
            scene.unit_parts.resize(parts_before);
            // Every reskin is done by now, so nothing of that list is handed back; of `added`, the
            // failed object and those after it are.
            keep_for_next_frame(i, reskinned.size());
            return std::unexpected(std::move(done.error()));
        }
    }
    // Camouflage comes last so that it also covers the models built above. The empty owner is the
    // hero, who is passed without a robot record.
    HV_TRY(update_camouflage(models, materials, scene, play, SkinOwner{}, nullptr));
    const std::vector<const Robot*> machines = machines_by_object(play);
    for (const auto& entry : play.robots) {
        const std::uint64_t id = entry.first;
        const Robot* record = id < machines.size() ? machines[id] : find_robot(play, id);
        HV_TRY(update_camouflage(models, materials, scene, play, SkinOwner{id}, record));
    }
    // `adding` is true as soon as an object was queued, even one that gave no models. Camouflage
    // does not count here; its changes are listed in scene.changed.
    return adding || changed;
}

}  // namespace halvore::world
