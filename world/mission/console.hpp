#pragma once
// The mission console's commands as mission.cfg's script lines write them: "create(x, y, heading,
// clan, file, ...)", "bcreate(x, y, z, clan, file, ...)" and "death(x, y, radius, ...)"; and
// carrying out the calls the scripts queued.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "formats/log.hpp"
#include "world/mission/progress.hpp"

namespace halvore::world {

std::optional<Command> parse_console_command(std::string_view text);
// Leading white space, a sign, then decimal digits wrapping as a 32-bit value; 0 without digits.
std::int32_t parse_console_int(std::string_view text);
// The line with its command and, for placements, the type word of the UNITS\AUTO unit file.
ConsoleLine console_line_of(const std::filesystem::path& game_folder, std::string_view key, std::string_view value,
                            formats::SkippedFiles* skipped = nullptr);

struct Play;

// Carries out and empties the progression's console calls. A unit or building that is not made
// is marked dead and taken off the progress lists, so the scripts see the promised object lost.
// A building stands at once, settled on the ground, and only on a site no other building covers.
void run_console_calls(Play& play);

}  // namespace halvore::world
