/*
 * Feeds the help screen's rows from two independent sources. A shown message runs from add_message
 * through log_entry to log_message, which stores the entry and its rows together; add_game_message
 * joins at log_entry, so it leaves the hint box alone. Tips are read whole, decoded, stripped of
 * line breaks and then cut into plain text and tags, with TipScan holding the state that carries
 * over from one piece to the next.
 */
#include "world/cockpit/messages.hpp"

#include <fmt/format.h>

#include "formats/gamefolder.hpp"
#include "formats/lines.hpp"
#include "platform/files.hpp"
#include "platform/numbers.hpp"
#include "world/shell/menu.hpp"
#include "world/shell/text.hpp"

namespace halvore::world {
namespace {

constexpr std::array<std::uint32_t, 3> kKindTitles{1541, 3057, 6214};
// A tips file is a page of text; anything larger is not read.
constexpr std::uint64_t kTipsFileCap = 4u << 20;

// Works in one pass over the source, so inserted text is not searched again. `what` must not be
// empty, since an empty pattern would match at 0 without ever advancing.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what)) {
        out.append(text.substr(0, at)).append(with);
        text.remove_prefix(at + what.size());
    }
    return out.append(text);
}

void log_entry(Cockpit& cockpit, std::uint8_t kind, std::string_view text) {
    const std::string kind_title = kind < 3 ? cockpit_text(cockpit, kKindTitles[kind]) : std::string();
    log_message(cockpit.help, cockpit_text_or(cockpit, 6168, "Message %d"), kind_title, kind, text);
}

// Anything that is not a number from 0 to 255 counts as full intensity, so "300" gives 255.
std::uint32_t colour_component(std::string_view text) {
    const auto value = platform::parse_u32(formats::trim_standard_space(text));
    return value && *value <= 255 ? *value : 255;
}

// Text gathers in `pending` until a "br" turns it into a row. The bottom of `stack` is the default
// white and is never popped, so back() is valid even after surplus closing tags.
struct TipScan {
    std::vector<HelpRow> rows;
    std::vector<std::uint32_t> stack{0xFFFFFFFF};
    std::string pending;
    std::uint32_t colour = 0xFFFFFFFF;
    float spacing = 1.0f;
    float interleave = 1.0f;

    void tag(std::string_view tag) {
        if (tag == "br") {
            rows.push_back({std::move(pending), std::nullopt, colour, interleave});
            pending.clear();
            colour = 0xFFFFFFFF;
            // Remembered for a last row that no "br" ends; a row ended here takes `interleave`
            // directly.
            spacing = interleave;
            return;
        }
        if (tag == "/color") {
            if (stack.size() > 1) stack.pop_back();
            return;
        }
        const std::size_t eq = tag.find('=');
        if (eq == std::string_view::npos) return;
        const std::string_view key = tag.substr(0, eq), value = tag.substr(eq + 1);
        if (key == "color") {
            // Starting from 255 leaves the alpha byte full once three components are shifted in:
            // "255,128,0" ends as 0xFFFF8000.
            std::uint32_t m = 255;
            for (std::size_t at = 0;;) {
                const std::size_t comma = value.find(',', at);
                m = m * 256u + colour_component(value.substr(at, comma == std::string_view::npos ? comma : comma - at));
                if (comma == std::string_view::npos) break;
                at = comma + 1;
            }
            stack.push_back(m);
        } else if (key == "interleave") {
            if (const auto x = platform::parse_f64(formats::trim_standard_space(value)))
                interleave = static_cast<float>(*x / 100.0);
        }
    }
};

}  // namespace

void log_message(HelpState& help, std::string_view title_template, std::string_view kind_title, std::uint8_t kind,
                 std::string_view text) {
    // The entry goes in before the title is made, so the size is its number counted from 1.
    help.entries.emplace_back(kind, std::string(text));
    const std::string title =
        replace_all(title_template, "%d", fmt::format("{}", help.entries.size())) + " " + std::string(kind_title);
    auto& rows = help.rows[2];
    rows.push_back({title, std::nullopt, 0xFFFFFF00, 1.5f});
    rows.push_back({std::string(text), std::nullopt, 0xFFFFFFFF, 1.5f});
    rows.push_back({std::string(), std::nullopt, 0xFFFFFFFF, 1.5f});
}

void add_message(Cockpit& cockpit, std::uint8_t kind, std::string text, double now) {
    // The help hint gets the bound key's caption appended, and it is recognised by its exact text.
    // Without that text or a key label the message stays as it came.
    const auto help_text = cockpit.texts.find(6170);
    const auto help_key = cockpit.key_labels.find("CMD_HELP");
    if (help_text != cockpit.texts.end() && text == help_text->second && help_key != cockpit.key_labels.end())
        text += " " + fill_caption_placeholder(cockpit_text(cockpit, 6223), help_key->second);
    // Logging has to come before the text is moved into the hint box.
    log_entry(cockpit, kind, text);
    cockpit.message = std::move(text);
    cockpit.message_ms = now;
    cockpit.message_kind = kind;
    cockpit.message_hidden = false;
}

void add_cue_messages(Cockpit& cockpit, std::span<const ResultCue> cues, double now) {
    for (const ResultCue& cue : cues)
        if (cue.kind == 0 && !cue.text.empty()) add_message(cockpit, cue.text_class, cue.text, now);
}

void add_game_message(Cockpit& cockpit, std::uint8_t kind, std::string_view text) { log_entry(cockpit, kind, text); }

std::vector<HelpRow> parse_mission_tips(std::string_view bytes) {
    std::string decoded, text;
    decode_cp1251(bytes, decoded);
    for (const char c : decoded)
        if (c != '\r' && c != '\n') text.push_back(c);
    TipScan scan;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t open = rest.find("<<");
        const std::string_view plain = rest.substr(0, open);
        if (!plain.empty()) {
            scan.pending.append(plain);
            // Colour is taken when text arrives, so closing the colour before "br" does not lose
            // it, and a row with several colours shows the last one used.
            scan.colour = scan.stack.back();
        }
        if (open == std::string_view::npos) break;
        rest.remove_prefix(open + 2);
        const std::size_t close = rest.find(">>");
        // An unclosed tag takes the whole remainder as its name, and the loop then ends.
        scan.tag(rest.substr(0, close));
        rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 2);
    }
    if (!scan.pending.empty()) scan.rows.push_back({std::move(scan.pending), std::nullopt, scan.colour, scan.spacing});
    for (const HelpRow& row : scan.rows)
        if (!formats::trim_standard_space(row.text).empty()) return std::move(scan.rows);
    return {{"No mission tips", std::nullopt, 0xFFFFFF00, 1.0f}};
}

void read_mission_tips(std::vector<HelpRow>& rows, const std::filesystem::path& mission_folder) {
    std::string bytes;
    // An unresolved path or a failed read leaves `bytes` empty, which the parser turns into its
    // fallback row.
    if (const auto path = formats::resolve_game_path(mission_folder, "mistips.mis"))
        if (const auto read = platform::read_file(*path, kTipsFileCap)) bytes.assign(read->begin(), read->end());
    rows = parse_mission_tips(bytes);
}

}  // namespace halvore::world
