#pragma once
// The game's line tables, one record per LF-ended line of Latin-1 text (CR LF taken as LF):
//   BuildDat.lst   scheme headers "NAME COUNT", each followed by COUNT quoted paths; "//" comments
//   *.tbl          actions of eleven white-space separated columns, with an optional "// note"
//   *.man          key maps of three words a line, no comments
// Faults are reported with the line number, counted from 1.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct BuildScheme {
    std::string name;
    std::vector<std::string> members;
};

struct Action {
    std::string device;
    std::string modifier;
    std::string key;
    bool pressed = false;
    std::string target;
    std::string command;
    float value = 0;
    std::int32_t index = 0;
    std::string state;
    float ramp = 0;
    std::int32_t ramp_time = 0;
    std::string note;
};

struct KeyMapLine {
    std::string command;
    std::string hold_key;
    std::string key;
};

// The white space of the line tables and .wea words (unlike trim_space, without U+001C-U+001F).
bool is_standard_space(char32_t c);
std::string_view trim_standard_space(std::string_view text);
// The pieces between runs of standard space, empty pieces dropped.
std::vector<std::string_view> split_standard_words(std::string_view text);
std::string normalize_crlf(std::string_view text);

FormatResult<std::vector<BuildScheme>> read_build_schemes(Bytes bytes, std::string_view name);
FormatResult<std::vector<Action>> read_action_table(const std::filesystem::path& path);
FormatResult<std::vector<Action>> parse_action_table(Bytes bytes, std::string_view name);
FormatResult<std::vector<KeyMapLine>> read_key_map_lines(Bytes bytes, std::string_view name);

}  // namespace halvore::formats
