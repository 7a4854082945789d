/*
 * Checks research records against their own indices and gives fixed entry points for writing and
 * reading them. Both check_record overloads refuse by returning a mismatch that holds the reason,
 * and accept with an empty status.
 */
#include "world/save/research.hpp"

namespace halvore::world::save {

DecodeStatus check_record(Of<formats::ResearchTable>, const formats::ResearchTable& table) {
    // Stops at the first bad entry. With 3 items, entry value 2 passes and 3 is refused; with no
    // items, any entry is refused.
    for (std::size_t k = 0; k < table.part_items.size(); ++k) {
        if (table.part_items[k] >= table.items.size())
            return mismatch("part entry " + std::to_string(k) + " names item " + std::to_string(table.part_items[k]) +
                            " of " + std::to_string(table.items.size()));
    }
    return {};
}

EncodeStatus write_research_table(Encoder& e, const formats::ResearchTable& table) { return write_value(e, table); }
EncodeStatus write_research_item(Encoder& e, const formats::Item& item) { return write_value(e, item); }
DecodeResult<formats::ResearchTable> read_research_table_record(Decoder& d) {
    return read_value<formats::ResearchTable>(d);
}
DecodeResult<formats::Item> read_research_item_record(Decoder& d) { return read_value<formats::Item>(d); }

DecodeStatus check_record(Of<sim::TreeState>, const sim::TreeState& tree) {
    const std::size_t items = tree.states.size();
    // The sizes are settled first, so that an item number below the count is a valid index into
    // each of the five lists.
    if (tree.progress.size() != items || tree.requires_.size() != items || tree.unlocks.size() != items ||
        tree.costs.size() != items)
        return mismatch("a research tree whose lists are not one entry per item");
    // Pointers let one loop serve both lists without copying them into the braces.
    for (const auto* lists : {&tree.requires_, &tree.unlocks})
        for (const auto& list : *lists)
            for (const std::uint64_t item : list)
                if (item >= items) return mismatch("a research tree names item " + std::to_string(item) + " of " +
                                                   std::to_string(items));
    return {};
}

}  // namespace halvore::world::save
