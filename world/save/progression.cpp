/*
 * Converts the relation table between flat cells and saved rows, checks a loaded interpreter, and
 * gives the Progression codec its bodies by forwarding to RecordCodec. The conversion and the
 * check run from inside a record's read, so a refusal in either ends the read of the progression
 * around it.
 */
#include "world/save/progression.hpp"

#include <tuple>

namespace halvore::world::save {

// A field added to or dropped from the description stops the build here until
// progression_key_count is changed with it.
static_assert(std::tuple_size_v<decltype(describe_record(Of<Progression>{}).fields)> == progression_key_count);

std::vector<std::vector<std::uint32_t>> SavedAs<std::vector<std::vector<std::uint32_t>>, formats::RelationTable>::to(
    const formats::RelationTable& t) {
    // The second bound of the inner loop ends a row where the cells run out: a size of 3 with 7
    // cells gives rows of 3, 3 and 1 entries, which `from` refuses.
    std::vector<std::vector<std::uint32_t>> rows(t.size);
    for (std::size_t i = 0; i < t.size; ++i)
        for (std::size_t j = 0; j < t.size && i * t.size + j < t.cells.size(); ++j) rows[i].push_back(t.at(i, j));
    return rows;
}

DecodeStatus SavedAs<std::vector<std::vector<std::uint32_t>>, formats::RelationTable>::from(
    std::vector<std::vector<std::uint32_t>> rows, formats::RelationTable& out) {
    // The count is checked before its square is reserved, so a bad save cannot ask for more than
    // kMaxClans squared cells.
    if (rows.size() > formats::kMaxClans) return mismatch("a relation table of " + std::to_string(rows.size()) + " clans");
    out.size = rows.size();
    out.cells.clear();
    out.cells.reserve(rows.size() * rows.size());
    for (const auto& row : rows) {
        if (row.size() != rows.size())
            return mismatch("a relation row of " + std::to_string(row.size()) + " clans in a table of " +
                            std::to_string(rows.size()));
        out.cells.insert(out.cells.end(), row.begin(), row.end());
    }
    return {};
}

// Found by RecordCodec::read through Of and run once the map's fields are in place, since neither
// list can be judged before both are read.
DecodeStatus check_record(Of<sim::Interpreter>, const sim::Interpreter& script) {
    if (script.names.size() != script.vars.size())
        return mismatch(std::to_string(script.names.size()) + " variable names for " +
                        std::to_string(script.vars.size()) + " variables");
    return {};
}

std::string Codec<Progression>::description() { return RecordCodec<Progression>::description(); }
EncodeStatus Codec<Progression>::write(Encoder& e, const Progression& v) { return RecordCodec<Progression>::write(e, v); }
DecodeStatus Codec<Progression>::read(Decoder& d, Progression& out) { return RecordCodec<Progression>::read(d, out); }
void Codec<Progression>::dump(Dumper& out, const Progression& v) { RecordCodec<Progression>::dump(out, v); }

EncodeStatus write_progression(Encoder& e, const Progression& progression) { return write_value(e, progression); }
DecodeResult<Progression> read_progression(Decoder& d) { return read_value<Progression>(d); }
// The planner alone has the same form as inside Progression or ClanScript: all of them go through
// Codec<sim::Planner>.
EncodeStatus write_planner(Encoder& e, const sim::Planner& planner) { return write_value(e, planner); }
DecodeResult<sim::Planner> read_planner(Decoder& d) { return read_value<sim::Planner>(d); }

}  // namespace halvore::world::save
