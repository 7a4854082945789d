#pragma once
// The world's effects store: the effects library, templates found in it by name (misses cached
// too), the running instances with their owners in start order, the generator that seeds new
// instances, and the sound cues released by instances that ended, were removed, switched off or
// hidden. Stepping an instance is the simulation's; this keeps the list. It also keeps the sprite
// skins of the effects' materials, each stored once, which the scene draws by index.
//
// Every removing operation keeps the order of the instances it leaves, and appends the pending
// emissions of the instances it removes to `stops` in instance order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "formats/fxid.hpp"
#include "formats/vtar.hpp"
#include "platform/error.hpp"
#include "platform/texture.hpp"
#include "sim/combat.hpp"
#include "sim/effects.hpp"
#include "sim/random.hpp"
#include "world/scene/textures.hpp"

namespace halvore::world {

// What a running instance belongs to; equal when the variants and all their values are.
namespace owner {
struct World {
    static constexpr std::string_view name = "World";
    bool operator==(const World&) const = default;
};
struct Round {
    static constexpr std::string_view name = "Round";
    std::uint64_t round = 0;
    std::uint32_t part = 0;
    bool operator==(const Round&) const = default;
};
struct Turret {
    static constexpr std::string_view name = "Turret";
    std::int32_t id = 0;
    bool operator==(const Turret&) const = default;
};
struct Chassis {
    static constexpr std::string_view name = "Chassis";
    std::int32_t id = 0;
    bool operator==(const Chassis&) const = default;
};
struct Building {
    static constexpr std::string_view name = "Building";
    std::uint64_t object = 0;
    std::uint32_t part = 0;
    bool operator==(const Building&) const = default;
};
struct Gun {
    static constexpr std::string_view name = "Gun";
    std::uint64_t object = 0;
    std::uint64_t second = 0;
    std::uint32_t third = 0;
    bool operator==(const Gun&) const = default;
};
struct Shot {
    static constexpr std::string_view name = "Shot";
    std::uint64_t object = 0;
    std::uint64_t second = 0;
    bool operator==(const Shot&) const = default;
};
struct Lode {
    static constexpr std::string_view name = "Lode";
    std::uint64_t value = 0;
    bool operator==(const Lode&) const = default;
};
struct Shield {
    static constexpr std::string_view name = "Shield";
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const Shield&) const = default;
};
struct Lightning {
    static constexpr std::string_view name = "Lightning";
    bool operator==(const Lightning&) const = default;
};
}  // namespace owner
using Owner = std::variant<owner::World, owner::Round, owner::Turret, owner::Chassis, owner::Building, owner::Gun,
                           owner::Shot, owner::Lode, owner::Shield, owner::Lightning>;

// The owner as the simulation's light classification reads it: its kind and its first value.
sim::Owner sim_owner(const Owner& owner);

// Template flag bits the store reads beyond the simulation's.
inline constexpr std::uint32_t kFxNeverHidden = 0x10;
inline constexpr std::uint32_t kFxSilentOnTurret = 0x800;
inline constexpr std::uint32_t kFxNoSecondHide = 0x8000;

using SharedTemplate = std::shared_ptr<const formats::EffectTemplate>;

struct FxEntry {
    Owner owner;
    sim::Instance instance;
};

// A material's skins, one per animation frame, and the animation that picks among them.
struct MaterialAnimation {
    std::vector<MaterialKey> keys;
    std::uint32_t mode = 0;
};
struct MaterialSkins {
    std::vector<std::size_t> frames;  // indices into `skins`
    std::optional<MaterialAnimation> animation;
};

struct Fx {
    std::shared_ptr<const formats::VtarArchive> archive;            // not saved
    std::unordered_map<std::string, SharedTemplate> templates;      // lower-cased name; null: a miss; not saved
    std::vector<FxEntry> instances;
    sim::Rng16 rng{0x1234, 0x5EED};  // a = lo, b = hi
    std::uint32_t seed = 1;
    std::uint64_t next_id = 1;
    std::vector<sim::Cue> stops;
    std::optional<std::string> light_template;
    std::vector<std::string> owner_materials;  // prepared as flagged (chunk) materials
    std::optional<std::size_t> light_skin;     // not saved, nor are the two below
    std::vector<platform::SpriteSkin> skins;
    std::unordered_map<std::string, MaterialSkins> skin_cache;  // by lump_key
    std::uint64_t archive_lookups = 0;  // directory walks made for names not yet cached
};

// Fails with "no effects.rlb" when the game folder has none or it cannot be read; the archive
// reader's error when it is no archive. system.rlb's shade.wea names the light template.
platform::Result<Fx> load_effects(const std::filesystem::path& game_folder);
// A store over an archive already read, for a world built from memory.
Fx effects_from_archive(std::shared_ptr<const formats::VtarArchive> archive,
                        const formats::VtarArchive* system = nullptr);

// The name's lower-cased key; "#lump" is appended for a flagged material.
std::string lump_key(std::string_view name, bool flag);

SharedTemplate find_effect_template(Fx& fx, std::string_view name);
// False, with nothing drawn or numbered, when the name has no template.
bool spawn_effect(Fx& fx, const Owner& owner, std::string_view name, const sim::Placement& placement, float scale,
                  double start_ms, bool override_mode, std::uint32_t mode);
// Entry variant + 1 when asked for (variant at most 10) and named, else or when that fails the
// first entry; owned by World. The index of the new instance, when one started.
std::optional<std::size_t> spawn_listed_effect(Fx& fx, std::span<const std::string> names, bool use_variant,
                                               std::uint8_t variant, const sim::Placement& placement, float scale,
                                               double start_ms);

void switch_effects_of_owner(Fx& fx, const Owner& owner, bool on);
// Keeps each instance's length.
void restart_effects_of_owner(Fx& fx, const Owner& owner, double now_ms, bool override_mode, std::uint32_t mode);
void mark_effects_back_to_own(Fx& fx, const Owner& owner);

// Where a building part stands now and whether its effects show.
struct PartState {
    sim::Placement frame;
    std::optional<float> level;
    bool hidden = false;
    bool hidden_unless_flagged = false;  // does not apply to templates with kFxNoSecondHide
};
using PartStates = std::map<std::pair<std::uint64_t, std::uint32_t>, std::optional<PartState>>;
void apply_building_part_states(Fx& fx, const PartStates& states);

void drop_effects_of_owner(Fx& fx, const Owner& owner);
void drop_gun_effects_of_unit(Fx& fx, std::uint64_t object);
void drop_effects_of_building(Fx& fx, std::uint64_t object);
void drop_effects_of_gone_rounds(Fx& fx, std::span<const sim::Round> rounds);
void drop_effects_of_object(Fx& fx, std::uint64_t object);
// Keeps the entries `keep` accepts, in order; a dropped entry's looping sounds stop.
template <class Keep>
void keep_effects(Fx& fx, Keep&& keep) {
    std::vector<sim::Cue> released;
    std::size_t write = 0;
    for (std::size_t i = 0; i < fx.instances.size(); ++i) {
        FxEntry& entry = fx.instances[i];
        if (keep(entry)) {
            if (write != i) fx.instances[write] = std::move(entry);
            ++write;
            continue;
        }
        auto cues = sim::take_pending_emissions(entry.instance);
        released.insert(released.end(), std::make_move_iterator(cues.begin()), std::make_move_iterator(cues.end()));
    }
    fx.instances.erase(fx.instances.begin() + static_cast<std::ptrdiff_t>(write), fx.instances.end());
    fx.stops.insert(fx.stops.end(), std::make_move_iterator(released.begin()), std::make_move_iterator(released.end()));
}
// Brings the instance's end up to now; false when it ends with its time and is done.
bool runs_on(sim::Instance& instance, double now_ms);
// Brings every instance's end up to now, then removes those that end with their time and are done.
void drop_finished_effects(Fx& fx, double now_ms);

void preload_listed_templates(Fx& fx, std::span<const std::string> names);
// Whether a named template that exists has a debris element (kind 10) with a count of 0.
bool templates_have_kind10_element(Fx& fx, std::span<const std::string> names);

// Every light of every instance at now, in instance order and then the instance's own order.
struct EffectDrawItem {
    Owner owner;
    sim::PointLight point;
};
std::vector<EffectDrawItem> effect_draw_items(const Fx& fx, double now_ms);
// The items without their owners, in order: the ground's light spots do not ask whose they are.
std::vector<sim::PointLight> collect_effect_draw_fields(std::span<const EffectDrawItem> items);

// Loads a material by name (the scene's material store).
using MaterialLoader = std::function<platform::Result<WorldMaterial>(std::string_view name)>;

// The skin of the material's base look; an equal skin already stored is reused.
platform::Result<std::size_t> material_skin(Fx& fx, const MaterialLoader& load, std::string_view name);
// The light template's skin, then the frame skins of every material the cached templates name
// (debris chunks as flagged materials) and of `owner_materials` (flagged), each material once.
// A template's material that fails to load ends it with that error; an owner material that fails
// is left for the next call.
platform::Result<void> prepare_effect_skins(Fx& fx, const MaterialLoader& load);
// The skin of the prepared material's frame at `time` of its animation (0 to 1; anything else
// shows the middle), or none when the material was not prepared.
std::optional<std::size_t> animated_skin(const Fx& fx, std::string_view name, bool flag, float time);

}  // namespace halvore::world
