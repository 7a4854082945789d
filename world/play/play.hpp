#pragma once
// The world of one running mission: every unit, clan, building, effect, camera, mode and random
// state that the step drives, the scene draws, the cockpit shows and a save keeps; and building it
// from a mission's files.
//
// The saved fields of Play come first, in the order a save writes them; the members that are never
// saved follow. An object id indexes `units`; `deleted` and the battle's per-object lists grow with
// it, so an id never indexes past them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "formats/materials.hpp"
#include "formats/mission.hpp"
#include "formats/pose.hpp"
#include "platform/error.hpp"
#include "sim/combat.hpp"
#include "sim/effects.hpp"
#include "sim/ground.hpp"
#include "sim/machine.hpp"
#include "sim/navigation.hpp"
#include "sim/ops.hpp"
#include "sim/relations.hpp"
#include "sim/weather.hpp"
#include "world/units/assembly.hpp"
#include "world/units/battle.hpp"
#include "world/bases/buildings.hpp"
#include "world/bases/construction.hpp"
#include "world/units/designs.hpp"
#include "world/bases/economy.hpp"
#include "world/bases/factory.hpp"
#include "world/units/hero.hpp"
#include "world/mission/mission_results.hpp"
#include "world/play/pick.hpp"
#include "world/play/interiors.hpp"
#include "world/play/play_fx.hpp"
#include "world/play/play_setup.hpp"
#include "world/units/power.hpp"
#include "world/units/profiles.hpp"
#include "world/mission/progress.hpp"
#include "world/bases/research.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {

// ---- Small records of the world

struct Unit {
    std::optional<std::int64_t> clan;
    std::optional<std::int64_t> named_clan;
    std::uint32_t type_word = 0;
    std::int32_t logical_id = 0;
    std::uint32_t kind = 0;  // the mission object's: 0 a building, 1 a robot
    bool announced = false;
    Designation designation;
};

// A battle object that the scene draws as plain scenery (placed kinds 2 and 3).
struct SceneryObject {
    std::uint64_t id = 0;
    std::uint64_t object = 0;  // its mission object
    std::uint32_t placed_kind = 0;
    bool operator==(const SceneryObject&) const = default;
};

// An object's footprint in the navigation: its state byte and its outline in the plane.
struct ObjectOutline {
    std::uint8_t state = 0;
    std::vector<glm::vec2> points;
    bool operator==(const ObjectOutline&) const = default;
};

struct Statics {
    std::optional<sim::Navigation> land;  // not saved
    std::vector<SceneryObject> scenery;   // not saved
    std::map<std::uint64_t, ObjectOutline> buildings;
};

struct HeardEntry {
    std::vector<std::uint64_t> contacts;
    double next_ms = 0;
};

struct VoicePick {
    std::uint16_t state = 0xACE1;
    std::optional<std::uint64_t> last;
};

struct Lens {
    float width = 1024.0f;                       // pixels
    float pixels_per_radian = 1024.0f / 1.7f;  // 602.35294
};

struct DesignStore {
    std::vector<Design> designs;
};

struct ClanPasture {
    std::optional<std::uint64_t> current;
    double until_ms = 0;
};

struct Grazing {
    std::vector<ClanPasture> clans;
    std::uint32_t seed = 0x2545F491;
};

struct Targets {
    std::vector<std::uint64_t> listed;
    std::optional<std::uint64_t> current;
    bool hostile_listed = false;
};

// ---- The mode stack and the cameras

enum class ModeTag : std::uint8_t { OnFoot = 0, Driving = 1, HqCommand = 2, Command = 3, Factory = 4, Manual = 5, GameMenu = 6 };

// OnFoot and GameMenu carry no object.
struct Mode {
    ModeTag tag = ModeTag::OnFoot;
    std::uint64_t object = 0;
    bool operator==(const Mode&) const = default;
};

struct Driving {
    std::uint64_t target = 0;
    sim::MachineControls pilot;
    bool fire_held = false;
    bool telepresence = false;
};

struct OuterCamera {
    std::optional<std::uint64_t> unit;  // none: the hero
    std::uint64_t step = 0;
    glm::vec3 goal{0.0f};
    glm::vec3 now{0.0f};
    bool moving = false;
    double since_ms = 0;
};

struct CameraFollow {
    glm::vec3 at{0.0f};
    float reach = 0;
};

struct CameraEdges {
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
};

// One smoothed speed of the HQ camera: its value, the direction pushing it (-1, 0 or +1) and
// when that push last changed (seconds).
struct CameraRate {
    float value = 0;
    std::int8_t push = 0;
    double since = 0;
    bool operator==(const CameraRate&) const = default;
};

// Sideways, forward and back, up and down, turning, tilting.
enum CameraRateIndex : std::size_t { kRateSide, kRateForward, kRateLift, kRateTurn, kRateTilt };
using CameraRates = std::array<CameraRate, 5>;

// The HQ camera, at rest as a world starts.
struct CommandCamera {
    glm::vec3 position{0.0f};
    float yaw = 1.5707964f;
    float tilt = 1.0f;
    float field = 1.04f;
    bool zoomed = false;
    std::optional<glm::vec3> held;
    std::optional<CameraFollow> follows;
    float distance = 30.0f;
    std::array<bool, 6> keys{};  // left, right, forward, backward, up, down
    CameraEdges edges;
    CameraRates rates;
    std::optional<double> moved;
};

// A piece knocked off a target, flying.
struct Flight {
    std::uint64_t target = 0;
    std::uint64_t part = 0;
    std::uint64_t node = 0;
    double start_ms = 0;
    glm::vec3 centre{0.0f};
    glm::vec3 velocity{0.0f};  // per second
    glm::vec3 axis{0.0f};
    float radius = 0;
    bool landed = false;
    std::vector<std::pair<std::uint64_t, formats::Pose>> base;
};

// ---- The world

struct Play {
    // Saved fields, in order.
    Hero hero;
    sim::Ground ground;  // not saved
    Statics statics;
    Battle battle;
    Assembly assembly;  // not saved
    Fx fx;
    formats::MaterialLibrary materials;  // not saved
    std::vector<TurretEffect> turret_effects;
    std::vector<NodeEffect> chassis_effects;
    std::vector<std::pair<std::uint64_t, bool>> critical_turns;
    std::vector<std::uint64_t> killed;
    std::set<std::uint64_t> shells;
    std::vector<Unit> units;
    Designation hero_designation;
    std::vector<formats::Clan> clans;
    std::vector<std::vector<std::uint32_t>> relations;
    sim::Attitudes attitudes;
    std::unordered_map<std::uint64_t, std::uint64_t> shield_flashes;
    std::int64_t player_clan = 0;
    std::int32_t hero_id = 0;
    Targets targets;
    std::optional<Progression> progression;
    std::vector<std::pair<std::uint64_t, Robot>> robots;
    std::vector<std::pair<std::uint64_t, Robot>> emplacements;
    std::map<std::uint64_t, HeardEntry> heard;
    std::map<std::uint64_t, Heft> weights;
    std::vector<std::string> names;
    sim::Selector selector;
    VoicePick voice_pick;
    bool capture_standby = false;
    bool building_fire_floor = false;
    bool god = false;
    std::vector<Flight> flights;
    std::vector<std::pair<sim::Round, double>> spent;
    std::unordered_map<std::uint64_t, std::pair<std::uint64_t, std::array<float, 3>>> anchors;
    std::vector<std::pair<std::uint64_t, double>> deaths;
    std::vector<sim::Event> pending_events;
    std::vector<std::pair<std::uint64_t, double>> exploding;
    std::vector<bool> deleted;  // one per unit
    std::unordered_map<std::uint64_t, std::uint64_t> unit_surfaces;
    std::optional<bool> sun_told;
    std::set<std::uint64_t> daylit;
    bool paused = false;
    std::optional<Eye> fallen;
    bool training = false;
    std::vector<Building> buildings;
    std::vector<Mode> modes{Mode{}};
    std::vector<std::uint64_t> selected;
    std::vector<Factory> factories;
    std::unordered_map<std::int64_t, DesignStore> stores;
    float ratio = 1.0f;
    std::optional<std::uint64_t> level;
    std::uint64_t spawned = 0;
    std::vector<std::uint64_t> added;
    std::vector<std::uint64_t> reskinned;
    std::vector<BuildingEffects> building_effects;
    bool gun_effects_made = false;
    Lens lens;
    std::optional<Driving> driving;
    CommandCamera command;
    std::optional<OuterCamera> outer;
    Mode outer_mode;
    float mouse_sensitivity = 1.0f;
    Commander commander;
    Construction construction;
    Economy economy;
    Research research;
    std::vector<Places> places;
    std::vector<std::uint64_t> mindless;
    std::unordered_map<std::int64_t, std::uint64_t> reserved;
    std::optional<sim::Weather> weather;
    std::uint32_t walk_seed = 0x2545F491;
    std::uint32_t flight_seed = 0x9E3779B9;
    Grazing grazing;

    // Never saved.
    std::vector<sim::Cue> sound_cues;
    std::vector<ResultCue> voice_cues;  // message texts and voices for the frame
    // None: unbuilt. Shared and never changed in place: a new navigation is a new object, which
    // tells the interiors kept over the old one apart from it.
    std::shared_ptr<const sim::Navigation> navigation;
    KeptInteriors walk_interiors;
};

// Robots, then emplacements, by object id.
Robot* find_robot(Play& play, std::uint64_t id);
const Robot* find_robot(const Play& play, std::uint64_t id);

// ---- Units made during play

// Spawned robots number their mission objects from here on, after the mission's own.
inline constexpr std::uint64_t kSpawnedObjectBase = 0x100000;

// The next free logical id: one past the largest non-negative one of the units and the hero; none
// when the largest is already the type's limit (an id is never wrapped onto a live one).
std::optional<std::int32_t> next_logical_id(const Play& play);

// The name of the clan's Nth robot: the pattern's first "-X " becomes "-N "; a pattern without it
// is kept.
std::string numbered_unit_name(std::string_view pattern, std::uint64_t n);

// Makes a robot during play and appends it to every per-object list; false, with no list
// touched, when the robot cannot be made or placed.
bool spawn_unit(Play& play, std::string_view type_path, std::optional<std::string_view> name_pattern,
                glm::vec3 position, float yaw, std::int64_t clan, std::uint32_t type_word,
                std::optional<std::int32_t> logical_id);

// ---- Building the world

// The loading screen's stage, reported as each is reached.
using LoadProgress = std::function<void(std::uint8_t stage)>;

// "Type" as a type word: an integer's bits, a real truncated toward zero (saturating, NaN as 0)
// cut to 32 bits; 0 when absent.
std::uint32_t unit_type_word(const formats::MissionObject& object);

// Replaces the world's places with those of its buildings as they now stand.
void rebuild_places(Play& play, const formats::MissionData& mission);

// `mission_file` is the mission's data file: its folder holds the map. None when the mission has
// no hero object.
platform::Result<std::optional<Play>> play_from_mission(const std::filesystem::path& game_folder,
                                                        const formats::MissionData& mission,
                                                        const std::filesystem::path& mission_file,
                                                        std::optional<std::uint64_t> level,
                                                        const LoadProgress& progress);

}  // namespace halvore::world
