#pragma once
// The runs without a window and what the mission branch of the main function calls: the timed
// run, the shell and mission pictures, the text run and saved-game slots.
// Until each is built it ends its run with an error that says so; the records below are the
// least the main function handles of them.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "app/mission_data.hpp"
#include "app/options.hpp"
#include "platform/error.hpp"
#include "render/renderer.hpp"
#include "world/cockpit/cockpit.hpp"
#include "world/keys/bindings.hpp"
#include "world/play/play.hpp"
#include "world/save/container.hpp"
#include "world/step/step.hpp"

namespace halvore::app {

// A saved game loaded for --load: its head names the mission.
using LoadedSave = world::save::LoadedSave;

using TextPlay = world::Play;

platform::Status run_timed(const std::filesystem::path& game_folder, const Options& options, double seconds);

// "PATH: map NAME, N objects, N clans" and the hero's start when there is one.
std::string mission_line(std::string_view mission, const MissionRecord& data);
void print_mission_line(std::string_view mission, const MissionRecord& data);
// The mission picture's frame: the world set up as the options say, drawn from their camera with
// the special screens they open.
platform::Result<render::CapturedFrame> mission_picture(const MissionRecord& data,
                                                        const std::filesystem::path& game_folder,
                                                        const Options& options, const std::optional<LoadedSave>& save);
platform::Status run_special_mode(const MissionRecord& data, const std::filesystem::path& game_folder,
                                  const Options& options, const std::optional<LoadedSave>& save,
                                  const std::filesystem::path& screenshot);
// None when the mission has no hero; with a save, its world taken up over the mission's.
platform::Result<std::optional<TextPlay>> make_text_play(const std::filesystem::path& game_folder,
                                                         const MissionRecord& data, const Options& options,
                                                         const std::optional<LoadedSave>& save);
// The start switches, then the scripted ticks; a switch that cannot be carried out says so on
// standard error and the run goes on. Only a headless run prints what the ticks bring.
void run_text_play(TextPlay& play, const MissionRecord& data, const Options& options);
// The hero's status line, and the driven unit's line while the hero drives one.
std::string status_lines(const TextPlay& play);
// The phases of one world step as the traced text run prints them.
std::string phase_trace_line(std::uint32_t tick, std::span<const world::StepPhase> phases);
void print_status_line(const TextPlay& play);

// A key going down or up as the windowed play frame would have it; `held` holds each name once.
// Without a quick slot the quick save and load keys do nothing. With a cockpit its own commands
// (help, game menu, pager, map, objectives) go to it first.
void press_named_key(TextPlay& play, const world::keys::KeyBindings& bindings, std::vector<std::string>& held,
                     std::optional<TextPlay>* quick_slot, std::string_view name, bool down, float aspect,
                     world::Cockpit* cockpit = nullptr);

}  // namespace halvore::app
