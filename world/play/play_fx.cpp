/*
 * Keeps the running effects of a world in Fx, from template lookup to the lights and skins used to
 * draw them. An effect is spawned by name: its template comes from a cache filled from the
 * archive, its seed from the shared random state, and the new instance is appended with its owner.
 * Later calls find entries by that owner to switch, restart, hide or drop them. Cues still pending
 * when an instance is switched off or hidden are moved to `stops`. Materials take a separate path:
 * prepare_effect_skins must fill the skin cache before animated_skin can find anything in it.
 */
#include "world/play/play_fx.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "formats/gamefolder.hpp"
#include "formats/wea.hpp"
#include "platform/text.hpp"
#include "sim/effect_draw.hpp"
#include "world/step/effect_lists.hpp"

namespace halvore::world {

namespace {

constexpr std::uint32_t kFxidCode = 0x44495846;  // "FXID", first letter lowest

// The first entry of that name, in whatever case, decides: if its data can't be read or lists no
// names, there is no template and no later entry is tried.
std::optional<std::string> shade_light_template(const formats::VtarArchive& system) {
    for (const auto& entry : system.entries) {
        if (!platform::ascii_iequals(entry.name, "shade.wea")) continue;
        const auto bytes = formats::vtar_entry_data(system, entry);
        if (!bytes) return std::nullopt;
        auto lists = formats::read_wea(*bytes);
        if (lists.names.empty()) return std::nullopt;
        return std::move(lists.names.front());
    }
    return std::nullopt;
}

// Keeps the entries whose owner `keep` accepts.
template <class Keep>
void drop_by_owner(Fx& fx, Keep keep) {
    keep_effects(fx, [&](const FxEntry& entry) { return keep(entry.owner); });
}

// Must be called while the instance is still marked on or shown: callers test for the change
// first, so an instance that stays off or hidden does not release cues again.
void release_cues(Fx& fx, sim::Instance& instance) {
    auto cues = sim::take_pending_emissions(instance);
    fx.stops.insert(fx.stops.end(), std::make_move_iterator(cues.begin()), std::make_move_iterator(cues.end()));
}

// Owners of the other kinds give no value, even those that carry an id of their own.
std::optional<std::uint64_t> owner_object(const Owner& owner) {
    if (const auto* b = std::get_if<owner::Building>(&owner)) return b->object;
    if (const auto* g = std::get_if<owner::Gun>(&owner)) return g->object;
    if (const auto* s = std::get_if<owner::Shot>(&owner)) return s->object;
    return std::nullopt;
}

}  // namespace

namespace {

// One overload per owner kind, and no catch-all: a new kind must say how lights classify it.
struct SimOwnerOf {
    // Widens through the signed type, so a negative id keeps its sign bits: -1 becomes the highest
    // 64-bit value, not 4294967295.
    static std::uint64_t id_value(std::int32_t id) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(id)); }
    sim::Owner operator()(const owner::World&) const { return {sim::OwnerKind::World, 0}; }
    sim::Owner operator()(const owner::Round& o) const { return {sim::OwnerKind::Round, o.round}; }
    sim::Owner operator()(const owner::Turret& o) const { return {sim::OwnerKind::Turret, id_value(o.id)}; }
    sim::Owner operator()(const owner::Chassis& o) const { return {sim::OwnerKind::Chassis, id_value(o.id)}; }
    sim::Owner operator()(const owner::Building& o) const { return {sim::OwnerKind::Building, o.object}; }
    sim::Owner operator()(const owner::Gun& o) const { return {sim::OwnerKind::Gun, o.object}; }
    sim::Owner operator()(const owner::Shot& o) const { return {sim::OwnerKind::Shot, o.object}; }
    sim::Owner operator()(const owner::Lode& o) const { return {sim::OwnerKind::Lode, o.value}; }
    sim::Owner operator()(const owner::Shield& o) const { return {sim::OwnerKind::Shield, o.first}; }
    sim::Owner operator()(const owner::Lightning&) const { return {sim::OwnerKind::Lightning, 0}; }
};

}  // namespace

sim::Owner sim_owner(const Owner& owner) { return std::visit(SimOwnerOf{}, owner); }

// The archive is shared and kept for later template lookups; `system` is read during this call
// alone and may be null.
Fx effects_from_archive(std::shared_ptr<const formats::VtarArchive> archive, const formats::VtarArchive* system) {
    Fx fx;
    fx.archive = std::move(archive);
    if (system) fx.light_template = shade_light_template(*system);
    return fx;
}

platform::Result<Fx> load_effects(const std::filesystem::path& game_folder) {
    const auto path = formats::resolve_game_path(game_folder, "effects.rlb");
    if (!path) return platform::fail("no effects.rlb");
    auto archive = formats::open_vtar_archive(*path);
    if (!archive) {
        // A file that can't be read is reported as missing effects, while a file that was read but
        // is malformed keeps its own error.
        if (std::holds_alternative<formats::FormatError::Io>(archive.error().value()))
            return std::unexpected(archive.error().to_error().context("no effects.rlb"));
        return std::unexpected(archive.error().to_error());
    }
    std::optional<formats::VtarArchive> system;
    // This archive is optional: if it is missing or won't open, loading still succeeds, just
    // without a light template.
    if (const auto system_path = formats::resolve_game_path(game_folder, "system.rlb"))
        if (auto opened = formats::open_vtar_archive(*system_path)) system = std::move(*opened);
    return effects_from_archive(std::make_shared<const formats::VtarArchive>(std::move(*archive)),
                                system ? &*system : nullptr);
}

// The suffix keeps the two uses of one material apart, as they are stored with different blends:
// "Rock" gives "rock" without the flag and "rock#lump" with it.
std::string lump_key(std::string_view name, bool flag) {
    std::string key = platform::ascii_lower(name);
    if (flag) key += "#lump";
    return key;
}

// Names match without regard to case. A miss is cached as a null template too, so the archive is
// searched at most once for a name while its entry stays in the cache.
SharedTemplate find_effect_template(Fx& fx, std::string_view name) {
    std::string key = platform::ascii_lower(name);
    if (const auto it = fx.templates.find(key); it != fx.templates.end()) return it->second;
    SharedTemplate found;
    if (fx.archive) {
        ++fx.archive_lookups;
        for (const auto& entry : fx.archive->entries) {
            if (entry.type_code != kFxidCode || platform::ascii_lower(entry.name) != key) continue;
            // The first entry with the right type and name ends the search, even when its data
            // can't be read or parsed; the result is then null.
            if (const auto bytes = formats::vtar_entry_data(*fx.archive, entry))
                if (auto parsed = formats::read_fxid_effects(*bytes, entry.name))
                    found = std::make_shared<const formats::EffectTemplate>(std::move(*parsed));
            break;
        }
    }
    fx.templates.emplace(std::move(key), found);
    return found;
}

bool spawn_effect(Fx& fx, const Owner& owner, std::string_view name, const sim::Placement& placement, float scale,
                  double start_ms, bool override_mode, std::uint32_t mode) {
    // A spent id counter (a saved game may hold any value) starts nothing rather than reuse an id.
    if (fx.next_id == std::numeric_limits<std::uint64_t>::max()) return false;
    // Looked up before the random state is touched, so a name without a template uses up no random
    // numbers and leaves later seeds as they were.
    SharedTemplate effect = find_effect_template(fx, name);
    if (!effect) return false;
    // Two separate statements fix the order of the draws, and the first becomes the high half:
    // 0x1234 then 0x5678 gives the seed 0x12345678. Swapping them would change each seed and break
    // repeatable runs.
    const std::uint16_t b1 = sim::rng16_step(fx.rng);
    const std::uint16_t b2 = sim::rng16_step(fx.rng);
    fx.seed = (static_cast<std::uint32_t>(b1) << 16) | b2;
    sim::Instance instance =
        sim::spawn_effect_instance(std::move(effect), placement, scale, start_ms, override_mode, mode, fx.seed);
    instance.id = fx.next_id++;
    // New entries go at the end; spawn_listed_effect relies on this to find the index of what it
    // started.
    fx.instances.push_back(FxEntry{owner, std::move(instance)});
    return true;
}

// Returns the index of the new entry, which holds only until entries are removed from the list.
std::optional<std::size_t> spawn_listed_effect(Fx& fx, std::span<const std::string> names, bool use_variant,
                                               std::uint8_t variant, const sim::Placement& placement, float scale,
                                               double start_ms) {
    const auto spawn = [&](const std::string& name) {
        return spawn_effect(fx, owner::World{}, name, placement, scale, start_ms, false, 0);
    };
    // The first name is the fallback, so variants count from the second: variant 0 takes names[1]
    // and variant 10 takes names[11]. A variant above 10, one past the list, an empty name or a
    // failed spawn falls back to names[0].
    const std::size_t chosen = std::size_t{variant} + 1;
    if (use_variant && variant <= 10 && chosen < names.size() && !names[chosen].empty() && spawn(names[chosen]))
        return fx.instances.size() - 1;
    if (!names.empty() && !names.front().empty() && spawn(names.front())) return fx.instances.size() - 1;
    return std::nullopt;
}

void switch_effects_of_owner(Fx& fx, const Owner& owner, bool on) {
    for (auto& entry : fx.instances) {
        if (entry.owner != owner) continue;
        // Tested against the old state, so it has to come before `on` is overwritten.
        if (entry.instance.on && !on) release_cues(fx, entry.instance);
        entry.instance.on = on;
    }
}

void restart_effects_of_owner(Fx& fx, const Owner& owner, double now_ms, bool override_mode, std::uint32_t mode) {
    for (auto& entry : fx.instances) {
        if (entry.owner != owner) continue;
        sim::Instance& in = entry.instance;
        // The end moves first because it needs the old start to keep the length. With start 1000,
        // end 1500 and now 4000, the end becomes 4500; had the start been set first, the end would
        // stay at 1500.
        in.end_ms = in.end_ms - in.start_ms + now_ms;
        in.start_ms = now_ms;
        // Without an override the mode goes back to the template's default, not to the mode the
        // effect was spawned with.
        in.mode = override_mode ? mode : sim::effect_template(in).default_mode;
    }
}

void mark_effects_back_to_own(Fx& fx, const Owner& owner) {
    for (auto& entry : fx.instances)
        if (entry.owner == owner) entry.instance.back_to_own = true;
}

void apply_building_part_states(Fx& fx, const PartStates& states) {
    // Most steps place no building's effect points: then no entry is touched.
    if (states.empty()) return;
    for (auto& entry : fx.instances) {
        const auto* building = std::get_if<owner::Building>(&entry.owner);
        if (!building) continue;
        const auto it = states.find({building->object, building->part});
        // A part with no state, or a null one, leaves its effects exactly as they were, hidden or
        // not.
        if (it == states.end() || !it->second) continue;
        const PartState& state = *it->second;
        sim::Instance& in = entry.instance;
        in.frame = state.frame;
        if (state.level) {
            // Mode 16 holds the highest level until a level of exactly 0 resets it: from 0, levels
            // 0.3, 0.7, 0.5, 0 give 0.3, 0.7, 0.7, 0. Mode 17 holds the lowest until exactly 1:
            // levels 1, 0.6, 0.8, 1 give 1, 0.6, 0.6, 1. Other modes follow the level directly. A
            // state without a level leaves the value alone.
            const float w = *state.level;
            if (in.mode == 16) in.value = (w == 0.0f) ? w : std::max(in.value, w);
            else if (in.mode == 17) in.value = (w == 1.0f) ? w : std::min(in.value, w);
            else in.value = w;
        }
        const std::uint32_t flags = sim::effect_template(in).flags;
        // The first flag overrules both reasons to hide; the second flag overrules only
        // `hidden_unless_flagged`, so a plainly hidden part still hides its effect.
        const bool hide = (flags & kFxNeverHidden) == 0 &&
                          (state.hidden || (state.hidden_unless_flagged && (flags & kFxNoSecondHide) == 0));
        if (hide && !in.hidden) release_cues(fx, in);
        // Worked out afresh from each state, so an effect shows again as soon as its part does.
        in.hidden = hide;
    }
}

void drop_effects_of_owner(Fx& fx, const Owner& owner) {
    drop_by_owner(fx, [&](const Owner& o) { return o != owner; });
}

// Takes both the gun and the shot effects of the unit, but leaves those owned by its building
// parts.
void drop_gun_effects_of_unit(Fx& fx, std::uint64_t object) {
    drop_by_owner(fx, [&](const Owner& o) {
        if (const auto* g = std::get_if<owner::Gun>(&o)) return g->object != object;
        if (const auto* s = std::get_if<owner::Shot>(&o)) return s->object != object;
        return true;
    });
}

// The part is not compared, so the effects of every part of the building go.
void drop_effects_of_building(Fx& fx, std::uint64_t object) {
    drop_by_owner(fx, [&](const Owner& o) {
        const auto* b = std::get_if<owner::Building>(&o);
        return !b || b->object != object;
    });
}

// An empty list of rounds drops each effect owned by a round. Call it once the list holds just the
// rounds still live, as it is matched by id.
void drop_effects_of_gone_rounds(Fx& fx, std::span<const sim::Round> rounds) {
    drop_by_owner(fx, [&](const Owner& o) {
        const auto* r = std::get_if<owner::Round>(&o);
        if (!r) return true;
        return std::any_of(rounds.begin(), rounds.end(), [&](const sim::Round& live) { return live.id == r->round; });
    });
}

void drop_effects_of_object(Fx& fx, std::uint64_t object) {
    // An owner without an object gives an empty optional, which never equals a number, so its
    // effects stay.
    drop_by_owner(fx, [&](const Owner& o) { return owner_object(o) != object; });
}

bool runs_on(sim::Instance& instance, double now_ms) {
    // Only the end is brought up to now: streams and bursts move with the drawn frames. An
    // instance's end touches no other instance, so each is ended just before it is weighed.
    return sim::effect_runs_on(instance, now_ms);
}

void drop_finished_effects(Fx& fx, double now_ms) {
    keep_effects(fx, [&](FxEntry& entry) { return runs_on(entry.instance, now_ms); });
}

// The results are dropped on purpose: the lookup fills the cache, so a later spawn of these names
// need not search the archive.
void preload_listed_templates(Fx& fx, std::span<const std::string> names) {
    for (const auto& name : names)
        if (!name.empty()) find_effect_template(fx, name);
}

// Stops at the first match and passes over names without a template. Fx is not const because each
// lookup may add to the template cache.
bool templates_have_kind10_element(Fx& fx, std::span<const std::string> names) {
    for (const auto& name : names) {
        const SharedTemplate t = find_effect_template(fx, name);
        if (!t) continue;
        for (const auto& e : t->emitters)
            if (sim::emitter_kind(e) == static_cast<std::uint8_t>(sim::EmitterKind::Debris) && sim::emitter_u32(e, 36) == 0)
                return true;
    }
    return false;
}

std::vector<EffectDrawItem> effect_draw_items(const Fx& fx, double now_ms) {
    std::vector<EffectDrawItem> out;
    std::vector<sim::PointLight> scratch;
    for (const auto& entry : fx.instances) {
        // Emptied for each instance, so that no light is listed again under the next owner.
        scratch.clear();
        sim::effect_lights(entry.instance, now_ms, scratch);
        for (const auto& light : scratch) out.push_back({entry.owner, light});
    }
    return out;
}

// Keeps the order, so the light at index i belongs to the owner in items[i].
std::vector<sim::PointLight> collect_effect_draw_fields(std::span<const EffectDrawItem> items) {
    std::vector<sim::PointLight> out;
    out.reserve(items.size());
    for (const EffectDrawItem& item : items) out.push_back(item.point);
    return out;
}

namespace {

platform::SpriteSkin look_skin(const MaterialLook& look, std::uint8_t blend) {
    return {.skin = look.texture,
            .uv_origin = {look.cell[0], look.cell[1]},
            .uv_size = {look.cell[2], look.cell[3]},
            .ambient = look.ambient,
            .blend = blend};
}

// Equal skins share one index. Skins are added at the end, so indexes handed out earlier stay
// good.
std::size_t store_skin(Fx& fx, const platform::SpriteSkin& skin) {
    const auto it = std::find(fx.skins.begin(), fx.skins.end(), skin);
    if (it != fx.skins.end()) return static_cast<std::size_t>(it - fx.skins.begin());
    fx.skins.push_back(skin);
    return fx.skins.size() - 1;
}

// Loads the material under its key unless it is there already.
platform::Result<void> prepare_material(Fx& fx, const MaterialLoader& load, std::string_view name, bool flag) {
    std::string key = lump_key(name, flag);
    // Returning here saves loading the material again. A load that fails stores nothing under the
    // key, so the next call tries it once more.
    if (fx.skin_cache.contains(key)) return {};
    HV_TRY_ASSIGN(const WorldMaterial material, load(name));
    const std::uint8_t blend = flag ? 0 : material.blend;
    MaterialSkins entry;
    if (material.keys) {
        // One frame per key, in key order, because animated_skin uses the key's number as an index
        // here. Two keys with equal looks still take two places, both holding the same skin index.
        for (const auto& k : *material.keys) entry.frames.push_back(store_skin(fx, look_skin(k.look, blend)));
        entry.animation = MaterialAnimation{*material.keys, material.mode};
    } else {
        entry.frames.push_back(store_skin(fx, look_skin(material.look, blend)));
    }
    fx.skin_cache.emplace(std::move(key), std::move(entry));
    return {};
}

}  // namespace

// Uses the material's still look even if it has animation keys, and loads it on each call, since
// the skin cache is not consulted.
platform::Result<std::size_t> material_skin(Fx& fx, const MaterialLoader& load, std::string_view name) {
    HV_TRY_ASSIGN(const WorldMaterial material, load(name));
    return store_skin(fx, look_skin(material.look, material.blend));
}

platform::Result<void> prepare_effect_skins(Fx& fx, const MaterialLoader& load) {
    // The light skin is made once; later calls keep it, and without a template it stays unset.
    if (!fx.light_skin && fx.light_template) {
        HV_TRY_ASSIGN(const std::size_t skin, material_skin(fx, load, *fx.light_template));
        fx.light_skin = skin;
    }
    // The first failure ends the call with its error. Materials prepared before it stay cached, so
    // a repeated call does not load them again.
    for (const auto& [name, chunk] : collect_effect_models(fx)) HV_TRY(prepare_material(fx, load, name, chunk));
    // A failure here is ignored: the material just stays out of the cache, and animated_skin then
    // returns nothing for it.
    for (const auto& name : fx.owner_materials) (void)prepare_material(fx, load, name, true);
    return {};
}

// Needs the same name and flag that the material was prepared with; it loads nothing itself.
std::optional<std::size_t> animated_skin(const Fx& fx, std::string_view name, bool flag, float time) {
    const auto it = fx.skin_cache.find(lump_key(name, flag));
    if (it == fx.skin_cache.end()) return std::nullopt;
    const MaterialSkins& entry = it->second;
    std::size_t frame = 0;
    if (entry.animation && !entry.animation->keys.empty()) {
        const auto& a = *entry.animation;
        // Time is a share of the whole animation. If the last key is at 800, a time of 0.25 asks
        // for 200. Anything outside 0 to 1, NaN included, is taken as 0.5 and asks for 400.
        const float at = (time >= 0.0f && time <= 1.0f) ? time : 0.5f;
        frame = material_animation_frame(a.keys, a.mode, double{at} * a.keys.back().time).first;
    }
    // A material without animation uses frame 0; the test also covers a frame number past the
    // stored skins.
    if (frame >= entry.frames.size()) return std::nullopt;
    return entry.frames[frame];
}

}  // namespace halvore::world
