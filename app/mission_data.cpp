/*
 * Finds a mission on disk, parses it and builds a world from it that is ready to run.
 * load_mission_data fills a MissionRecord, and build_play takes that record and adds controls,
 * progression, switches and weather in a fixed order. A mission without a hero still loads, but
 * build_play then gives an empty optional, which is not an error.
 */
#include "app/mission_data.hpp"

#include "formats/gamefolder.hpp"
#include "formats/reader.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "world/units/hero.hpp"
#include "world/keys/keymap.hpp"
#include "world/mission/mission_start.hpp"
#include "world/play/play_hero.hpp"

namespace halvore::app {

namespace {

// Far beyond any mission's data.tma, which holds a few thousand objects at most.
constexpr std::uint64_t kMaxMissionFileBytes = 64u << 20;

}  // namespace

// Only turns a failed lookup into an error that names the mission and the game folder; the
// matching is done by resolve_game_path.
platform::Result<std::filesystem::path> resolve_mission_folder(const std::filesystem::path& game_folder,
                                                               std::string_view mission) {
    if (auto folder = formats::resolve_game_path(game_folder, mission)) return std::move(*folder);
    return platform::fail("no mission " + std::string(mission) + " under " + platform::path_display(game_folder));
}

platform::Result<MissionRecord> load_mission_data(const std::filesystem::path& game_folder, std::string_view mission) {
    MissionRecord record;
    HV_TRY_ASSIGN(record.folder, resolve_mission_folder(game_folder, mission));
    // Looked up through the same resolver as the folder, not by joining the paths.
    const auto data_file = formats::resolve_game_path(record.folder, "data.tma");
    if (!data_file) return platform::fail("the mission has no data.tma");
    record.data_file = *data_file;
    HV_TRY_ASSIGN_CTX(const std::vector<std::uint8_t> bytes, platform::read_file(record.data_file, kMaxMissionFileBytes),
                      "cannot read " + platform::path_display(record.data_file));
    auto data = formats::read_mission_file(bytes, platform::path_display(record.data_file));
    // The parser has its own error type, converted here to the platform's.
    if (!data) return std::unexpected(data.error().to_error());
    record.data = std::move(*data);
    // Gives an index into the objects; without one record.hero stays empty and the load still
    // succeeds.
    if (const auto hero = world::find_hero_object(record.data)) {
        const formats::MissionObject& object = record.data.objects[*hero];
        record.hero = HeroStart{object.position, object.yaw};
    }
    return record;
}

// Several options are the opposite of the field they set: with fire_below on, building_fire_floor
// is off. god_mode_allowed can only hold god mode back, since the option must ask for it too.
void apply_run_switches(world::Play& play, const Options& options, bool god_mode_allowed) {
    play.hero.robot.steady = !options.sway;
    play.capture_standby = !options.capture_idle;
    play.building_fire_floor = !options.fire_below;
    if (play.progression) play.progression->progress.win_is_final = !options.play_on;
    if (options.god_mode && god_mode_allowed) world::enable_god_mode(play);
}

platform::Result<std::optional<world::Play>> build_play(const std::filesystem::path& game_folder,
                                                        const MissionRecord& mission, const Options& options,
                                                        const world::LoadProgress& progress) {
    HV_TRY_ASSIGN(std::optional<world::Play> built,
                  world::play_from_mission(game_folder, mission.data, mission.data_file, options.level, progress));
    // Must come before the dereference below: success with no world inside is a valid result.
    if (!built) return built;
    world::Play& play = *built;
    HV_TRY(world::install_hero_controls(play, world::keys::load_key_bindings(game_folder, options.game_keys)));
    HV_TRY_CTX(world::prepare_mission_play(play, game_folder, mission.folder, mission.data), "no mission progression");
    // Comes after prepare_mission_play because apply_run_switches skips the rule about a final win
    // when the play has no progression.
    apply_run_switches(play, options, true);
    // A screenshot run begins with no outcome; the mission picture sets the option's outcome
    // itself once its steps have run.
    if (play.progression) play.progression->progress.outcome = options.screenshot ? std::nullopt : options.outcome;
    world::install_weather(play, mission.folder);
    // The progress callback may be empty, and calling an empty one would throw.
    if (progress) progress(9);
    return built;
}

}  // namespace halvore::app
