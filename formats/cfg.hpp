#pragma once
// Cfg text: the game's settings files. Objects open with a line "object NAME" and close with a
// line "end" (or the next object line); inside, lines of "key = value". '#' starts a comment
// everywhere, even inside quotes; lines that fit no rule are skipped. Reading never fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

using CfgPair = std::pair<std::string, std::string>;

struct CfgObject {
    std::string name;
    // One pair per distinct key, at the place the key first appeared, holding its last value.
    std::vector<CfgPair> values;
    // Every key line in file order, repeats included.
    std::vector<CfgPair> lines;
};

struct CfgText {
    // In order of first appearance; names are unique (a repeated name reopens the object).
    std::vector<CfgObject> objects;
};

CfgText read_cfg_text(Bytes bytes);
CfgText read_cfg_text(std::string_view bytes);

// Exact, case-sensitive lookups.
const CfgObject* find_cfg_object(const CfgText& cfg, std::string_view name);
std::optional<std::string_view> cfg_value(const CfgObject& object, std::string_view key);

// A value as the interface files mean it: white space, then double quotes, taken off both ends.
std::string_view cfg_unquoted(std::string_view value);

// The cfg readings shared by the schemas: a decimal float (0.0 when it is none), a flag
// ("true" in any ASCII case) and a whole number truncated and saturated (NaN and non-numbers 0).
double cfg_number(std::string_view value);
bool cfg_flag(std::string_view value);
std::int64_t cfg_whole_number(std::string_view value);

// Plain Latin-1 text files that are no cfg text (a mission's descr file).
inline std::string latin1_text(Bytes bytes) { return decode_latin1(bytes); }

}  // namespace halvore::formats
