/*
 * Turns console lines into create, bcreate and death commands and carries out queued calls in the
 * world. The work has two stages: console_line_of parses a line and reads the type word from its
 * unit file, and run_console_calls later empties the progression's queue, using the type word and
 * object id that each call carries. A create that fails is also taken back out of the mission's
 * progress.
 */
#include "world/mission/console.hpp"

#include <string>
#include <utility>
#include <vector>

#include "formats/gamefolder.hpp"
#include "formats/unitdef.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "sim/progression.hpp"
#include "world/bases/building_creation.hpp"
#include "world/units/clan_designs.hpp"
#include "world/play/area_kill.hpp"
#include "world/play/play.hpp"

namespace halvore::world {

namespace {

// Splits at every single separator and keeps empty pieces, so "1, 2" cut at comma and blank gives
// "1", "" and "2". The loop runs one step past the end, which closes the last piece; even an empty
// text gives one piece.
std::vector<std::string_view> cut(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && separators.find(text[i]) == std::string_view::npos) continue;
        pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return pieces;
}

// The type word of a console line's unit file; otherwise why it does not read.
std::expected<std::uint32_t, std::string> unit_file_type_word(const std::filesystem::path& game_folder,
                                                              std::string_view name) {
    const auto path = formats::resolve_game_path(game_folder, name);
    if (!path) return std::unexpected("not in the game folder");
    const auto bytes = platform::read_file(*path, kMaxAiUnitFileBytes);
    if (!bytes) return std::unexpected(bytes.error().one_line());
    const auto definition = formats::parse_unit_definition(formats::Bytes(*bytes), name);
    if (!definition) return std::unexpected(definition.error().to_string());
    return definition->header_word;
}

constexpr float kProbeHeight = 10000.0f;

// No ground at the point gives none; both callers then take height 0.
std::optional<float> ground_height(const Play& play, float x, float y) {
    const auto hit = sim::ground_contact(play.ground, x, y, kProbeHeight);
    if (!hit) return std::nullopt;
    return hit->point.z;
}

// Whether the promised object now stands; a create that fails leaves no trace in the world.
bool create_unit(Play& play, const console_command::Create& c, const ConsoleCall& call) {
    const auto x = static_cast<float>(c.x), y = static_cast<float>(c.y);
    // The unit starts 2 above the ground: over ground at 35 it is placed at 37, and where there is
    // no ground at 2.
    const glm::vec3 at(x, y, ground_height(play, x, y).value_or(0.0f) + 2.0f);
    return spawn_unit(play, "UNITS\\AUTO\\" + c.file, std::nullopt, at, static_cast<float>(c.heading), c.clan,
                      call.type_word, static_cast<std::int32_t>(call.id));
}

// Whether the building stands; it is placed finished, settled on the ground, on a clear site only.
bool create_building_now(Play& play, const console_command::BCreate& b, const ConsoleCall& call) {
    // Unlike a unit, a building takes its starting height from the command.
    glm::vec3 at(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z));
    const origin::Existing existing{static_cast<std::int32_t>(call.id)};
    return instantiate_building(play, b.clan, call.type_word, "UNITS\\AUTO\\" + b.file, at, 0.0f,
                                play.hero.robot.time_ms, existing, true)
        .first;
}

void kill_scenery(Play& play, const console_command::Death& d) {
    const auto x = static_cast<float>(d.x), y = static_cast<float>(d.y);
    const glm::vec3 centre(x, y, ground_height(play, x, y).value_or(0.0f));
    const auto ids = collect_objects_in_sphere(play, centre, static_cast<float>(d.radius));
    // The deaths are queued as pending events behind those already waiting.
    for (auto& event : collect_kill_events(play, ids)) play.pending_events.push_back(std::move(event));
}

}  // namespace

// Skips leading white space, takes one optional sign and stops at the first character that is not
// a digit: "12ab" gives 12, and a text without digits gives 0. It never reports an error.
std::int32_t parse_console_int(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Unsigned, so that too many digits wrap around instead of being undefined overflow:
    // "4294967297" gives 1.
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// The part before the first bracket is the command's name, in any case, and the next part holds
// the arguments. "death(100,200,50,0)" is cut into four arguments, of which the first three are
// used. The size checks come before the reads because n does not check its index.
std::optional<Command> parse_console_command(std::string_view text) {
    const auto parts = cut(text, "()");
    if (parts.size() < 2) return std::nullopt;
    const auto args = cut(parts[1], ", )");
    const auto n = [&](std::size_t k) { return parse_console_int(args[k]); };
    if (platform::ascii_iequals(parts[0], "create") && args.size() >= 6)
        return console_command::Create{n(0), n(1), n(2), n(3), std::string(args[4])};
    if (platform::ascii_iequals(parts[0], "bcreate") && args.size() >= 6)
        return console_command::BCreate{n(0), n(1), n(2), n(3), std::string(args[4])};
    if (platform::ascii_iequals(parts[0], "death") && args.size() >= 4) return console_command::Death{n(0), n(1), n(2)};
    return std::nullopt;
}

// A line that is no command comes back with an empty command. When the unit file does not read,
// the command is kept with type word 0, and the reason goes to the skipped list if the caller gave
// one.
ConsoleLine console_line_of(const std::filesystem::path& game_folder, std::string_view key, std::string_view value,
                            formats::SkippedFiles* skipped) {
    ConsoleLine line{std::string(key), parse_console_command(value), 0};
    if (!line.command) return line;
    std::string_view file;
    if (const auto* c = std::get_if<console_command::Create>(&*line.command)) file = c->file;
    if (const auto* b = std::get_if<console_command::BCreate>(&*line.command)) file = b->file;
    if (file.empty()) return line;
    const std::string name = "UNITS\\AUTO\\" + std::string(file);
    const auto word = unit_file_type_word(game_folder, name);
    if (word) line.type_word = *word;
    else if (skipped) skipped->add(name, word.error());
    return line;
}

void run_console_calls(Play& play) {
    if (!play.progression) return;
    // Takes the whole queue out first, so a call added while these run lands in the fresh list and
    // waits for the next run, and the loop's own list does not change.
    const std::vector<ConsoleCall> calls = std::exchange(play.progression->console, {});
    for (const ConsoleCall& call : calls) {
        bool made = true;
        if (const auto* c = std::get_if<console_command::Create>(&call.command)) made = create_unit(play, *c, call);
        else if (const auto* b = std::get_if<console_command::BCreate>(&call.command)) made = create_building_now(play, *b, call);
        else if (const auto* d = std::get_if<console_command::Death>(&call.command)) kill_scenery(play, *d);
        // Death calls leave made true and end here. The progression is tested again because the
        // calls above can change play.
        if (made || !play.progression) continue;
        const auto id = static_cast<std::int32_t>(call.id);
        // The id was given out before the object stood, so after a failed create it is marked dead
        // and then removed from the list.
        sim::mark_listed_dead(play.progression->progress, id);
        sim::remove_listed_unit(play.progression->progress, id);
    }
}

}  // namespace halvore::world
