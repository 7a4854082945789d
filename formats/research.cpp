// Research archive (a Vtar archive; members by type code, the first of a code counts):
//   TRF0  40-byte item records: four f32 values, i32 offsets of code (TRF7), name (TRF8),
//         description (TRF9) and template (TRFA), u16 part index, 6 bytes tail
//   TRF1  one category byte per item (its length is the item count)
//   TRF2/TRF3  requirement counts per item / the requirement values, i32 each
//   TRF4/TRF5  unlock counts / values, likewise
//   TRF6  part-name pool; TRFB part entries of u16 name offset and u16 item index
//   TRF7, TRF8, TRF9, TRFA  NUL-ended Latin-1 text pools
// Only whole 4-byte units of the count, value and part-entry members count.
#include "formats/research.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "formats/vtar.hpp"
#include "platform/text.hpp"

namespace halvore::formats {

namespace {

class ResearchReader {
public:
    ResearchReader(Bytes bytes, std::string_view name) : bytes_(bytes), name_(name) {}

    FormatResult<ResearchTable> read() {
        HV_TRY_ASSIGN(directory_, read_vtar_directory(bytes_, name_));
        HV_TRY_ASSIGN(const Bytes trf0, required("TRF0"));
        HV_TRY_ASSIGN(const Bytes trf1, required("TRF1"));
        HV_TRY_ASSIGN(const Bytes trf7, required("TRF7"));
        HV_TRY_ASSIGN(const Bytes trf8, required("TRF8"));
        const std::uint64_t n = trf1.size();
        if (trf0.size() != 40 * n)
            return format_fail(name_, fmt::format("TRF0 is {} bytes, not {} x {}", trf0.size(), n, 40));
        HV_TRY_ASSIGN(auto requirements, lists("TRF2", "TRF3", n));
        HV_TRY_ASSIGN(auto unlocks, lists("TRF4", "TRF5", n));
        ResearchTable table;
        std::vector<std::vector<std::string>> parts(n);
        HV_TRY(read_parts(table, parts));
        HV_TRY_ASSIGN(const auto trf9, optional("TRF9"));
        HV_TRY_ASSIGN(const auto trfa, optional("TRFA"));
        table.items.reserve(n);
        // TRF0 holds 40 bytes for each of TRF1's n bytes, so the reads below cannot fail.
        ByteCursor records(trf0, name_, 0, "TRF0");
        ByteCursor categories(trf1, name_, 0, "TRF1");
        for (std::uint64_t i = 0; i < n; ++i) {
            ByteCursor r = records.record(40, "item");
            Item item;
            item.index = i;
            for (auto& v : item.values) v = r.read_f32().value();
            item.code = pool_text(trf7, r.read_u32().value());
            item.name = pool_text(trf8, r.read_u32().value());
            item.description = pool_text(trf9.value_or(Bytes{}), r.read_u32().value());
            item.template_name = pool_text(trfa.value_or(Bytes{}), r.read_u32().value());
            item.part_index = r.read_u16().value();
            (void)r.read_array(std::span(item.tail));
            item.category = categories.read_u8().value();
            if (!requirements.empty()) item.requirements = std::move(requirements[i]);
            if (!unlocks.empty()) item.unlocks = std::move(unlocks[i]);
            item.parts = std::move(parts[i]);
            table.items.push_back(std::move(item));
        }
        return table;
    }

private:
    // The first member of the code; none when there is none; the range error when its bytes lie
    // outside the file.
    FormatResult<std::optional<Bytes>> optional(std::string_view code) const {
        for (const auto& entry : directory_.entries) {
            if (vtar_entry_type(entry) != code) continue;
            HV_TRY_ASSIGN(const Bytes data, vtar_entry_data(bytes_, name_, entry));
            return data;
        }
        return std::optional<Bytes>();
    }

    FormatResult<Bytes> required(std::string_view code) const {
        HV_TRY_ASSIGN(const auto data, optional(code));
        if (!data) return format_fail(name_, fmt::format("no {}", code));
        return *data;
    }

    std::vector<std::int32_t> words(Bytes member) const {
        std::vector<std::int32_t> out(member.size() / 4);
        (void)ByteCursor(member, name_, 0, "word list").read_array(std::span(out));
        return out;
    }

    // One list per count; empty when either member is missing or has no bytes.
    FormatResult<std::vector<std::vector<std::int32_t>>> lists(std::string_view count_code, std::string_view value_code,
                                                               std::uint64_t n) const {
        HV_TRY_ASSIGN(const auto count_member, optional(count_code));
        HV_TRY_ASSIGN(const auto value_member, optional(value_code));
        if (!count_member || !value_member || count_member->empty() || value_member->empty())
            return std::vector<std::vector<std::int32_t>>{};
        const auto counts = words(*count_member);
        const auto values = words(*value_member);
        std::int64_t sum = 0;
        for (auto c : counts) sum += c;
        if (sum != static_cast<std::int64_t>(values.size()))
            return format_fail(name_, fmt::format("{} does not count {}", count_code, value_code));
        if (counts.size() < n)
            return format_fail(name_, fmt::format("{} holds {} counts for {} items", count_code, counts.size(), n));
        std::vector<std::vector<std::int32_t>> out(counts.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const std::size_t take = std::min<std::size_t>(std::max(counts[i], 0), values.size() - next);
            out[i].assign(values.begin() + next, values.begin() + next + take);
            next += take;
        }
        return out;
    }

    FormatResult<void> read_parts(ResearchTable& table, std::vector<std::vector<std::string>>& parts) const {
        HV_TRY_ASSIGN(const auto entries, optional("TRFB"));
        HV_TRY_ASSIGN(const auto pool, optional("TRF6"));
        const Bytes names = pool.value_or(Bytes{});
        const Bytes list = entries.value_or(Bytes{});
        ByteCursor c(list, name_, 0, "TRFB");
        while (c.fits(4)) {
            const std::uint16_t o = c.read_u16().value();
            const std::uint16_t k = c.read_u16().value();
            if (k >= parts.size() || o >= names.size())
                return format_fail(name_, fmt::format("TRFB names item {} at {}", k, o));
            std::string part = pool_text(names, o);
            parts[k].push_back(part);
            table.part_ids.push_back(std::move(part));
            table.part_items.push_back(k);
        }
        return {};
    }

    // The NUL-ended text at a record's offset; empty for an offset outside the pool.
    static std::string pool_text(Bytes pool, std::uint32_t offset_word) {
        const auto offset = static_cast<std::int32_t>(offset_word);
        if (offset < 0 || static_cast<std::uint64_t>(offset) > pool.size()) return {};
        ByteCursor c(pool, "text pool", static_cast<std::uint64_t>(offset));
        return decode_fixed_name(c.read_rest());
    }

    Bytes bytes_;
    std::string_view name_;
    VtarDirectory directory_;
};

}  // namespace

FormatResult<ResearchTable> read_research_tables(Bytes bytes, std::string_view name) {
    return ResearchReader(bytes, name).read();
}

const Item* item_for_part(const ResearchTable& table, std::string_view part) {
    for (std::size_t k = 0; k < table.part_ids.size() && k < table.part_items.size(); ++k) {
        if (!platform::ascii_iequals(table.part_ids[k], part)) continue;
        const auto item = table.part_items[k];
        return item < table.items.size() ? &table.items[item] : nullptr;
    }
    return nullptr;
}

}  // namespace halvore::formats
