#pragma once
// What a loaded save must be besides readable, before the world runs on it. A save's checksum
// only says the file is whole: anyone can hand a player one that is re-sealed. So the names of
// Named must be plain names (never paths to follow), the body must be the world of the mission
// the head names, every list and text must fit what a mission can hold, every number must be one
// the world can step, and the names the world looks records up by must resolve in the install.
// Each check gives none, or the line that says what is wrong; the load is then refused as damaged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "world/play/play.hpp"
#include "world/save/body.hpp"
#include "world/save/named.hpp"

namespace halvore::world::save {

// The longest list a saved world holds: far beyond any mission's objects, places or events.
inline constexpr std::size_t max_saved_list = 65536;
// The longest text a saved world holds (a name, a path, a message line).
inline constexpr std::size_t max_saved_text = 65536;
// The most objects play can make beyond those the mission starts with.
inline constexpr std::size_t max_made_objects = 65536;

// A library, member, effect or unit name: 1 to 255 bytes of printable ASCII, pieces separated by
// '/' or '\' none of which is empty, "." or "..", and no drive or stream colon.
bool is_plain_name(std::string_view name);
std::optional<std::string> check_named(const Named& named);

// What a freshly built mission fixes about every world saved from it.
struct MissionShape {
    std::size_t objects = 0;
    std::vector<std::string> paths;  // object i's path, for the objects the mission starts with
    // Each clan's name and script: play never changes the mission's clans, and their scripts lie in
    // the mission's own folder, so missions that share their objects still differ here.
    std::vector<std::pair<std::string, std::string>> clans;
    bool progression = false;
};
MissionShape mission_shape(const Play& mission);

// The loaded world against the mission it is loaded onto: its clans are the mission's, its first
// objects are the mission's own, it made no more than max_made_objects beyond them, and it keeps
// the mission's progress.
std::optional<std::string> check_against_mission(const Play& loaded, const MissionShape& mission);

// Every saved list within max_saved_list, every text within max_saved_text, no NaN anywhere and
// no infinite single-precision value (positions, lives, rates); a double-precision time may be
// infinite, a deadline that never comes. The line names the field.
std::optional<std::string> check_saved_values(const Play& loaded);
std::optional<std::string> check_saved_values(const Grounds& grounds);

// Every part record of every machine names an object of the install's objects.rlb.
std::optional<std::string> check_part_names(const Play& loaded);

}  // namespace halvore::world::save
