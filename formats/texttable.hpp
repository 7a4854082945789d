#pragma once
// Records of the fixed cfg schemas: a mission's objectives and messages, resource entries (cfg
// objects whose desc is "resource") and text tables, which join the names of a resource entry
// with the string table of the program file it names. Everything here is infallible: a missing
// object, key or number gives its default.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/cfg.hpp"
#include "formats/pe.hpp"

namespace halvore::formats {

struct ObjectiveEntry {
    std::string text;
    bool bonus = false;
};

struct MessageEntry {
    std::string name;
    std::int64_t message_index = -1;
    std::string text_resource;
    std::string voice_resource;
    bool info_system = false;
};

struct ResourceEntry {
    std::string name;
    std::optional<std::int64_t> type;
    std::string library;
    std::string libtype;
    // Every other pair of the object's values, in their order.
    std::vector<CfgPair> pairs;
};

struct TextTable {
    std::map<std::string, std::int64_t, std::less<>> ids;
    StringTable strings;
};

std::vector<ObjectiveEntry> objective_entries(const CfgText& cfg);
std::vector<MessageEntry> cfg_message_entries(const CfgText& cfg);
std::vector<ResourceEntry> cfg_resources(const CfgText& cfg);

// An exact key first, then one equal after lower-casing both.
std::optional<std::string_view> resource_value(const ResourceEntry& entry, std::string_view key);
struct FoundResourceValue {
    const ResourceEntry* entry;
    std::string_view value;
};
std::optional<FoundResourceValue> find_resource_value(const std::vector<ResourceEntry>& entries,
                                                      std::string_view key);

TextTable make_text_table(const ResourceEntry& entry, StringTable strings);
std::optional<std::string_view> lookup_text(const TextTable& table, std::string_view name);

}  // namespace halvore::formats
