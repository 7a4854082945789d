/*
 * Turns parsed cfg objects into typed records, with defaults for missing keys, and resolves
 * display text by name. cfg_resources picks out the resource objects and find_resource_value
 * searches them in order. make_text_table turns the pairs of one entry into ids, which lookup_text
 * then follows into the string table. Keep the entries or the table alive and unchanged while
 * using what the lookups return.
 */
#include "formats/texttable.hpp"

#include "platform/text.hpp"

namespace halvore::formats {

namespace {

std::string value_or_empty(const CfgObject& object, std::string_view key) {
    return std::string(cfg_value(object, key).value_or(std::string_view{}));
}

// Unicode lower-casing restricted to what decoded Latin-1 holds: A-Z and U+00C0-U+00DE (but not
// U+00D7) become their lower-case letters; everything else stays.
std::string latin1_lower(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // In UTF-8, U+00C0-U+00DE are 0xC3 followed by 0x80-0x9E, so adding 32 to the second
            // byte lowers the letter: C3 89 becomes C3 A9. 0x97 is the multiplication sign.
            const auto d = static_cast<unsigned char>(out[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 32);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::vector<ObjectiveEntry> objective_entries(const CfgText& cfg) {
    std::vector<ObjectiveEntry> out;
    // Primary objectives come out before bonus ones, whatever their order in the cfg.
    for (const auto& [name, bonus] : {std::pair{"primary_objectives", false}, std::pair{"bonus_objectives", true}}) {
        const CfgObject* object = find_cfg_object(cfg, name);
        if (!object) continue;
        for (const auto& line : object->lines) out.push_back(ObjectiveEntry{line.second, bonus});
    }
    return out;
}

std::vector<MessageEntry> cfg_message_entries(const CfgText& cfg) {
    std::vector<MessageEntry> out;
    out.reserve(cfg.objects.size());
    for (const auto& object : cfg.objects) {
        MessageEntry entry;
        entry.name = object.name;
        entry.message_index = cfg_whole_number(cfg_value(object, "message_index").value_or("-1"));
        entry.text_resource = value_or_empty(object, "text_resource");
        entry.voice_resource = value_or_empty(object, "voice_resource");
        entry.info_system = cfg_flag(cfg_value(object, "info_system").value_or(""));
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<ResourceEntry> cfg_resources(const CfgText& cfg) {
    std::vector<ResourceEntry> out;
    for (const auto& object : cfg.objects) {
        // An object without desc compares unequal here too, so it is skipped like one with another
        // desc.
        if (cfg_value(object, "desc") != std::optional<std::string_view>("resource")) continue;
        ResourceEntry entry;
        entry.name = object.name;
        if (const auto type = cfg_value(object, "type")) entry.type = parse_decimal(*type);
        entry.library = value_or_empty(object, "library");
        entry.libtype = value_or_empty(object, "libtype");
        for (const auto& pair : object.values) {
            const auto& key = pair.first;
            if (key != "desc" && key != "type" && key != "library" && key != "libtype") entry.pairs.push_back(pair);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

std::optional<std::string_view> resource_value(const ResourceEntry& entry, std::string_view key) {
    // Two passes, so that an exact key beats an earlier one differing in case: with pairs Key=1,
    // key=2, asking for "key" gives 2.
    for (const auto& [k, v] : entry.pairs)
        if (k == key) return std::string_view(v);
    const std::string lowered = latin1_lower(key);
    for (const auto& [k, v] : entry.pairs)
        if (latin1_lower(k) == lowered) return std::string_view(v);
    return std::nullopt;
}

std::optional<FoundResourceValue> find_resource_value(const std::vector<ResourceEntry>& entries,
                                                      std::string_view key) {
    // Entry order outranks exactness: a case-folded match in an earlier entry hides an exact one
    // in a later entry.
    for (const auto& entry : entries)
        if (const auto value = resource_value(entry, key)) return FoundResourceValue{&entry, *value};
    return std::nullopt;
}

TextTable make_text_table(const ResourceEntry& entry, StringTable strings) {
    TextTable table;
    // Pairs whose value is no decimal number are left out. For a repeated name the last number
    // wins, whereas resource_value returns the first match.
    for (const auto& [name, value] : entry.pairs)
        if (const auto id = parse_decimal(value)) table.ids.insert_or_assign(name, *id);
    table.strings = std::move(strings);
    return table;
}

std::optional<std::string_view> lookup_text(const TextTable& table, std::string_view name) {
    const auto it = table.ids.find(name);
    if (it == table.ids.end()) return std::nullopt;
    // Checked before the narrowing cast, which would otherwise turn 4294967297 into id 1 and -1
    // into 4294967295.
    if (it->second < 0 || it->second > 0xFFFFFFFFll) return std::nullopt;
    const auto text = table.strings.find(static_cast<std::uint32_t>(it->second));
    if (text == table.strings.end()) return std::nullopt;
    return std::string_view(text->second);
}

}  // namespace halvore::formats
