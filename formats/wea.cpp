/*
 * Reads a text of indexed lists, split into words: first the names, then further lists each led by
 * a heading, of which only LIGHTMAPS is kept. parse_indexed_list returns the position where it
 * stopped, and read_wea carries on from there.
 */
#include "formats/wea.hpp"

#include <algorithm>

#include "formats/lines.hpp"
#include "platform/text.hpp"

namespace halvore::formats {

namespace {

bool is_digit_word(std::string_view w) {
    if (!w.empty() && w.front() == '-') w.remove_prefix(1);
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Expects the count at k, then pairs of slot and name: "2 0 a 1 b" from 0 gives {a, b} and
// position 5. Without a count, k comes back unchanged.
std::pair<std::vector<std::string>, std::size_t> parse_indexed_list(const std::vector<std::string_view>& words,
                                                                    std::size_t k) {
    if (k >= words.size()) return {{}, k};
    const auto count = parse_decimal(words[k]);
    if (!count) return {{}, k};
    // Slots that no pair fills stay empty strings; a negative count gives an empty list.
    std::vector<std::string> list(static_cast<std::size_t>(std::clamp<std::int64_t>(*count, 0, kMaxWeaSlots)));
    std::size_t m = k + 1;
    while (m + 1 < words.size()) {
        if (!is_digit_word(words[m])) break;
        // A pair with a slot outside the list is dropped but still consumed.
        if (const auto slot = parse_decimal(words[m]); slot && *slot >= 0 && static_cast<std::uint64_t>(*slot) < list.size())
            list[static_cast<std::size_t>(*slot)] = std::string(words[m + 1]);
        m += 2;
    }
    return {std::move(list), m};
}

WeaLists read_wea(Bytes bytes) {
    const std::string text = decode_latin1(bytes);
    const auto words = split_standard_words(text);
    WeaLists out;
    std::size_t i;
    std::tie(out.names, i) = parse_indexed_list(words, 0);
    while (i < words.size()) {
        const bool lightmaps = platform::ascii_upper(words[i]) == "LIGHTMAPS";
        auto [list, j] = parse_indexed_list(words, i + 1);
        const bool empty = list.empty();
        if (lightmaps) out.lightmaps = std::move(list);
        i = j + (empty ? 1 : 0);
    }
    return out;
}

}  // namespace halvore::formats
