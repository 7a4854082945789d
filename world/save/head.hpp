#pragma once
// The header record of a saved game, kept uncompressed after the file's 16-byte prefix so that a
// slot can be listed without inflating its body.
//
// Layout: a CBOR map of six keys in this order: mission (text), level (u64 or null), name (text),
// made (u64, seconds since 1970), program (text), install ([u8; 32], the fingerprint of the
// mission's files). Only level may be missing on reading.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "world/save/record.hpp"

namespace halvore::world::save {

inline constexpr std::string_view program_text = "halvore 0.1.0";

struct Head {
    std::string mission;
    std::optional<std::uint64_t> level;
    std::string name;
    std::uint64_t made = 0;
    std::string program;
    std::array<std::uint8_t, 32> install{};

    static constexpr std::string_view record_name = "Head";
    static constexpr auto fields() {
        return std::tuple{field("mission", &Head::mission), field("level", &Head::level),
                          field("name", &Head::name),       field("made", &Head::made),
                          field("program", &Head::program), field("install", &Head::install)};
    }
    bool operator==(const Head&) const = default;
};

DecodeResult<Head> read_save_head(Decoder& d);
EncodeStatus write_save_head(Encoder& e, const Head& head);

}  // namespace halvore::world::save
