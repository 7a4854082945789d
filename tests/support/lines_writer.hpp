#pragma once
// Writes the game's line tables as text: BuildDat.lst schemes, .tbl action lines, .man key-map
// lines, and .wea name lists. Lines end in CR LF, as the game's files do.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvore::test {

struct BuildDatScheme {
    std::string name;
    std::vector<std::string> members;
    std::optional<std::uint64_t> declared{};  // the member count unless set
};
std::string write_build_dat(const std::vector<BuildDatScheme>& schemes);

struct ActionRow {
    std::string device = "KEYBOARD";
    std::string modifier = "SCAN_NULL";
    std::string key = "SCAN_A";
    std::string pressed = "1";
    std::string target = "CHASSIS";
    std::string command = "MOVE";
    std::string value = "1.0";
    std::string index = "0";
    std::string state = "ON";
    std::string ramp = "0.5";
    std::string ramp_time = "100";
    std::string note{};  // written after "//" when not empty
};
std::string write_action_line(const ActionRow& row);
std::string write_action_table(const std::vector<ActionRow>& rows);

struct KeyMapRow {
    std::string command, hold_key, key;
};
std::string write_key_map(const std::vector<KeyMapRow>& rows);

// A .wea text: the leading list of names by slot, then a LIGHTMAPS section when there are any.
std::string write_wea(const std::vector<std::string>& names, const std::vector<std::string>& lightmaps = {});

}  // namespace halvore::test
