/*
 * Joins rows of strings into the text of the game's line tables, one function per table. Fields go
 * out unchecked, so a row may just as well hold a malformed value.
 */
#include "tests/support/lines_writer.hpp"

namespace halvore::test {

std::string write_build_dat(const std::vector<BuildDatScheme>& schemes) {
    std::string out = "// build lists\r\n";
    for (const auto& s : schemes) {
        // A declared count replaces the real one, so a scheme can announce 3 members and list 2.
        out += s.name + " " + std::to_string(s.declared.value_or(s.members.size())) + "\r\n";
        for (const auto& m : s.members) out += "\t\"" + m + "\"\r\n";
    }
    return out;
}

std::string write_action_line(const ActionRow& r) {
    std::string out = r.device + " " + r.modifier + " " + r.key + " " + r.pressed + " " + r.target + " " +
                      r.command + " " + r.value + " " + r.index + " " + r.state + " " + r.ramp + " " + r.ramp_time;
    if (!r.note.empty()) out += "  // " + r.note;
    return out;
}

std::string write_action_table(const std::vector<ActionRow>& rows) {
    std::string out;
    for (const auto& r : rows) out += write_action_line(r) + "\r\n";
    return out;
}

std::string write_key_map(const std::vector<KeyMapRow>& rows) {
    std::string out;
    for (const auto& r : rows) out += r.command + " " + r.hold_key + " " + r.key + "\r\n";
    return out;
}

namespace {

void indexed_list(std::string& out, const std::vector<std::string>& names) {
    out += std::to_string(names.size()) + "\r\n";
    for (std::size_t i = 0; i < names.size(); ++i) out += std::to_string(i) + " " + names[i] + "\r\n";
}

}  // namespace

std::string write_wea(const std::vector<std::string>& names, const std::vector<std::string>& lightmaps) {
    std::string out;
    indexed_list(out, names);
    // With no lightmaps the heading is left out too, rather than being followed by a count of 0.
    if (!lightmaps.empty()) {
        out += "LIGHTMAPS\r\n";
        indexed_list(out, lightmaps);
    }
    return out;
}

}  // namespace halvore::test
