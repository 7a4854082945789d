/*
 * Parses cfg text into objects with key and value pairs, and converts single values to numbers,
 * flags and bare text. read_cfg_text decodes the bytes, cuts them at every line break and feeds
 * the lines in order to a CfgBuilder, which remembers the object that is open between calls. Lines
 * that mean nothing in that state are dropped without an error. The lookups and conversions work
 * on the finished result and report a miss by null, nullopt or a default.
 */
#include "formats/cfg.hpp"

#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/arith.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace halvore::formats {

namespace {

// Length of the line break at s[i], or 0. The text is decoded Latin-1, so U+0085 is "\xC2\x85"
// and a 0xC2 byte always starts a two-byte character.
std::size_t break_length(std::string_view s, std::size_t i) {
    const char c = s[i];
    if (c == '\r') return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f' || c == '\x1C' || c == '\x1D' || c == '\x1E') return 1;
    if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\x85') return 2;
    return 0;
}

// Length of the white-space character at s[i] (the trim_space set), or 0.
std::size_t space_length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return 1;
    if (c == 0xC2 && i + 1 < s.size() && (s[i + 1] == '\x85' || s[i + 1] == '\xA0')) return 2;
    return 0;
}

// Takes off every quote at either end, paired or not: ""a" becomes a, and a value of quotes alone
// becomes empty.
std::string_view strip_quotes(std::string_view v) {
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    return v;
}

class CfgBuilder {
public:
    void line(std::string_view raw) {
        // The comment is cut before anything else, so a line with only a comment counts as empty
        // and "end # note" still closes the object.
        if (const auto hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
        const std::string_view text = trim_space(raw);
        if (text.empty()) return;
        // The whole line must be the word; "end x" closes nothing and falls through to the rules
        // below.
        if (platform::ascii_iequals(text, "end")) {
            open_ = npos;
            return;
        }
        std::string_view first = text, rest;
        // Splits off the first word at the first white space. With no white space, rest stays
        // empty, so a bare "object" opens the object whose name is empty.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (const auto len = space_length(text, i)) {
                first = text.substr(0, i);
                rest = trim_space(text.substr(i + len));
                break;
            }
        }
        if (platform::ascii_iequals(first, "object")) {
            open_object(rest);
            return;
        }
        if (open_ == npos) return;
        // Only the first '=' separates, so "a = b = c" gives key a and value "b = c".
        const auto eq = text.find('=');
        if (eq == std::string_view::npos) return;
        // Trimming comes before the quotes go, so white space inside the quotes survives in the
        // value.
        add_pair(std::string(trim_space(text.substr(0, eq))),
                 std::string(strip_quotes(trim_space(text.substr(eq + 1)))));
    }

    CfgText finish() { return std::move(cfg_); }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The candidate index is the current object count, which is where a new object lands. A
    // repeated name keeps its old index, and its further lines are added to the first object.
    void open_object(std::string_view name) {
        const auto [it, added] = object_index_.try_emplace(std::string(name), cfg_.objects.size());
        if (added) {
            cfg_.objects.push_back(CfgObject{std::string(name), {}, {}});
            key_index_.emplace_back();
        }
        open_ = it->second;
    }

    // For a = 1, b = 2, a = 3 the lines hold all three pairs, while values holds a = 3 and then b
    // = 2. The key and value are copied into lines first because they are moved from afterwards.
    void add_pair(std::string key, std::string value) {
        auto& object = cfg_.objects[open_];
        object.lines.emplace_back(key, value);
        const auto [it, added] = key_index_[open_].try_emplace(key, object.values.size());
        if (added)
            object.values.emplace_back(std::move(key), std::move(value));
        else
            object.values[it->second].second = std::move(value);
    }

    CfgText cfg_;
    // Indexes kept while reading, so that large files stay linear.
    std::unordered_map<std::string, std::size_t> object_index_;
    // Runs parallel to cfg_.objects: entry i maps the keys of object i to their places in its
    // values, so both must grow together.
    std::vector<std::unordered_map<std::string, std::size_t>> key_index_;
    std::size_t open_ = npos;
};

}  // namespace

CfgText read_cfg_text(Bytes bytes) {
    const std::string text = decode_latin1(bytes);
    CfgBuilder builder;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        if (const auto len = break_length(text, i)) {
            builder.line(std::string_view(text).substr(start, i - start));
            i += len;
            start = i;
        } else {
            ++i;
        }
    }
    // The last line may lack a break; text that ends in a break leaves nothing over here.
    if (start < text.size()) builder.line(std::string_view(text).substr(start));
    return builder.finish();
}

CfgText read_cfg_text(std::string_view bytes) {
    return read_cfg_text(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

double cfg_number(std::string_view value) {
    const auto parsed = platform::parse_f64(trim_space(value));
    return parsed ? *parsed : 0.0;
}

bool cfg_flag(std::string_view value) { return platform::ascii_iequals(trim_space(value), "true"); }

std::int64_t cfg_whole_number(std::string_view value) {
    const auto parsed = platform::parse_f64(trim_space(value));
    if (!parsed) return 0;
    // Truncation is toward zero, so "-2.9" gives -2.
    return platform::saturate_cast<std::int64_t>(std::trunc(*parsed));
}

std::string_view cfg_unquoted(std::string_view value) {
    value = trim_unicode(value);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return value;
}

const CfgObject* find_cfg_object(const CfgText& cfg, std::string_view name) {
    for (const auto& object : cfg.objects)
        if (object.name == name) return &object;
    return nullptr;
}

std::optional<std::string_view> cfg_value(const CfgObject& object, std::string_view key) {
    for (const auto& [k, v] : object.values)
        if (k == key) return std::string_view(v);
    return std::nullopt;
}

}  // namespace halvore::formats
