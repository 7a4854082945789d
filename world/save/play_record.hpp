#pragma once
// The saved form of the world: Play, a map of 74 keys in declaration order, with the statics and
// the weather beneath it.
//
// Layout: hero, ground (null), statics, battle, assembly (null), fx, materials (null),
// turret_effects, chassis_effects, critical_turns [(u64, bool)], killed [u64], shells [u64]
// ascending, units [Unit], hero_designation, clans [Clan], relations [[u32]], attitudes,
// shield_flashes {u64: u64}, player_clan: i64, hero_id: i32, targets, progression, robots,
// emplacements, heard {u64: Hearing}, weights, names [text], selector, voice_pick,
// capture_standby, building_fire_floor, god, flights [Flight], spent [(Round, f64)], anchors
// {u64: (u64, [f32; 3])}, deaths [(u64, f64)], pending_events [Event], exploding [(u64, f64)],
// deleted [bool], unit_surfaces {u64: u64}, sun_told: bool?, daylit [u64] ascending, paused,
// fallen: Eye?, training, buildings [Building], modes [Mode], selected [u64], factories [Factory],
// stores {i64: DesignStore}, ratio: f32,
// level: u64?, spawned: u64, added [u64], reskinned [u64], building_effects [BuildingEffects], gun_effects_made,
// lens, driving, command: CommandCamera, outer: OuterCamera? (null while the view is off),
// outer_mode: Mode, mouse_sensitivity: f32, commander, construction, economy, research, places,
// mindless [u64], reserved {i64: u64}, weather: Weather?, walk_seed: u32, flight_seed: u32,
// grazing. Hash maps are written in ascending key order.
//   Statics land (null), scenery (null), buildings {u64: [Contour, [[f32; 2]]]}
//   Weather atmosphere (null), snow, rain: Downfall; storm: Storm (the skin slots are the scene's)
// ground, assembly, materials, land, scenery and atmosphere come from the mission on a load.
// The fields named in `later_play_fields` are written as null too and taken from the freshly
// built mission until their records are written.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "world/play/play.hpp"
#include "world/save/bases.hpp"
#include "world/save/body.hpp"
#include "world/save/clans.hpp"
#include "world/save/combat.hpp"
#include "world/save/construction.hpp"
#include "world/save/context.hpp"
#include "world/save/economy.hpp"
#include "world/save/effects.hpp"
#include "world/save/events.hpp"
#include "world/save/kinds.hpp"
#include "world/save/points.hpp"
#include "world/save/progression.hpp"
#include "world/save/robot.hpp"
#include "world/save/world_records.hpp"

namespace halvore::world::save {

struct MissionGround {
    static constexpr std::string_view missing = "the mission has no ground";
    static bool take(Play& m, sim::Ground& out) {
        out = std::move(m.ground);
        return true;
    }
};
struct MissionAssembly {
    static constexpr std::string_view missing = "the mission has no assembly";
    static bool take(Play& m, Assembly& out) {
        out = std::move(m.assembly);
        return true;
    }
};
struct MissionMaterials {
    static constexpr std::string_view missing = "the mission has no materials";
    static bool take(Play& m, formats::MaterialLibrary& out) {
        out = std::move(m.materials);
        return true;
    }
};
struct MissionAreals {
    static constexpr std::string_view missing = "the mission has no areals";
    static bool take(Play& m, std::optional<sim::Navigation>& out) {
        out = std::move(m.statics.land);
        return true;
    }
};
struct MissionScenery {
    static constexpr std::string_view missing = "the mission has no scenery";
    static bool take(Play& m, std::vector<SceneryObject>& out) {
        out = std::move(m.statics.scenery);
        return true;
    }
};
struct MissionAtmosphere {
    static constexpr std::string_view missing = "the mission has no atmosphere";
    static bool take(Play& m, formats::Atmosphere& out) {
        if (!m.weather) return false;
        out = std::move(m.weather->atmosphere);
        return true;
    }
};

constexpr auto describe_record(Of<Statics>) {
    return record("Statics", field_with<Relinked<MissionAreals>>("land", &Statics::land),
                  field_with<Relinked<MissionScenery>>("scenery", &Statics::scenery),
                  field("buildings", &Statics::buildings));
}

// The scene's skins, set when the scene is built for the loaded world.
constexpr auto runtime_members(Of<sim::Weather>) {
    return std::tuple{&sim::Weather::snow_skin, &sim::Weather::rain_skin};
}
constexpr auto describe_record(Of<sim::Weather>) {
    using W = sim::Weather;
    return record("Weather", field_with<Relinked<MissionAtmosphere>>("atmosphere", &W::atmosphere),
                  field_with<As<SavedDownfall>>("snow", &W::snow), field_with<As<SavedDownfall>>("rain", &W::rain),
                  field_with<As<SavedStorm>>("storm", &W::storm));
}

template <class M>
struct HashedOf;
template <class K, class V, class H, class E, class A>
struct HashedOf<std::unordered_map<K, V, H, E, A>> {
    using type = As<std::map<K, V>>;
};
template <auto Member>
using Hashed = typename HashedOf<std::remove_cvref_t<decltype(std::declval<Play>().*Member)>>::type;

// The frame's sound and voice queues, and the paths' navigation and interiors, built again for a
// loaded world.
constexpr auto runtime_members(Of<Play>) {
    return std::tuple{&Play::sound_cues, &Play::voice_cues, &Play::navigation, &Play::walk_interiors};
}
constexpr auto describe_record(Of<Play>) {
    using P = Play;
    return record(
        "Play", field("hero", &P::hero),
        field_with<Relinked<MissionGround>>("ground", &P::ground), field("statics", &P::statics),
        field("battle", &P::battle),
        field_with<Relinked<MissionAssembly>>("assembly", &P::assembly), field("fx", &P::fx),
        field_with<Relinked<MissionMaterials>>("materials", &P::materials),
        field("turret_effects", &P::turret_effects), field("chassis_effects", &P::chassis_effects),
        field("critical_turns", &P::critical_turns), field("killed", &P::killed), field("shells", &P::shells),
        field("units", &P::units), field("hero_designation", &P::hero_designation), field("clans", &P::clans),
        field("relations", &P::relations), field("attitudes", &P::attitudes),
        field_with<Hashed<&P::shield_flashes>>("shield_flashes", &P::shield_flashes),
        field("player_clan", &P::player_clan), field("hero_id", &P::hero_id), field("targets", &P::targets),
        field("progression", &P::progression),
        field("robots", &P::robots),
        field("emplacements", &P::emplacements), field("heard", &P::heard),
        field("weights", &P::weights), field("names", &P::names),
        field("selector", &P::selector), field("voice_pick", &P::voice_pick),
        field("capture_standby", &P::capture_standby), field("building_fire_floor", &P::building_fire_floor),
        field("god", &P::god), field("flights", &P::flights), field("spent", &P::spent),
        field_with<Hashed<&P::anchors>>("anchors", &P::anchors), field("deaths", &P::deaths),
        field("pending_events", &P::pending_events), field("exploding", &P::exploding),
        field("deleted", &P::deleted), field_with<Hashed<&P::unit_surfaces>>("unit_surfaces", &P::unit_surfaces),
        field("sun_told", &P::sun_told), field("daylit", &P::daylit), field("paused", &P::paused),
        field("fallen", &P::fallen), field("training", &P::training),
        field("buildings", &P::buildings), field("modes", &P::modes),
        field("selected", &P::selected), field("factories", &P::factories),
        field_with<Hashed<&P::stores>>("stores", &P::stores), field("ratio", &P::ratio), field("level", &P::level),
        field("spawned", &P::spawned), field("added", &P::added), field("reskinned", &P::reskinned),
        field("building_effects", &P::building_effects),
        field("gun_effects_made", &P::gun_effects_made), field("lens", &P::lens),
        field("driving", &P::driving), field("command", &P::command),
        field("outer", &P::outer), field("outer_mode", &P::outer_mode),
        field("mouse_sensitivity", &P::mouse_sensitivity), field("commander", &P::commander),
        field("construction", &P::construction), field("economy", &P::economy),
        field("research", &P::research),
        field("places", &P::places), field("mindless", &P::mindless),
        field_with<Hashed<&P::reserved>>("reserved", &P::reserved), field("weather", &P::weather),
        field("walk_seed", &P::walk_seed), field("flight_seed", &P::flight_seed), field("grazing", &P::grazing));
}

inline constexpr std::size_t play_key_count = 74;

// The fields of Play held as null and taken from the fresh mission until their records land.
inline constexpr std::array<std::string_view, 0> later_play_fields = {};

bool is_later_play_field(std::string_view name);
// The world's digest over the fields a save holds: a world and the same world saved and loaded
// back give the same value.
std::uint64_t digest_saved_play(const Play& play);

// The battle's combat and explosions and the robots, the lists in runs of elements, are written on
// threads beside this one, each into a buffer of its own, and spliced in where a write in order
// puts them, so the bytes are that write's; the threads are joined before it returns. Without a
// thread to be had a part is written in place. Buffers given are written into (and kept as they
// grew).
EncodeStatus write_play(Encoder& e, const Play& play, PlayAside* aside = nullptr);
// Reads Play with the save context installed; the fresh mission in it supplies what the save
// does not hold. Its largest fields are read on threads beside this one, joined before it
// returns; `meanwhile`, when given, is called on this thread with the offset past Play while
// they are read, for work on the items after it that touches neither the value nor the context.
// A read that fails anywhere is read again in file order, so it fails as that read does.
using ReadMeanwhile = std::function<void(std::uint64_t end)>;
DecodeResult<Play> read_play(Decoder& d, const ReadMeanwhile& meanwhile = {});

// The check of every index and id the loaded world holds against the lists it points into: none,
// or what points outside.
std::optional<std::string> check_loaded_play(const Play& play);

}  // namespace halvore::world::save
