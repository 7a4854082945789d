#pragma once
// A design as the bytes of a unit definition (formats/unitdef): u32 magic 0xF0F1, the design's type
// word, then one 112-byte component per part, depth first with each part before its children:
// library (32), object (32), the constant 1, mount, label (32), kind, children count. Texts are one
// byte per character (255 for a character beyond Latin-1), cut to 31 bytes and zero-padded.
#include <cstdint>
#include <vector>

#include "world/units/assembly.hpp"
#include "world/units/designs.hpp"

namespace halvore::world {

inline constexpr std::uint32_t kUnitDefinitionMagic = 0xF0F1;

// `type_word` is design_type_mask of the same tree.
std::vector<std::uint8_t> write_design_record(const DesignRater& rater, const DesignNode& root, std::uint32_t type_word);

}  // namespace halvore::world
