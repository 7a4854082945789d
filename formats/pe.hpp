#pragma once
// The string tables of the game's Windows program files (the executable, grey3d.dll). The file is
// parsed as bytes far enough to reach its resource directory; it is never loaded or run as a
// library, and nothing but its string-table resources is read.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "formats/reader.hpp"

namespace halvore::formats {

// String id → text (UTF-8), ordered by id.
using StringTable = std::map<std::uint32_t, std::string>;

// Every string of the image's string-table resources; only the blocks of `language` when one is
// given. A string id met again (another language) replaces the earlier text.
FormatResult<StringTable> read_pe_image(Bytes bytes, std::string_view file,
                                        std::optional<std::uint32_t> language = std::nullopt);

// Caps on the work a damaged directory can cause: directories may point at each other or share
// blocks, so the entries visited and the string units decoded are counted across the whole image.
inline constexpr std::uint64_t kPeMaxDirectoryEntries = 1u << 18;
inline constexpr std::uint64_t kPeMaxStringUnits = 1u << 24;

}  // namespace halvore::formats
