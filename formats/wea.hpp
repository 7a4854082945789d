#pragma once
// .wea lists: white-space separated words, line breaks meaningless. A leading indexed list (a
// count, then pairs of slot number and name), and further lists each after a section word, of
// which only the last "LIGHTMAPS" list is kept. The reader never fails: words of the wrong shape
// end a list or are stepped over.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/reader.hpp"

namespace halvore::formats {

struct WeaLists {
    std::vector<std::string> names;
    std::vector<std::string> lightmaps;
};

// A list's count is clamped to this many slots; higher slots are skipped like any slot outside
// the list. No sound file comes near it, and it keeps a damaged count from sizing a huge list.
inline constexpr std::int64_t kMaxWeaSlots = 65536;

WeaLists read_wea(Bytes bytes);
// One indexed list whose count is word k, and the position of the first word not consumed.
std::pair<std::vector<std::string>, std::size_t> parse_indexed_list(const std::vector<std::string_view>& words,
                                                                    std::size_t k);

}  // namespace halvore::formats
