/*
 * Runs a mission without a window and reports it as text. make_text_play builds the play, fresh or
 * from a save; run_text_play then applies the start switches, feeds scripted keys and mouse
 * movement tick by tick, steps the world, and prints what happened. Everything works on one play
 * object that is changed in place, so the order of switches, key presses and steps decides the
 * result. press_named_key is the route from a key name to a command or a machine control, and it
 * shares the list of held keys with its caller. Status and results go to stdout, complaints and
 * the phase trace to stderr.
 */
#include "app/runs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "formats/gamefolder.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "app/camera.hpp"
#include "app/chronicle.hpp"
#include "app/play_session.hpp"
#include "app/slots.hpp"
#include "world/scene/feed.hpp"
#include "world/play/build_orders.hpp"
#include "world/play/readings.hpp"
#include "world/play/commands.hpp"
#include "world/play/modes.hpp"
#include "world/play/play_orders.hpp"
#include "world/play/selection.hpp"
#include "world/play/views.hpp"
#include "world/units/hero.hpp"
#include "world/step/play_step.hpp"
#include "world/step/mission_reporting.hpp"

namespace halvore::app {

using platform::fail;

namespace {

// The shortest decimal that reads back as the same float, never in exponent form.
std::string float_text(float value) {
    // Fixed notation is longest at the extremes: 39 digits before the point for the largest float,
    // and somewhat over 45 after it for the smallest ones. 64 bytes hold either with its sign, so
    // the error code of to_chars is not looked at.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

void complain(std::string_view line) { fmt::print(stderr, "{}\n", line); }

float heading_of(const sim::Walker& walker) { return walker.body.yaw - walker.from_heading; }

std::string target_text(const world::Play& play) {
    return play.targets.current ? fmt::format("Some({})", *play.targets.current) : "None";
}

// Each objective's state byte read as one character.
std::string objectives_text(const world::Play& play) {
    if (!play.progression) return "None";
    std::string states;
    // The state is taken as a code point, not as a number to print: 65 gives the letter A. The
    // characters stand in the order of the objectives, so a position in the string names the
    // objective.
    for (const sim::Objective& objective : play.progression->progress.objectives) platform::append_utf8(states, objective.state);
    return "Some(" + platform::quote_text(states) + ")";
}

std::uint64_t targets_alive(const world::Play& play) {
    return static_cast<std::uint64_t>(
        std::count_if(play.battle.combat.targets.begin(), play.battle.combat.targets.end(), [](const sim::Target& t) {
            // A target counts only if it is marked alive and still has at least one part with a
            // life value; a target without such parts is left out even while its alive flag is
            // set.
            return t.alive && std::any_of(t.parts.begin(), t.parts.end(), [](const sim::Part& p) { return p.life.has_value(); });
        }));
}

// Only the top of the mode stack decides. The result is null when the stack is empty or another
// mode lies on top, so a non-null result also proves that play.modes.back() exists, which
// status_lines relies on.
const world::Robot* driven_robot(const world::Play& play) {
    if (play.modes.empty()) return nullptr;
    const world::Mode& top = play.modes.back();
    if (top.tag != world::ModeTag::Driving && top.tag != world::ModeTag::Manual) return nullptr;
    return world::find_robot(play, top.object);
}

// --drive's type word: the file's little-endian word at offset 4, 0 when the file has none.
std::uint32_t drive_type_word(const std::filesystem::path& game_folder, std::string_view path) {
    const auto file = formats::resolve_game_path(game_folder, path);
    if (!file) return 0;
    const auto start = platform::read_file_start(*file, 8);
    if (!start || start->bytes.size() < 8) return 0;
    const auto& b = start->bytes;
    // Each byte is widened before it is shifted, because a byte of 0x80 or more shifted by 24
    // would not fit a signed int. The bytes 04 00 00 80 give 0x80000004.
    return static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8 |
           static_cast<std::uint32_t>(b[6]) << 16 | static_cast<std::uint32_t>(b[7]) << 24;
}

// For callers that have no use for what happened in the step: kills during these steps do not
// reach the list that run_text_play prints.
void step_dropping_events(world::Play& play, world::StepLook look = {}) { world::play_step(play, world::kStepMs, look); }

// --drive: a unit of the file's type next to the hero, stepped once so that it stands, then boarded.
void drive_switch(world::Play& play, const std::string& path) {
    // Taken from where the hero stands now, 8 along x and 1 up, so switches that move the hero
    // must have run before this one.
    const glm::vec3 at = play.hero.robot.walker.body.position + glm::vec3(8.0f, 0.0f, 1.0f);
    const world::SpawnRecord record{path, std::nullopt, drive_type_word(play.assembly.folder, path)};
    if (!world::spawn_unit_from_record(play, record, play.player_clan, at, play.hero.robot.walker.body.yaw)) {
        complain("--drive: " + path + " is not a robot");
        return;
    }
    step_dropping_events(play);
    // The spawned unit is addressed as the last entry of play.units. That holds as long as
    // spawning appends and the single step in between adds no further unit.
    if (!world::enter_robot(play, play.units.size() - 1)) complain("--drive: cannot board " + path);
}

// The lower-cased type name (its unit file) of the mission object behind an object id; none for
// objects made in play.
std::optional<std::string> mission_object_name(const world::Play& play, const MissionRecord& mission, std::uint64_t id) {
    // Two lookups, each with its own bound: the object id indexes battle.objects, and the number
    // found there indexes the mission's objects. If battle.objects[3] is 17, id 3 gets the type
    // name of mission object 17.
    if (id >= play.battle.objects.size()) return std::nullopt;
    const std::size_t object = play.battle.objects[id];
    if (object >= mission.data.objects.size()) return std::nullopt;
    return platform::ascii_lower(mission.data.objects[object].type_name);
}

// The comparison is exact, and mission_object_name returns lower case, so the ending has to be
// lower case too. An object without a name matches nothing.
bool name_ends_with(const std::optional<std::string>& name, std::string_view end) {
    return name && std::string_view(*name).ends_with(end);
}

// The target selection moved on until it names the object, at most once more than it has entries.
bool select_object(world::Play& play, std::uint64_t id) {
    // The bound ends the search when the id is not in the list, since cycling would otherwise go
    // round for good. With 3 entries there are at most 4 moves.
    const std::size_t tries = play.targets.listed.size() + 1;
    for (std::size_t n = 0; n < tries && play.targets.current != id; ++n) {
        sim::ListSelection<std::uint64_t> s{.chosen = play.targets.current.has_value(),
                                            .value = play.targets.current.value_or(0),
                                            .list = play.targets.listed};
        if (!sim::cycle_to_next(s)) break;
        // The selection works on a copy of the list; only the chosen value is carried back, so
        // play.targets.listed stays as it was. When the id is not found, the target reached last
        // remains selected.
        play.targets.current = s.value;
    }
    return play.targets.current == id;
}

world::PilotView eye_view(const world::Eye& eye) {
    world::PilotView view;
    view.eye = eye.position;
    view.forward = eye.forward;
    return view;
}

void face_switch(world::Play& play, const MissionRecord& mission, const FacePlace& face) {
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        if (!name_ends_with(mission_object_name(play, mission, id), face.name)) continue;
        // Only the first object whose name matches is tried. If there is no room near it, the loop
        // ends and the complaint below is the same as for a name that matched nothing.
        if (world::place_hero_near(play, id, face.distance, 0.0f)) return;
        break;
    }
    complain("--face: no place " + float_text(face.distance) + " from an object " + face.name);
}

void pod_switch(world::Play& play, const MissionRecord& mission, const std::string& name) {
    for (std::uint64_t id = 0; id < play.units.size(); ++id) {
        if (!name_ends_with(mission_object_name(play, mission, id), name)) continue;
        if (world::place_hero_at_building(play, id)) return;
        break;
    }
    complain("--pod: no building " + name + " with a pod");
}

void hq_switch(world::Play& play) {
    std::optional<std::uint64_t> hq;
    // The extra condition stops the loop at the first command robot, so the lowest id wins.
    for (std::uint64_t id = 0; id < play.units.size() && !hq; ++id)
        if (world::is_command_robot(play, id)) hq = id;
    if (hq && world::place_hero_near(play, *hq, 12.0f, 0.0f)) {
        step_dropping_events(play);
        select_object(play, *hq);
        // The command is given twice, and the eye is read anew each time because the first one may
        // have changed the view. What the calls return is not looked at; the mode on top
        // afterwards tells whether boarding worked.
        for (int i = 0; i < 2; ++i) world::play_command(play, "CMD_ENTER_STATE", eye_view(world::current_eye(play)));
        if (world::top_mode(play) == world::Mode{world::ModeTag::HqCommand, *hq}) return;
    }
    complain("--hq: no HQ unit the hero can take and board");
}

void take_switch(world::Play& play, const MissionRecord& mission, const std::string& name) {
    for (const auto& [id, robot] : play.robots) {
        if (!name_ends_with(mission_object_name(play, mission, id), name)) continue;
        // The loop is left right after this call, whether or not it succeeded, so nothing walks on
        // through play.robots once the play may have changed.
        if (world::drive_robot_from_hq(play, id, 0)) return;
        break;
    }
    complain("--take: no unit ending in " + name + " can be taken over from a command view");
}

bool neutral_clan(const world::Play& play, std::int64_t clan) {
    // A negative number, a number past the end of the clan list and a clan of kind 3 all count as
    // neutral. With 4 clans, -1 and 4 are neutral without a lookup. The sign test has to come
    // first, or the cast would turn -1 into a huge index.
    return clan < 0 || static_cast<std::uint64_t>(clan) >= play.clans.size() ||
           play.clans[static_cast<std::size_t>(clan)].kind == 3;
}

void wingmen_switch(world::Play& play) {
    bool claimed = false;
    std::vector<std::uint64_t> ids;
    // The ids are copied out first because the loop below steps the world and claims robots, and
    // walking play.robots directly would depend on neither changing it.
    for (const auto& entry : play.robots) ids.push_back(entry.first);
    for (const std::uint64_t id : ids) {
        // Tested afresh for each id, since earlier rounds have stepped the world. Unlike the other
        // switches this one goes on after a success and tries every neutral robot; the hero ends
        // up beside the last one he could be placed near.
        if (id >= play.units.size() || !play.units[id].clan || !neutral_clan(play, *play.units[id].clan)) continue;
        if (!world::place_hero_near(play, id, 12.0f, 3.5f)) continue;
        step_dropping_events(play);
        if (select_object(play, id) && world::claim_neutral_robot(play)) claimed = true;
    }
    if (!claimed) complain("--wingmen: no neutral warbot the hero can take");
}

constexpr std::uint32_t kBuilderMask = 0x1004000;
// Holds both bits of kBuilderMask, 0x1000000 and 0x4000, and adds 0x10000 and 0x8000.
constexpr std::uint32_t kCapturerMask = 0x101c000;
constexpr std::uint32_t kMineType = 0x80000004;

// --build: the first builder sent to put a mine up on the ground at the point.
void build_switch(world::Play& play, Point2 at) {
    const std::vector<std::uint64_t> builders = world::collect_units_of_type(play, kBuilderMask);
    const auto ground = sim::ground_contact(play.ground, at.x, at.y, 100000.0f);
    // Without a ground contact the order is still given, at height 0, and order_build decides
    // whether it can be carried out.
    const float height = ground ? ground->point.z : 0.0f;
    if (builders.empty() || !world::order_build(play, builders[0], kMineType, {at.x, at.y, height}, 0.0f))
        complain("--build: no builder can build a mine at " + float_text(at.x) + ", " + float_text(at.y));
}

// --capture: the player's small and middle units that may capture are selected and sent to.
void capture_switch(world::Play& play) {
    std::vector<std::uint64_t> capturers;
    for (const std::uint64_t id : world::collect_units_of_type(play, kCapturerMask)) {
        const std::uint8_t size = world::unit_designation(play, id);
        if (size == 1 || size == 2) capturers.push_back(id);
    }
    // Replaces whatever was selected before, also with an empty list when no unit qualifies.
    play.commander.units = capturers;
    world::order_selected_units(play, 2);
    if (capturers.empty()) complain("--capture: no unit of the player's clan may capture");
}

// The order matters. The switches that place the hero come first, and a later one overrides an
// earlier one. --drive puts its unit beside the place they settled on, --hq comes before --take
// because taking a unit over needs a command view, and --wingmen moves the hero again and so
// follows all of these.
void apply_start_switches(world::Play& play, const MissionRecord& mission, const Options& options) {
    if (options.face) face_switch(play, mission, *options.face);
    if (options.pod) pod_switch(play, mission, *options.pod);
    if (options.at && !world::place_hero_at(play, options.at->x, options.at->y, options.at->z, options.at->yaw))
        complain("--at: no ground at " + float_text(options.at->x) + ", " + float_text(options.at->y));
    if (options.drive) drive_switch(play, *options.drive);
    if (options.hq) hq_switch(play);
    if (options.take) take_switch(play, mission, *options.take);
    if (options.build) build_switch(play, *options.build);
    if (options.wingmen) wingmen_switch(play);
    if (options.capture) capture_switch(play);
}

// A --keys press goes down at the first tick whose world time has reached its time, and up two
// ticks later, as a --tap does; a held key goes down or up at that tick, and a mouse movement
// adds to that tick's look. Shell keys and clicks, which need a window, have no part in the text run.
template <class Press>
glm::vec2 scripted_keys(const std::vector<ScriptedKey>& keys, std::uint32_t t, Press&& press) {
    const auto tick_of = [](double at_ms) {
        // Rounds up, so a press never comes before its time, and negative times count as 0. Were a
        // step 10 ms long, a press at 25 ms would go down at tick 3 and up at tick 5.
        return static_cast<std::uint64_t>(std::max(0.0, std::ceil(at_ms / world::kStepMs)));
    };
    glm::vec2 moved(0.0f);
    for (const ScriptedKey& entry : keys) {
        // An infinite or NaN time has no tick, and converting it to an integer would be undefined,
        // so the entry is passed over.
        if (!std::isfinite(entry.at_ms)) continue;
        const std::uint64_t tick = tick_of(entry.at_ms);
        if (const auto* key = std::get_if<key_action::Press>(&entry.action)) {
            if (t == tick) press(key->key, true);
            if (t == tick + 2) press(key->key, false);
        } else if (const auto* hold = std::get_if<key_action::Hold>(&entry.action); hold && t == tick) {
            press(hold->key, hold->down);
        } else if (const auto* move = std::get_if<key_action::Move>(&entry.action); move && t == tick) {
            // Summed, so several movements that fall on the same tick act together as one.
            moved += glm::vec2(move->dx, move->dy);
        }
    }
    return moved;
}

// A cue that carries a text is said; with the chronicle, at its time.
void print_cues(world::Play& play, bool chronicle) {
    // The exchange empties the queue while it is read, so no cue is told twice. Cues of another
    // kind than 0 are dropped without a word.
    for (const world::ResultCue& cue : std::exchange(play.voice_cues, {})) {
        if (cue.kind != 0) continue;
        if (chronicle)
            fmt::print("t {:7.1f}  says   {}\n", play.hero.robot.time_ms / 1000.0, cue.text);
        else
            fmt::print("  says: {}\n", cue.text);
    }
}

// The text run has no sound; it tells when the weather's looping sound starts, changes or stops.
void trace_weather_sound(const world::Play& play, std::optional<std::string>& playing) {
    const auto loop = world::weather_sound(play);
    std::optional<std::string> name;
    if (loop) name = loop->first;
    // Only the names are compared: a loop whose level changes while its name stays gives no new
    // line. Since playing starts out empty, a run that begins without weather sound prints no
    // "off" line.
    if (name == playing) return;
    playing = name;
    if (loop)
        fmt::print("t {:7.1f}  ambient loop {} at {:.1f} dB\n", play.hero.robot.time_ms / 1000.0, loop->first, loop->second);
    else
        fmt::print("t {:7.1f}  ambient loop off\n", play.hero.robot.time_ms / 1000.0);
}

std::string killed_line(const std::vector<std::uint64_t>& killed) {
    return fmt::format("killed mission objects [{}]\n", fmt::join(killed, ", "));
}

}  // namespace

std::string mission_line(std::string_view mission, const MissionRecord& data) {
    std::string hero;
    if (data.hero) {
        const glm::vec3 p = data.hero->position;
        // Carries its own leading comma, so the line reads properly when the mission has no hero
        // and this text stays empty.
        hero = fmt::format(", hero at ({:.1f}, {:.1f}, {:.1f}) facing {:.3f}", p.x, p.y, p.z, data.hero->yaw);
    }
    return fmt::format("{}: map {}, {} objects, {} clans{}\n", mission, formats::mission_name(data.data),
                       data.data.objects.size(), data.data.clans.size(), hero);
}

void print_mission_line(std::string_view mission, const MissionRecord& data) {
    fmt::print("{}", mission_line(mission, data));
    std::fflush(stdout);
}

platform::Result<std::optional<TextPlay>> make_text_play(const std::filesystem::path& game_folder,
                                                         const MissionRecord& data, const Options& options,
                                                         const std::optional<LoadedSave>& save) {
    // Without a save, a mission that yields no play is passed on as an empty result; below, with a
    // save, the same case is an error because there is nothing to take the saved state up into.
    if (!save) return build_play(game_folder, data, options, [](std::uint8_t) {});
    HV_TRY(check_save_against_install(game_folder, *save));
    // The mission is first built anew at the level stored in the save, and the saved state is then
    // laid over that build. The check against the install comes before, so an unfit save fails
    // before the building starts.
    HV_TRY_ASSIGN(std::optional<TextPlay> fresh,
                  build_play(game_folder, data, options_for_restart(options, save->head.level), [](std::uint8_t) {}));
    if (!fresh) return fail("the mission has no hero");
    HV_TRY_ASSIGN(world::save::RestoredPlay restored, take_up_saved_play(*save, std::move(*fresh), options));
    world::reset_transient_state(restored.play);
    return std::optional<TextPlay>(std::move(restored.play));
}

namespace {

bool held_shift(const std::vector<std::string>& held) {
    return std::find_if(held.begin(), held.end(), [](const std::string& k) {
               return k == "SCAN_LSHIFT" || k == "SCAN_RSHIFT";
           }) != held.end();
}

// A number from 1 to 9 after SCAN_W_: one optional '+', digits only.
std::optional<std::uint8_t> wingman_digit(std::string_view name) {
    constexpr std::string_view prefix = "SCAN_W_";
    if (!name.starts_with(prefix)) return std::nullopt;
    std::string_view digits = name.substr(prefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // Checked by hand so that a second sign is refused, as in "SCAN_W_++3". "SCAN_W_3",
    // "SCAN_W_+3" and "SCAN_W_03" all give 3, while "SCAN_W_0", "SCAN_W_10" and a bare "SCAN_W_"
    // give nothing.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 9) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

world::PilotView pilot_view(const TextPlay& play, const std::vector<std::string>& held, float aspect) {
    const world::Eye eye = world::pilot_eye(play);
    const Mat4 m = camera_view_projection(eye_of(eye), aspect);
    world::PilotView view;
    view.eye = eye.position;
    view.forward = eye.forward;
    view.shift = held_shift(held);
    // The flat matrix is stored column after column: column 1, row 2 is m[6].
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) view.view_projection[c][r] = m[static_cast<std::size_t>(c * 4 + r)];
    return view;
}

// For commands given outside the key handling: shift and the projection keep the defaults of
// PilotView, so no aspect ratio or held keys are needed.
world::PilotView identity_view(const TextPlay& play) {
    const world::Eye eye = world::pilot_eye(play);
    world::PilotView view;
    view.eye = eye.position;
    view.forward = eye.forward;
    return view;
}

}  // namespace

// A key is offered to its takers in a fixed order: quick save and load, the HQ camera, the wingman
// digits, the machine, and last the command bound to it. The first two end the call when they take
// the key. Releases get no further than the machine, since commands fire on the press. Both
// quick_slot and cockpit may be null.
void press_named_key(TextPlay& play, const world::keys::KeyBindings& bindings, std::vector<std::string>& held,
                     std::optional<TextPlay>* quick_slot, std::string_view name, bool down, float aspect,
                     world::Cockpit* cockpit) {
    // Asked anew at each use rather than stored, because handling the key can change the mode
    // partway through.
    const auto hq_active = [&] {
        const world::ModeTag active = world::active_mode(play).tag;
        return active == world::ModeTag::HqCommand || active == world::ModeTag::Command;
    };
    // Read once on entry, so the machine test further down still goes by the mode in which the key
    // arrived, even if control_machine has changed it since.
    const world::ModeTag top = world::top_mode(play).tag;
    const bool machine = top == world::ModeTag::OnFoot || top == world::ModeTag::Driving || top == world::ModeTag::Manual;
    const auto at = std::find(held.begin(), held.end(), name);
    const auto release = [&] {
        if (const auto it = std::find(held.begin(), held.end(), name); it != held.end()) held.erase(it);
    };
    if (down) {
        const auto command = world::keys::key_command_of_scan(bindings, name, held, hq_active());
        if (command == "CMD_QUICK_SAVE") {
            const bool decided = play.progression && play.progression->progress.outcome.has_value();
            // Copies the whole play. Nothing is stored in training or once the mission is decided,
            // but the key is used up all the same and is not entered as held.
            if (quick_slot && !play.training && !decided) *quick_slot = play;
            return;
        }
        if (command == "CMD_QUICK_LOAD") {
            if (quick_slot && *quick_slot && !(*quick_slot)->training) {
                // Loads from a copy, so the slot keeps its state and can be loaded again. The
                // modes are cleared on that copy before it replaces the running play.
                TextPlay loaded = **quick_slot;
                world::clear_mode_stack(loaded);
                play = std::move(loaded);
                // The held keys belong to the play that was just replaced; left in the list, they
                // would take part in the key lookups of the loaded one.
                held.clear();
            }
            return;
        }
    }
    if (hq_active()) {
        const auto command = world::keys::key_command_of_scan(bindings, name, held, true);
        // Sent for presses and releases alike, so the camera learns when a key is let go. A key it
        // does not take falls through to the handling below.
        if (command && world::hq_camera_key(play, *command, down)) {
            if (down && at == held.end()) held.emplace_back(name);
            if (!down) release();
            return;
        }
    }
    const auto digit = wingman_digit(name);
    // While the wingman selector is open a digit key belongs to it alone: the press gives the
    // order, and the release is swallowed here instead of reaching the machine.
    if (digit && play.selector.state != sim::SelectorState::Off) {
        if (down) world::order_wingmen(play, *digit);
    } else if (machine) {
        world::control_machine(play, name, down);
    }
    if (!down) return release();
    // A key pressed again while down is not entered twice, so a single release is enough to remove
    // it.
    if (std::find(held.begin(), held.end(), name) == held.end()) held.emplace_back(name);
    // Looked up only now, with the key itself among the held ones and in the mode that may have
    // changed above, so the result can differ from the lookups made earlier in this call.
    const auto command = world::keys::key_command_of_scan(bindings, name, held, hq_active());
    if (!command) return;
    if (cockpit && world::cockpit_command(*cockpit, play, *command)) return;
    // These commands mean something only to a cockpit. When there is none, or it declined them,
    // they are dropped here and do not reach play_command.
    static constexpr std::string_view kCockpitOnly[] = {"CMD_PAGER", "CMD_INC_MAP_ALPHA", "CMD_DEC_MAP_ALPHA",
                                                        "CMD_PILOT_MISSION_OBJ", "CMD_PILOT_SATELLITE_MAP"};
    // The menu can be toggled in any mode; the other commands need the hero on foot, driving or in
    // manual mode.
    if (*command == "CMD_GAME_MENU") {
        world::toggle_game_menu(play);
    } else if (std::find(std::begin(kCockpitOnly), std::end(kCockpitOnly), *command) == std::end(kCockpitOnly) &&
               machine) {
        world::play_command(play, *command, pilot_view(play, held, aspect));
    }
}

void run_text_play(TextPlay& play, const MissionRecord& mission, const Options& options) {
    apply_start_switches(play, mission, options);
    // A copy, because a quick load assigns over the whole play while press_named_key is still
    // holding a reference to the bindings.
    const world::keys::KeyBindings bindings = play.assembly.key_maps;
    std::vector<std::string> held;
    std::optional<TextPlay> quick_slot;
    // A height of 0 is replaced by 1 to keep the division defined.
    const float aspect =
        static_cast<float>(options.size.width) / static_cast<float>(options.size.height == 0 ? 1 : options.size.height);
    const world::StepLook look{options.mouse.x, options.mouse.y};
    std::vector<std::uint64_t> killed;
    std::vector<sim::Event> events;
    // With --trace the phases that ran go to stderr after the first tick and whenever they change.
    std::vector<world::StepPhase> ran, last_ran;
    const world::PhaseTrace tracer = [&](world::StepPhase phase, const world::StepState&) { ran.push_back(phase); };
    const world::PhaseTrace* trace = options.headless && options.trace ? &tracer : nullptr;
    std::optional<ChronicleSnapshot> chronicle;
    std::optional<bool> told;
    std::optional<std::string> weather_loop;
    if (options.headless && options.log) {
        std::string lines;
        // Taken after the start switches and before the first tick, so the chronicle compares
        // against the state in which the run begins.
        chronicle = chronicle_snapshot(play, lines);
        fmt::print("{}", lines);
    }
    for (std::uint32_t t = 0; t < options.ticks; ++t) {
        const auto press = [&](const std::string& key, bool down) {
            press_named_key(play, bindings, held, &quick_slot, key, down, aspect);
        };
        // Presses come before releases within a tick: if both fall on the same one, the keys go
        // down and up again before the world is stepped.
        if (t == options.press)
            for (const std::string& key : options.hold) press(key, true);
        if (options.release == t)
            for (const std::string& key : options.hold) press(key, false);
        for (const KeyTap& tap : options.taps) {
            if (t == tap.tick) press(tap.key, true);
            // A tap at tick 10 is down for the steps of ticks 10 and 11 and comes up before that
            // of tick 12.
            if (t == static_cast<std::uint32_t>(tap.tick + 2u)) press(tap.key, false);
        }
        const glm::vec2 moved = scripted_keys(options.keys, t, press);
        world::update_machine_keys(play);
        world::update_command_camera(play, play.hero.robot.time_ms / 1000.0, {});
        // The tracer only appends, so the list has to be emptied before each step or it would grow
        // over the run and differ from last_ran every time.
        ran.clear();
        world::play_step_into(play, world::kStepMs, {look.horizontal + moved.x, look.vertical + moved.y}, events, trace);
        // Nothing here plays the step's sounds: their cues would only pile up over a long run.
        play.sound_cues.clear();
        // The test for tick 0 prints the first line even if no phase ran, when the list would
        // equal the still empty last_ran.
        if (trace && (t == 0 || ran != last_ran)) {
            fmt::print(stderr, "{}", phase_trace_line(t, ran));
            last_ran = ran;
        }
        // The ids are turned into mission object numbers at once, while battle.objects matches
        // these events; ids past its end are skipped.
        for (const std::uint64_t id : world::killed_targets(events))
            if (id < play.battle.objects.size()) killed.push_back(play.battle.objects[id]);
        // What follows is the text report. A run that is not headless prints none of it and does
        // not stop at an outcome either, so it goes through all its ticks.
        if (!options.headless) continue;
        trace_weather_sound(play, weather_loop);
        print_cues(play, chronicle.has_value());
        if (chronicle) {
            std::string lines;
            chronicle_mission(*chronicle, play, lines);
            // Reached only with the chronicle on, which takes the place of the regular status
            // lines; otherwise one is printed after ticks 60, 120 and so on.
            fmt::print("{}", lines);
        } else if ((static_cast<std::uint64_t>(t) + 1) % 60 == 0) {
            print_status_line(play);
        }
        // A decided mission ends the run with its result; with --play-on the run goes on, and each
        // new outcome is told once.
        if (const auto outcome = world::mission_outcome(play); outcome && outcome != told) {
            fmt::print("mission {} after {} ticks\n", *outcome ? "won" : "lost", t + 1);
            if (!options.play_on) break;
            told = outcome;
        }
    }
    if (options.headless && !killed.empty()) fmt::print("{}", killed_line(killed));
    std::fflush(stdout);
    // Gives one command and lets the world run on for some ticks with the constant mouse look. The
    // view is taken at the moment of the command, so each repeat starts from where the previous
    // steps left the eye.
    const auto command_then = [&](std::string_view command, int ticks) {
        world::play_command(play, command, identity_view(play));
        for (int i = 0; i < ticks; ++i) {
            world::update_machine_keys(play);
            step_dropping_events(play, look);
        }
    };
    for (std::uint64_t n = 0; n < options.outer; ++n) command_then("CMD_PILOT_OUTER_CAMERA", 30);
    if (options.zoom) command_then("CMD_PILOT_ZOOM_MODE", 15);
    // No steps follow, so the run ends in the state right after the command.
    if (options.tilde) command_then("CMD_PILOT_WINGMAN_MENU", 0);
}

std::string phase_trace_line(std::uint32_t tick, std::span<const world::StepPhase> phases) {
    std::string out = fmt::format("tick {} phases:", tick);
    for (const world::StepPhase phase : phases)
        out += fmt::format(" {} {};", static_cast<int>(phase), world::step_phase_rule(phase).name);
    // Takes off the semicolon after the last phase. With no phases the last character is the colon
    // of the heading, which has to stay.
    if (!phases.empty()) out.pop_back();
    return out + "\n";
}

std::string status_lines(const TextPlay& play) {
    const world::Robot& hero = play.hero.robot;
    const sim::WalkerBody& body = hero.walker.body;
    // A turret without a camera looks nowhere rather than stopping the run.
    const glm::vec3 look = [&] {
        const auto eye = world::hero_turret_camera(play.hero);
        return eye ? eye->forward : glm::vec3(0.0f);
    }();
    std::string out = fmt::format(
        "t {:6.2f} s  at ({:.2f}, {:.2f}, {:.2f})  speed {:5.2f} m/s  heading {:+.3f}  state {:3}  look ({:+.3f}, "
        "{:+.3f}, {:+.3f})  rounds {}  targets alive {}  target {}  objectives {}\n",
        hero.time_ms / 1000.0, body.position.x, body.position.y, body.position.z, glm::length(body.velocity),
        heading_of(hero.walker), hero.walker.machine.current, look.x, look.y, look.z, play.battle.combat.rounds.size(),
        targets_alive(play), target_text(play), objectives_text(play));
    // Adds a second line only while a robot is driven. The first line goes on describing the
    // hero's own body, so the two positions can differ.
    if (const world::Robot* driven = driven_robot(play)) {
        const sim::WalkerBody& b = driven->walker.body;
        out += fmt::format("           driving object {} at ({:.2f}, {:.2f}, {:.2f})  speed {:5.2f} m/s  heading {:+.3f}\n",
                           play.modes.back().object, b.position.x, b.position.y, b.position.z, glm::length(b.velocity),
                           heading_of(driven->walker));
    }
    return out;
}

void print_status_line(const TextPlay& play) { fmt::print("{}", status_lines(play)); }

}  // namespace halvore::app
