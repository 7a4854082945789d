/*
 * Turns the raw bytes of three kinds of line table into records. Each reader decodes the whole
 * input first, walks it with one shared line loop, and stops at the first line its callback
 * rejects, so a caller gets either the whole table or one error naming the line. Blank lines are
 * skipped but still counted. The words cut from a line are views into the decoded text, which dies
 * with the reader, so records copy them into strings of their own.
 */
#include "formats/lines.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "platform/desktop.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace halvore::formats {

namespace {

// The lines of a text, split at LF.
template <class F>
FormatResult<void> for_each_line(std::string_view text, F&& f) {
    std::size_t start = 0;
    std::uint64_t number = 1;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        const auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        HV_TRY(f(number, line));
        if (end == std::string_view::npos) return {};
        start = end + 1;
        ++number;
    }
}

std::string text_of(Bytes bytes) { return normalize_crlf(decode_latin1(bytes)); }

// Needs exactly eleven fields, since `f` is indexed without a check; parse_action_table has
// counted them. The numbers are read in column order, so the leftmost bad one is the one reported.
FormatResult<Action> parse_action(std::string_view file, std::uint64_t line,
                                  const std::vector<std::string_view>& f) {
    auto not_number = [&](std::string_view t) {
        return format_fail(file, fmt::format("line {}: {} is not a number", line, platform::quote_text(t)));
    };
    auto not_integer = [&](std::string_view t) {
        return format_fail(file, fmt::format("line {}: {} is not an integer", line, platform::quote_text(t)));
    };
    Action a;
    a.device = f[0];
    a.modifier = f[1];
    a.key = f[2];
    // Not parsed as a number: whatever is not exactly "1" counts as not pressed and raises no
    // error.
    a.pressed = f[3] == "1";
    a.target = f[4];
    a.command = f[5];
    auto value = platform::parse_f32(f[6]);
    if (!value) return not_number(f[6]);
    a.value = *value;
    auto index = platform::parse_i32(f[7]);
    if (!index) return not_integer(f[7]);
    a.index = *index;
    a.state = f[8];
    auto ramp = platform::parse_f32(f[9]);
    if (!ramp) return not_number(f[9]);
    a.ramp = *ramp;
    auto ramp_time = platform::parse_i32(f[10]);
    if (!ramp_time) return not_integer(f[10]);
    a.ramp_time = *ramp_time;
    return a;
}

}  // namespace

// These are the code points with the Unicode White_Space property. Zero-width ones such as U+200B
// are not in it and so belong to words.
bool is_standard_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_standard_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = platform::utf8_char_at(text, i);
        if (!is_standard_space(c.code)) break;
        i += c.size;
    }
    // `keep` is the end of the last non-space character seen. The walk goes forward because a
    // UTF-8 character is decoded from its first byte. For " a b ", i is 1 and keep moves to 2,
    // then 4, giving "a b"; a text of spaces alone leaves keep at i and gives an empty view.
    std::size_t keep = i, j = i;
    while (j < text.size()) {
        const auto c = platform::utf8_char_at(text, j);
        j += c.size;
        if (!is_standard_space(c.code)) keep = j;
    }
    return text.substr(i, keep - i);
}

std::vector<std::string_view> split_standard_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0, start = 0;
    bool in_word = false;
    while (i < text.size()) {
        const auto c = platform::utf8_char_at(text, i);
        const bool space = is_standard_space(c.code);
        if (space && in_word) words.push_back(text.substr(start, i - start));
        if (!space && !in_word) start = i;
        in_word = !space;
        i += c.size;
    }
    // A word running up to the end of the text meets no space to close it, so it is added here.
    if (in_word) words.push_back(text.substr(start));
    return words;
}

std::string normalize_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before LF is dropped. A lone CR stays, and is_standard_space then
        // counts it as white space inside its line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

FormatResult<std::vector<BuildScheme>> read_build_schemes(Bytes bytes, std::string_view name) {
    const std::string text = text_of(bytes);
    std::vector<BuildScheme> schemes;
    // The count promised by the header of schemes.back(). It can be checked only once that scheme
    // is over, at the next header or at the end of the text.
    std::uint64_t declared = 0;
    auto short_of = [&](std::uint64_t line) {
        return format_fail(name, fmt::format("line {}: {} declared {}, got {}", line, schemes.back().name, declared,
                                             schemes.back().members.size()));
    };
    HV_TRY(for_each_line(text, [&](std::uint64_t number, std::string_view line) -> FormatResult<void> {
        line = trim_standard_space(line.substr(0, line.find("//")));
        if (line.empty()) return {};
        if (line.front() == '"') {
            if (schemes.empty()) return format_fail(name, fmt::format("line {}: a path before any scheme", number));
            while (!line.empty() && line.front() == '"') line.remove_prefix(1);
            while (!line.empty() && line.back() == '"') line.remove_suffix(1);
            // Runs of quotes are gone from both ends by now. A line of nothing but quotes still
            // adds an empty member, which counts towards the declared number.
            schemes.back().members.emplace_back(line);
            return {};
        }
        // Too many paths fail here just as too few do. The error carries the line of the new
        // header, where the mismatch came to light.
        if (!schemes.empty() && schemes.back().members.size() != declared) return short_of(number);
        const std::size_t space = line.find(' ');
        const auto scheme_name = trim_standard_space(line.substr(0, space));
        const auto count_text =
            space == std::string_view::npos ? std::string_view() : trim_standard_space(line.substr(space + 1));
        auto count = platform::parse_u64(count_text);
        if (!count) return format_fail(name, fmt::format("line {}: no count", number));
        schemes.push_back({std::string(scheme_name), {}});
        declared = *count;
        return {};
    }));
    if (!schemes.empty() && schemes.back().members.size() != declared) {
        // The loop's line number is gone by now, so it is worked out again: with three LFs the
        // last line is number 4, as for_each_line counts it.
        const auto lf = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
        return short_of(lf + 1);
    }
    return schemes;
}

FormatResult<std::vector<Action>> parse_action_table(Bytes bytes, std::string_view name) {
    const std::string text = text_of(bytes);
    std::vector<Action> actions;
    HV_TRY(for_each_line(text, [&](std::uint64_t number, std::string_view line) -> FormatResult<void> {
        // The fields come from before the "//" and the note from after it, so a note's words never
        // disturb the column count. A line holding only a comment has no fields and is skipped,
        // note included.
        const std::size_t comment = line.find("//");
        const auto fields = split_standard_words(line.substr(0, comment));
        if (fields.empty()) return {};
        if (fields.size() != 11)
            return format_fail(name, fmt::format("line {}: {} fields, not 11", number, fields.size()));
        HV_TRY_ASSIGN(auto action, parse_action(name, number, fields));
        if (comment != std::string_view::npos) action.note = trim_standard_space(line.substr(comment + 2));
        actions.push_back(std::move(action));
        return {};
    }));
    return actions;
}

FormatResult<std::vector<Action>> read_action_table(const std::filesystem::path& path) {
    HV_TRY_ASSIGN(const auto bytes, read_whole_file(path, kMaxSmallFileBytes));
    return parse_action_table(bytes, platform::path_display(path));
}

FormatResult<std::vector<KeyMapLine>> read_key_map_lines(Bytes bytes, std::string_view name) {
    const std::string text = text_of(bytes);
    std::vector<KeyMapLine> lines;
    HV_TRY(for_each_line(text, [&](std::uint64_t number, std::string_view line) -> FormatResult<void> {
        // "//" has no meaning in this table: it would be taken as a word like any other.
        const auto fields = split_standard_words(line);
        if (fields.empty()) return {};
        if (fields.size() != 3) return format_fail(name, fmt::format("line {}: {} fields, not 3", number, fields.size()));
        lines.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2])});
        return {};
    }));
    return lines;
}

}  // namespace halvore::formats
