#pragma once
// The designer's short table about one part: which lines it shows, with their captions and units,
// comes from the template text of the part's research item; each line's value is worked out from
// the part's own controller, machine and round.
#include <string>
#include <string_view>
#include <vector>

#include "world/units/assembly.hpp"
#include "world/units/designs.hpp"

namespace halvore::world {

struct InfoLine {
    std::string caption;
    std::string value;
    std::string unit;
};

struct TemplateEntry {
    std::string caption;
    std::string key;
    std::string unit;
};

// Entries are "@G@" caption "@B," (or "@b,") comma-separated fields "@": the first field is the
// key, the third the unit. Text outside entries is ignored.
std::vector<TemplateEntry> parse_part_template(std::string_view text);
std::vector<InfoLine> part_info_lines(DesignRater& rater, Assembly& assembly, std::string_view part);

}  // namespace halvore::world
