#pragma once
// Saved form of a clan's research tables: every clan's tree keeps its own copy, saved whole.
//
// Layout: ResearchTable a map of 3 (items: [Item], part_ids: [text], part_items: [u64]); Item a
// map of 12 (index: u64, name, code: text, category: u8, values: [f32; 4], requires, unlocks:
// [i32], parts: [text], part_index: u16, tail: [u8; 6], description, template: text).
#include "formats/research.hpp"
#include "sim/research.hpp"
#include "world/save/record.hpp"

namespace halvore::world::save {

constexpr auto describe_record(Of<formats::Item>) {
    using I = formats::Item;
    return record("Item", field("index", &I::index), field("name", &I::name), field("code", &I::code),
                  field("category", &I::category), field("values", &I::values),
                  field("requires", &I::requirements), field("unlocks", &I::unlocks), field("parts", &I::parts),
                  field("part_index", &I::part_index), field("tail", &I::tail),
                  field("description", &I::description), field("template", &I::template_name));
}

constexpr auto describe_record(Of<formats::ResearchTable>) {
    using T = formats::ResearchTable;
    return record("ResearchTable", field("items", &T::items), field("part_ids", &T::part_ids),
                  field("part_items", &T::part_items));
}

// A part entry that names no item cannot come from the research archive: refused as damaged.
DecodeStatus check_record(Of<formats::ResearchTable>, const formats::ResearchTable& table);

EncodeStatus write_research_table(Encoder& e, const formats::ResearchTable& table);
EncodeStatus write_research_item(Encoder& e, const formats::Item& item);
DecodeResult<formats::ResearchTable> read_research_table_record(Decoder& d);
DecodeResult<formats::Item> read_research_item_record(Decoder& d);

// A research desk's tree state and its book of goals.
//   TreeState a map of 5 (bits [u8], progress [f32], requires, unlocks [[u64]], costs [[f32; 2]]);
//   Book a map of 3 (records [Record], cursor: u64, everything: bool); Record a map of 3 (file:
//   text, items [u64?], may_build: bool).
constexpr auto describe_record(Of<sim::TreeState>) {
    using T = sim::TreeState;
    return record("TreeState", field("bits", &T::states), field("progress", &T::progress),
                  field("requires", &T::requires_), field("unlocks", &T::unlocks), field("costs", &T::costs));
}

// One entry per item in each list, and every requirement and unlock an item of the tree: the
// research steps index the lists by item.
DecodeStatus check_record(Of<sim::TreeState>, const sim::TreeState& tree);

constexpr auto describe_record(Of<sim::ResearchGoal>) {
    using G = sim::ResearchGoal;
    return record("Record", field("file", &G::name), field("items", &G::requirements), field("may_build", &G::done));
}

constexpr auto describe_record(Of<sim::ResearchGoals>) {
    using G = sim::ResearchGoals;
    return record("Book", field("records", &G::goals), field_with<As<std::uint64_t>>("cursor", &G::chosen),
                  field("everything", &G::all_done));
}

}  // namespace halvore::world::save
