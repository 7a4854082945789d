/*
 * Turns the shell's state into the menu of the current screen, from scratch on each call, so
 * nothing here is kept between frames. build_shell_menu picks the builder by screen kind; the
 * fixed screens place their rows by hand, while campaigns, missions, single missions and saved
 * games pass their entries through build_list_screen, which cuts out the visible part. Rows and
 * buttons carry their actions with them, and a missing action is how a plain row or a button is
 * turned off.
 */
#include "world/shell/menu.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "world/shell/controls.hpp"
#include "world/shell/video.hpp"

namespace halvore::world {

namespace {

using namespace shell_action;

// select_entry in shell.cpp counts on six rows as well, through its 5 for the last visible one, so
// both have to change together.
constexpr std::size_t kVisibleRows = 6;

ShellAction go_to(ShellScreenKind kind, std::size_t campaign = 0) { return GoTo{{kind, campaign}}; }

ShellButton button(std::string_view picture, std::optional<ShellAction> action) { return {std::move(action), picture}; }

// In the fixed screens below the first row stands 31 units under the top, rows of one group are 28
// apart, and a new group or the button bar follows 31 after the last row: the options screen runs
// 77, 108, 136, 164, 192 and 223.
ShellMenu frame(float left, float right, float top, std::string_view background, std::string title) {
    ShellMenu menu;
    menu.left = left;
    menu.right = right;
    menu.top = top;
    menu.background = background;
    menu.title = std::move(title);
    return menu;
}

ShellMenu main_screen(const Shell& s) {
    ShellMenu menu = frame(62, 398, 77, "Main", shell_caption(s.texts, 6135, "Main menu"));
    menu.rows = {
        plain_row(shell_caption(s.texts, 6136, "Autoplay"), std::nullopt, 108),
        plain_row(shell_caption(s.texts, 6115, "Start"), go_to(ShellScreenKind::Start), 136),
        plain_row(shell_caption(s.texts, 6116, "Load game"), go_to(ShellScreenKind::Load), 164),
        plain_row(shell_caption(s.texts, 6118, "Options"), go_to(ShellScreenKind::Options), 192),
        plain_row(shell_caption(s.texts, 6138, "Credits"), std::nullopt, 220),
        plain_row(shell_caption(s.texts, 6139, "Quit"), go_to(ShellScreenKind::Quit), 251),
    };
    return menu;
}

ShellMenu start_screen(const Shell& s) {
    ShellMenu menu = frame(42, 488, 42, "Main", shell_caption(s.texts, 6115, "Start"));
    // Held to 0 to 2 because it indexes kLevels and picks the text: a stored 7 is shown as 2, with
    // text 6258 or the built-in HARD caption.
    const std::uint64_t level = std::min<std::uint64_t>(s.settings.level, 2);
    constexpr std::string_view kLevels[] = {"Level : EASY", "Level : NORMAL", "Level : HARD"};
    ShellRow level_row;
    level_row.caption = shell_caption(s.texts, 6256 + static_cast<std::uint32_t>(level), kLevels[level]);
    level_row.style = RowStyle::Arrows;
    // Each arrow gets an action only while the level can move that way. The row has no action of
    // its own, so enabled is set by hand; without it the arrows could not be hit either.
    if (level > 0) level_row.left_action = Level{-1};
    if (level < 2) level_row.right_action = Level{+1};
    level_row.y = 160;
    level_row.enabled = true;
    menu.rows = {
        plain_row(shell_caption(s.texts, 6113, "Campaigns"), go_to(ShellScreenKind::Campaigns), 73),
        plain_row(shell_caption(s.texts, 6114, "Single missions"), go_to(ShellScreenKind::Singles), 101),
        plain_row(shell_caption(s.texts, 6137, "Multiplayer"), std::nullopt, 129),
        std::move(level_row),
    };
    menu.buttons.emplace(std::vector{button("back_button", go_to(ShellScreenKind::Main))}, std::vector<ShellButton>{});
    menu.bar_top = 191;
    return menu;
}

ShellMenu campaigns_screen(const Shell& s) {
    std::vector<MenuEntry> entries;
    for (std::size_t c = 0; c < s.missions.campaigns.size(); ++c) {
        std::optional<ShellAction> action;
        // A locked campaign stays in the list without an action, so entry numbers still match
        // campaign indexes.
        if (campaign_available(s.missions, c)) action = go_to(ShellScreenKind::Missions, c);
        entries.push_back({s.missions.campaigns[c].title, action});
    }
    return build_list_screen(s.scroll, "Main", shell_caption(s.texts, 6113, "Campaigns"), entries,
                             go_to(ShellScreenKind::Start));
}

ShellMenu missions_screen(const Shell& s) {
    const std::size_t j = s.screen.campaign;
    // An index past the campaigns gives an empty list and an empty name in the title instead of a
    // read out of range.
    const bool known = j < s.missions.campaigns.size();
    std::vector<MenuEntry> entries;
    if (known) {
        const auto& missions = s.missions.campaigns[j].missions;
        for (std::size_t m = 0; m < missions.size(); ++m) {
            std::optional<ShellAction> action;
            if (mission_available(s.missions, j, m)) action = StartMission{missions[m].path};
            entries.push_back({missions[m].title, action});
        }
    }
    const std::string title =
        fill_caption_placeholder(shell_caption(s.texts, 6144, "Campaign : %s"), known ? s.missions.campaigns[j].title : "");
    return build_list_screen(s.scroll, "Pl00", title, entries, go_to(ShellScreenKind::Campaigns));
}

ShellMenu singles_screen(const Shell& s) {
    std::vector<MenuEntry> entries;
    for (const auto& single : s.missions.singles) entries.push_back({single.title, StartMission{single.path}});
    return build_list_screen(s.scroll, "Pl00", shell_caption(s.texts, 6114, "Single missions"), entries,
                             go_to(ShellScreenKind::Start));
}

}  // namespace

// Every entry gives an item, those with an empty label too, so number - first is the entry's
// position in the list.
std::vector<SlotItem> slot_items(std::span<const SlotEntry> entries, std::uint64_t first) {
    std::vector<SlotItem> items;
    items.reserve(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::uint8_t state = entries[k].loadable ? 1 : 2;
        items.push_back({entries[k].label.empty() ? std::string("empty") : entries[k].label,
                         static_cast<std::uint8_t>((state - 1) | 2 | 4), first + k});
    }
    return items;
}

namespace {

ShellMenu load_screen(const Shell& s) {
    std::vector<MenuEntry> entries;
    // Numbering from 0 makes an item's number the index into the saved games, and that is what
    // LoadGame carries.
    for (SlotItem& item : slot_items(s.saved_games, 0)) {
        std::optional<ShellAction> action;
        if (item.kind == kSlotLoadable) action = LoadGame{static_cast<std::size_t>(item.number)};
        entries.push_back({std::move(item.label), action});
    }
    return build_list_screen(s.scroll, "Pl00", shell_caption(s.texts, 6116, "Load game"), entries,
                             go_to(ShellScreenKind::Main));
}

ShellMenu options_screen(const Shell& s) {
    ShellMenu menu = frame(62, 398, 77, "Opts", shell_caption(s.texts, 6118, "Options"));
    std::optional<ShellAction> controls;
    if (s.controls.available) controls = go_to(ShellScreenKind::Controls);
    menu.rows = {
        plain_row(shell_caption(s.texts, 6119, "Video"), go_to(ShellScreenKind::Video), 108),
        plain_row(shell_caption(s.texts, 6120, "Audio"), go_to(ShellScreenKind::Audio), 136),
        plain_row(shell_caption(s.texts, 6121, "Customize controls"), controls, 164),
        plain_row(shell_caption(s.texts, 6154, "Tune up controls"), std::nullopt, 192),
    };
    menu.buttons.emplace(std::vector{button("back_button", go_to(ShellScreenKind::Main))}, std::vector<ShellButton>{});
    menu.bar_top = 223;
    return menu;
}

// Volume is the action type the arrows send, so both volumes share this row. At 0 the left arrow
// has no action and at 100 the right one has none, which also ends the repeat of a held arrow in
// shell_tick.
template <typename Volume>
ShellRow volume_row(std::string name, std::uint8_t v, float y) {
    ShellRow row;
    row.caption = fmt::format("{} : {}%", name, v);
    row.style = RowStyle::Slider;
    row.fraction = static_cast<float>(v) / 100.0f;
    if (v > 0) row.left_action = Volume{-1};
    if (v < 100) row.right_action = Volume{+1};
    row.y = y;
    row.enabled = true;
    return row;
}

// Shows the edited settings, not the stored ones, so changes appear before they are accepted; OK
// stores them and Cancel drops them.
ShellMenu audio_screen(const Shell& s) {
    ShellMenu menu = frame(42, 590, 42, "Opts", shell_caption(s.texts, 6140, "Audio options"));
    const GameSettings& e = s.edited_settings;
    ShellRow tracks = plain_row(shell_caption(s.texts, 6141, "Play CD tracks"), ToggleCdTracks{}, 132);
    tracks.style = RowStyle::Checkbox;
    tracks.checked = e.music_on;
    menu.rows = {
        volume_row<SfxVolume>(shell_caption(s.texts, 6143, "SFX volume"), e.sfx_volume, 73),
        volume_row<CdVolume>(shell_caption(s.texts, 6142, "CD volume"), e.music_volume, 101),
        std::move(tracks),
    };
    menu.buttons.emplace(std::vector{button("ok_button", AudioAccept{}), button("cancel_button", AudioCancel{})},
                         std::vector<ShellButton>{});
    menu.bar_top = 163;
    return menu;
}

ShellMenu quit_screen(const Shell& s) {
    ShellMenu menu = frame(92, 540, 163, "Main", shell_caption(s.texts, 6151, "Are you sure you want to quit?"));
    menu.rows = {
        plain_row(shell_caption(s.texts, 6152, "Yes"), ConfirmQuit{}, 194),
        plain_row(shell_caption(s.texts, 6153, "No"), go_to(ShellScreenKind::Main), 222),
    };
    return menu;
}

}  // namespace

ShellRow plain_row(std::string caption, std::optional<ShellAction> action, float y) {
    ShellRow row;
    row.caption = std::move(caption);
    row.enabled = action.has_value();
    row.action = std::move(action);
    row.y = y;
    return row;
}

ShellMenu build_list_screen(std::uint64_t scroll, std::string_view background, std::string title,
                            const std::vector<MenuEntry>& entries, ShellAction back) {
    ShellMenu menu = frame(42, 488, 42, background, std::move(title));
    const std::size_t n = entries.size();
    // Nine entries and a scroll of 7 give s = 3 and rows for entries 3 to 8; six entries or fewer
    // always start at 0. As s never exceeds n, n - s below cannot wrap.
    const std::size_t s = static_cast<std::size_t>(std::min<std::uint64_t>(scroll, n > kVisibleRows ? n - kVisibleRows : 0));
    const std::size_t shown = std::min(kVisibleRows, n - s);
    for (std::size_t i = 0; i < shown; ++i)
        menu.rows.push_back(plain_row(entries[s + i].caption, entries[s + i].action, 73.0f + 28.0f * static_cast<float>(i)));
    std::optional<ShellAction> up, down;
    // At either end of the list the scroll button loses its action, so the shell's scroll stops
    // there too.
    if (s > 0) up = Scroll{-1};
    if (s + kVisibleRows < n) down = Scroll{+1};
    menu.buttons.emplace(std::vector{button("back_button", std::move(back))},
                         std::vector{button("scroll_up_button", up), button("scroll_down_button", down)});
    // 31 units under the last row: six rows end with one at 213 and put the bar at 244. The count
    // is converted before 1 is taken off, so an empty list gives 76 rather than a wrapped size.
    menu.bar_top = 42.0f + 31.0f + 28.0f * (static_cast<float>(shown) - 1.0f) + 31.0f;
    return menu;
}

// One pass over the caption: the inserted value is not searched, so a title that itself holds %s
// is not expanded again. A lone % is copied as it is.
std::string fill_caption_placeholder(std::string_view caption, std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < caption.size();) {
        if (caption.substr(i, 2) == "%s") {
            out += value;
            i += 2;
        } else {
            out += caption[i++];
        }
    }
    return out;
}

ShellMenu build_shell_menu(const Shell& shell) {
    switch (shell.screen.kind) {
        case ShellScreenKind::Main: return main_screen(shell);
        case ShellScreenKind::Start: return start_screen(shell);
        case ShellScreenKind::Campaigns: return campaigns_screen(shell);
        case ShellScreenKind::Missions: return missions_screen(shell);
        case ShellScreenKind::Singles: return singles_screen(shell);
        case ShellScreenKind::Load: return load_screen(shell);
        case ShellScreenKind::Options: return options_screen(shell);
        case ShellScreenKind::Video: return video_options_screen(shell);
        case ShellScreenKind::Audio: return audio_screen(shell);
        case ShellScreenKind::Controls: return controls_screen(shell);
        case ShellScreenKind::Quit: return quit_screen(shell);
    }
    return main_screen(shell);
}

}  // namespace halvore::world
