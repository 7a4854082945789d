// The HUD panels over bare worlds: the targeter's bars and names, the warning voices, the map's
// opacity keys and projection, the radar's gauges and ring, the weapons' voices, the wingman
// rows and icons, the unit markers' view test, and the build lists with the building captions.
#include "world/cockpit/panels.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <limits>

#include "tests/support/bitmap_font_fixture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "world/cockpit/build_lists.hpp"
#include "world/cockpit/map.hpp"
#include "world/cockpit/markers.hpp"
#include "world/cockpit/radar.hpp"
#include "world/cockpit/weapons.hpp"
#include "world/cockpit/wingmen.hpp"

namespace halvore::world {
namespace {

// At this size one interface unit is one pixel, so the expected coordinates below can be read as
// either.
constexpr UiScreen kScreen{640, 480, false};
// Used as the view matrix, it leaves positions unchanged, so a target's x and y are already device
// coordinates from -1 to 1.
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Holds just enough for the panels to draw: fonts, one skin sprite, page indices and a few
// captions. All pages share index 1, since the tests ask whether a page is known and not which one
// it is. A test that needs a page to be absent erases it.
Cockpit new_cockpit() {
    Cockpit c;
    c.game_font = c.menu_font = c.tool_font = test::synthetic_bitmap_font();
    c.skin["targeter_back"] = {.x = 0, .y = 0, .w = 150, .h = 174, .page = 0};
    for (const char* page : {"page6", "page7", "ui_menu", "ui_menu3", "page9"}) c.page_index[page] = 1;
    c.texts = {{6178, "m"}, {6180, "Stop"}, {6188, "Attack"}, {6195, "Hunt"}, {6200, "Trooper"}, {6202, "Walker"},
               {6204, "Hero"}, {6230, "Commander"}, {6253, "Turret"}, {6076, "Drone"}};
    return c;
}

// One part with one life node, so the life share the panel shows is simply life / max.
sim::Target target_with_life(float life, float max) {
    sim::Target t;
    sim::Part part;
    part.life = sim::Life{};
    part.life->nodes = {sim::NodeLife{.life = life, .max = max}};
    t.parts.push_back(std::move(part));
    return t;
}

// A world with one raider robot (object 0, clan 1) as the current target.
Play world_with_raider(float life) {
    Play play;
    play.modes = {Mode{}};
    play.clans = {formats::Clan{.kind = 1}, formats::Clan{.kind = 2}};
    play.relations = {{2, 0}, {0, 2}};
    // The unit, the combat target and the entries in targets all refer to object 0 by index, so
    // the lists must stay in step when an object is added.
    play.units = {Unit{.clan = 1, .kind = 1}};
    play.battle.combat.targets = {target_with_life(life, 100.0f)};
    play.targets.current = 0;
    play.targets.listed = {0};
    return play;
}

// The top of the life bar's quad in the frame: the least y of its colour's vertices.
std::optional<float> life_bar_top(const std::vector<platform::UiBatch>& batches) {
    // Stays empty when no vertex matches, which lets a test tell a bar that was not drawn from one
    // that is empty. The bar is known by its colour alone, so a change of that colour must be
    // repeated here.
    std::optional<float> top;
    for (const auto& b : batches)
        for (const auto& v : b.vertices)
            if (std::abs(v.colour[0] - 25.0f / 255.0f) < 1e-4f && v.colour[1] == 1.0f && v.textured)
                top = top ? std::min(*top, v.y) : v.y;
    return top;
}

// The bar stands on y 408 and is 94 units high, so a full one begins at 408 - 94 = 314 and half a
// life at 408 - 47 = 361. An empty bar still pushes a quad of no height, which is why 408 is found
// there and not nothing.
TEST(TargeterPanel, TheLifeBarFollowsTheTargetFromFrameToFrame) {
    Cockpit cockpit = new_cockpit();
    Play play = world_with_raider(100.0f);
    UiPainter full = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
    ASSERT_TRUE(targeter_panel(cockpit, full, play, 0, kIdentity, 0.0));
    EXPECT_EQ(life_bar_top(full.batches), 314.0f);
    // Half the life gone: the next frame's bar starts 47 of its 94 units lower; a share that
    // rounds to 0 leaves it empty, and 0.995 rounds up to the full bar.
    for (const auto& [life, top] : {std::pair{50.0f, 361.0f}, std::pair{0.4f, 408.0f}, std::pair{99.5f, 314.0f}}) {
        play.battle.combat.targets[0].parts[0].life->nodes[0].life = life;
        // A new painter for each frame, because batches pile up and the highest bar of an earlier
        // frame would win.
        UiPainter next = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
        targeter_panel(cockpit, next, play, 0, kIdentity, 0.0);
        EXPECT_EQ(life_bar_top(next.batches), top) << life;
    }
}

TEST(TargeterPanel, NoTargetShowsThePlateOnly) {
    Cockpit cockpit = new_cockpit();
    Play play = world_with_raider(100.0f);
    play.targets.current.reset();
    UiPainter painter = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
    EXPECT_FALSE(targeter_panel(cockpit, painter, play, 0, kIdentity, 0.0));
    EXPECT_FALSE(life_bar_top(painter.batches));
    EXPECT_TRUE(painter.game_text.empty());
    // The right panel shows the hero by his name, without a status line.
    cockpit.panel.hero_name = "Commander";
    // The fourth argument picks the panel: 0 is the target's, 1 the hero's. The painter is reused,
    // which works because the first call left no text in it.
    const auto hero = targeter_panel(cockpit, painter, play, 1, kIdentity, 0.0);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->kind, 0u);
    ASSERT_EQ(painter.game_text.size(), 1u);
    EXPECT_EQ(painter.game_text[0].text, "Commander");
}

// The least and greatest x and y of the vertices of that colour.
std::optional<UiRect> extent_of(const std::vector<platform::UiBatch>& batches, const Rgba& colour) {
    std::optional<UiRect> r;
    for (const auto& b : batches)
        for (const auto& v : b.vertices) {
            // Textured vertices are skipped so that a sprite or glyph tinted in the same colour
            // cannot widen the box. The colour comparison is exact.
            if (v.colour != colour || v.textured) continue;
            // The first match seeds the box; starting from zeros would pin its left and top to 0.
            if (!r) r = UiRect{v.x, v.y, v.x, v.y};
            r = UiRect{std::min(r->left, v.x), std::min(r->top, v.y), std::max(r->right, v.x), std::max(r->bottom, v.y)};
        }
    return r;
}

// The bracket's half size is 200 units times a factor that shrinks from 1.1 to 0.1 within a second
// of the target coming into view, while its centre travels from the screen's centre to the target.
// Both are worked out from bracket_ms and the current time, so the test moves bracket_ms and keeps
// the time at 0.
TEST(TargeterPanel, TheBracketClosesInOnTheTargetInItsStandingColour) {
    Cockpit cockpit = new_cockpit();
    Play play = world_with_raider(100.0f);
    sim::Target& target = play.battle.combat.targets[0];
    target.agent_sphere = {{0.2f, 0.0f, 0.5f}, 0.001f};  // tiny and far: the 0.1 bracket, 20 units
    const Rgba red{1.0f, 0.0f, 0.0f, 1.0f};
    // Long after it was first seen: around the target (x 0.2 lands at 320 + 64).
    cockpit.panel.bracket_ms = -5000.0;
    UiPainter settled = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
    targeter_panel(cockpit, settled, play, 0, kIdentity, 0.0);
    const auto box = extent_of(settled.batches, red);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->left, 384.0f - 20.0f, 1e-3f);
    EXPECT_NEAR(box->top, 240.0f - 20.0f, 1e-3f);
    EXPECT_NEAR(box->right, 384.0f + 20.0f, 1e-3f);
    // Half a second after it came into view: halfway from the screen's centre at half the growth.
    cockpit.panel.bracket_ms = -500.0;
    UiPainter zooming = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
    targeter_panel(cockpit, zooming, play, 0, kIdentity, 0.0);
    const auto half = extent_of(zooming.batches, red);
    ASSERT_TRUE(half);
    // Halfway the factor is 0.1 + 0.5 * 1.0 = 0.6, so the half size is 120. The centre is at 320 +
    // 64 / 2 = 352, which puts the left side at 232.
    const float r = 200.0f * (0.1f + 0.5f * (1.1f - 0.1f));
    EXPECT_NEAR(half->left, 352.0f - r, 1e-2f);
    // A dead target has none and restarts the zoom.
    target.alive = false;
    UiPainter dead = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
    // The time is 7 so that the restart shows: bracket_ms takes the current time, and the next
    // living target zooms in from the beginning.
    targeter_panel(cockpit, dead, play, 0, kIdentity, 7.0);
    EXPECT_FALSE(extent_of(dead.batches, red));
    EXPECT_EQ(cockpit.panel.bracket_ms, 7.0);
}

// A warning that still holds is repeated once 20000 ms have passed, with the limit itself
// included: silent at 19999, spoken at 20000. The times of the last warnings live in PanelState,
// so the same state must be passed in each frame.
TEST(PanelVoices, WarningsRepeatEveryTwentySecondsAndTheRepairSwitchSpeaksOnChange) {
    Play play;  // a hero without part lives: life counts as low
    PanelState panel;
    EXPECT_EQ(panel_voice_warnings(panel, play, 0.0), std::vector<std::string_view>{"VOICE_LIFE_LOW"});
    EXPECT_TRUE(panel_voice_warnings(panel, play, 19999.0).empty());
    EXPECT_EQ(panel_voice_warnings(panel, play, 20000.0), std::vector<std::string_view>{"VOICE_LIFE_LOW"});
    play.hero.lives = {sim::Life{.nodes = {sim::NodeLife{.life = 1, .max = 1}}}};
    play.hero.robot.power = Power{};
    // A charge of 0.1 out of 10 is one per cent and counts as low, while the full life node set
    // above silences the life warning.
    play.hero.robot.power->batteries = {{Battery{.capacity = 10, .output = 0, .charge = 0.1f}, std::nullopt}};
    play.hero.robot.power->repair = {{RepairUnit{}, std::nullopt}};
    // A fresh state forgets the earlier warnings, so the time can start at 0 again. Its first call
    // says nothing about the repair switch, which is off and has not changed.
    PanelState fresh;
    EXPECT_EQ(panel_voice_warnings(fresh, play, 0.0), std::vector<std::string_view>{"VOICE_BATT_LOW"});
    EXPECT_TRUE(panel_voice_warnings(fresh, play, 100.0).empty());
    play.hero.pilot.switches.repair = true;
    // Only the switch speaks: the battery is still low, but its warning at 0 is just 200 ms old.
    EXPECT_EQ(panel_voice_warnings(fresh, play, 200.0), std::vector<std::string_view>{"VOICE_REPAIR_SYS_ON"});
    EXPECT_TRUE(panel_voice_warnings(fresh, play, 300.0).empty());
    play.hero.pilot.switches.repair = false;
    EXPECT_EQ(panel_voice_warnings(fresh, play, 400.0), std::vector<std::string_view>{"VOICE_REPAIR_SYS_OFF"});
}

// Commander, turret and drone are named outright, without a number. The others get letters for
// size class and chassis type, one for the unit type, the number and the type's name. A value
// without a letter shows as a question mark, and a type without a name leaves the space after the
// number, as in "TF?-2 ".
TEST(PanelNames, CallSignsByTypeSizeAndChassis) {
    const Cockpit c = new_cockpit();
    struct Case {
        std::uint32_t type;
        Designation d;
        std::uint64_t number;
        const char* want;
    };
    const Case cases[] = {
        {0x1020000u, {}, 1, "Commander"},
        {0x21002000u, {}, 1, "Turret"},
        {0x1008000u, {.negative_battery = 1}, 1, "Drone"},
        {0x1008000u, {.size_class = 2, .chassis_type = 3}, 4, "SWW-4 Walker"},
        {0x1002000u, {.size_class = 5, .chassis_type = 7}, 12, "??T-12 Trooper"},
        {0x1006000u, {.size_class = 1, .chassis_type = 1}, 2, "TF?-2 "},
        {0x1202000u, {.size_class = 4, .chassis_type = 6}, 3, "LU?-3 "},
    };
    for (const Case& k : cases) EXPECT_EQ(unit_call_sign(k.type, k.d, k.number, c.texts), k.want) << k.want;
}

// The caption is chosen in steps: an object without a robot reads as stopped, a robot is described
// by its task, and an order goes before the task. With Stop listed ahead of Attack the caption is
// that of Attack.
TEST(PanelNames, TaskCaptions) {
    Play play;
    EXPECT_EQ(task_caption_id(play, 7), 6180u);
    Robot robot;
    robot.behaviour.tasks = {sim::task::Stop{}, sim::task::Attack{}};
    play.robots = {{7, robot}};
    EXPECT_EQ(task_caption_id(play, 7), 6188u);
    play.robots[0].second.behaviour.tasks = {sim::task::Search{}};
    EXPECT_EQ(task_caption_id(play, 7), 6190u);
    // The Search task is still in place, so 6195 can only come from the order.
    play.robots[0].second.order = sim::Order{.code = 17};
    EXPECT_EQ(task_caption_id(play, 7), 6195u);
}

// The range is 30 to 255. From 35 a step down would give 23 and is held at 30, from 250 a step up
// would give 262 and is held at 255, while 42 lands exactly on 30. The time of the change is noted
// even when the step was cut short.
TEST(MapAlpha, StepsByTwelveWithinItsRangeOnlyWhileShown) {
    struct Case {
        std::int32_t alpha;
        bool raise;
        std::int32_t want;
    };
    for (const Case& c : {Case{35, false, 30}, Case{250, true, 255}, Case{128, true, 140}, Case{42, false, 30}}) {
        MapState map{.alpha = c.alpha, .shown = true};
        adjust_map_alpha(map, c.raise, 5.0);
        EXPECT_EQ(map.alpha, c.want) << c.alpha;
        EXPECT_EQ(map.alpha_changed_ms, std::optional<double>(5.0));
    }
    // The map is not shown here, so the key changes neither the opacity nor the time.
    MapState hidden{.alpha = 128};
    adjust_map_alpha(hidden, true, 5.0);
    EXPECT_EQ(hidden.alpha, 128);
    EXPECT_FALSE(hidden.alpha_changed_ms);
}

// A point is scaled by 256 / extent, added to the offset and shifted by 5 and 261, with y turned
// over: at extent 512, x 100 becomes 374 + 5 + 50 and y 200 becomes 261 - 100. The extent is held
// at 1 or more, so an empty world does not divide by zero.
TEST(MapProjection, PointsOfAHugeMapAreClampedNotOverflowed) {
    Play play;
    EXPECT_EQ(map_extent(play), 1.0f);  // both extents below 1
    EXPECT_EQ(project_map_point({100, 200, 0}, {374, 0}, 512), (UiPoint{379 + 50, 261 - 100}));
    // The scaled values go through a 32 bit integer, and converting a float outside its range is
    // undefined in C++. They are therefore held at the integer's limits first, and a NaN counts as
    // 0, which leaves just the shift of 5.
    const UiPoint far = project_map_point({3e30f, -3e30f, 0}, {0, 0}, 1.0f);
    EXPECT_EQ(far[0], 5.0f + static_cast<float>(std::numeric_limits<std::int32_t>::max()));
    EXPECT_EQ(far[1], 261.0f - static_cast<float>(std::numeric_limits<std::int32_t>::min()));
    const UiPoint nan = project_map_point({std::nanf(""), 0, 0}, {0, 0}, 1.0f);
    EXPECT_EQ(nan[0], 5.0f);
}

TEST(Radar, AltitudeBarAndTheRingsSound) {
    struct Case {
        std::int32_t alt;
        int d;
    };
    // The offset grows downwards: 0 at altitude 100 and above, 52 at 0, and 105 at -100 and below.
    // The two integer limits land on the same ends, so no altitude can push the marker off the
    // bar.
    for (const Case& c : {Case{0, 52}, Case{100, 0}, Case{-100, 105}, Case{50, 26}, Case{-99, 105},
                          Case{std::numeric_limits<std::int32_t>::max(), 0}, Case{std::numeric_limits<std::int32_t>::min(), 105}})
        EXPECT_EQ(altitude_bar_offset(c.alt), c.d) << c.alt;

    Cockpit cockpit = new_cockpit();
    Play play;
    play.modes = {Mode{ModeTag::HqCommand, 0}};  // the command camera's eye: the bare hero has none
    play.hero.robot.radar.period_ms = 1000.0f;  // the ring sweeps every 2 s
    // At 2500 ms the ring is in its second sweep of 2000 ms, which has not sounded yet. 2600 ms
    // falls in the same sweep and stays silent.
    play.hero.robot.time_ms = 2500.0;
    UiPainter painter = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
    EXPECT_EQ(radar_panel(cockpit, painter, play, 0.0f), std::vector<std::string_view>{"RADAR"});
    play.hero.robot.time_ms = 2600.0;
    EXPECT_TRUE(radar_panel(cockpit, painter, play, 0.0f).empty());
    // Without one of its pages nothing of the radar is drawn and nothing sounds.
    cockpit.page_index.erase("page7");
    // At 9000 ms a new sweep has begun, so the silence comes from the lost page and not from a
    // sweep that has already sounded.
    play.hero.robot.time_ms = 9000.0;
    UiPainter bare = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
    EXPECT_TRUE(radar_panel(cockpit, bare, play, 0.0f).empty());
    EXPECT_TRUE(bare.batches.empty());
}

// The first gun is out of rounds but half charged; the second has rounds but no charge, so each
// raises a different warning. The panel remembers what it has reported in the cockpit, which must
// therefore be the same one from frame to frame.
TEST(WeaponsPanel, EachWarningSoundsOnceUntilItsConditionClears) {
    Cockpit cockpit = new_cockpit();
    Play play;
    sim::Gun gun;
    gun.rounds = 0;
    gun.capacitor = 10.0f;
    gun.charge = 5.0f;
    play.hero.robot.guns = {gun, gun};
    play.hero.robot.guns[1].rounds = 3;
    play.hero.robot.guns[1].charge = 0.0f;
    UiPainter painter = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
    EXPECT_EQ(weapons_panel(cockpit, painter, play),
              (std::vector<std::string_view>{"VOICE_WEAP_AMMO_OUT", "VOICE_WEAP_ENERGY_OUT"}));
    EXPECT_TRUE(weapons_panel(cockpit, painter, play).empty());
    // Reloading clears the ammunition warning without a sound, so running dry again is news. The
    // second gun's energy warning was not cleared in between and stays quiet.
    play.hero.robot.guns[0].rounds = 4;
    EXPECT_TRUE(weapons_panel(cockpit, painter, play).empty());
    play.hero.robot.guns[0].rounds = 0;
    EXPECT_EQ(weapons_panel(cockpit, painter, play), std::vector<std::string_view>{"VOICE_WEAP_AMMO_OUT"});
    EXPECT_EQ(cockpit.weapon_warnings.size(), 2u);
}

// Seventeen robots are one more than the menu holds, so the last is dropped. Unit, target, robot
// and list entry are added together to keep their indices equal. The chassis type alternates
// between 0 and 1, so objects 0 and 1 differ in that icon alone.
TEST(WingmanPanel, SixteenRowsAtMostAndTheIconCells) {
    Play play;
    for (std::uint64_t i = 0; i < 17; ++i) {
        play.units.push_back(Unit{.clan = 0, .type_word = 0x1008000u, .kind = 1,
                                  .designation = {.size_class = 3, .chassis_type = static_cast<std::uint8_t>(i % 2)}});
        play.battle.combat.targets.emplace_back();
        play.robots.emplace_back(i, Robot{});
        play.targets.listed.push_back(i);
    }
    play.selector.chosen = {1};
    const auto rows = wingman_menu_view(play);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->entries.size(), 16u);
    EXPECT_FALSE(rows->entries[0].chosen);
    EXPECT_TRUE(rows->entries[1].chosen);
    // Digits count from 1, so the entry at index 1 answers to 2.
    EXPECT_EQ(rows->entries[1].digit, 2u);
    // The order rows come only while the selector waits for an order, and this one was left in its
    // initial state.
    EXPECT_TRUE(rows->rows.empty());
    const IconCells plain = unit_icon_cells(play, 0), walker = unit_icon_cells(play, 1);
    EXPECT_TRUE(plain.slots[0].icon);
    EXPECT_EQ(plain.slots[0].cell, (UiPoint{49, 110}));
    EXPECT_FALSE(plain.slots[1].icon);  // chassis type 0
    EXPECT_TRUE(walker.slots[1].icon);
    EXPECT_EQ(walker.slots[1].cell, (UiPoint{97, 94}));
    EXPECT_EQ(plain.tint, 0xFF80FF80u);  // size class 3
    // A world without wingmen gives no menu at all, not an empty one.
    EXPECT_FALSE(wingman_menu_view(Play{}));
}

// While the menu waits for an order, an order the chosen wingmen may not take is drawn grey: hunting
// asks for small robots, and these are of size class 3.
TEST(WingmanPanel, OnlyTheAllowedOrdersAreLit) {
    Play play;
    for (std::uint64_t i = 0; i < 2; ++i) {
        play.units.push_back(Unit{.clan = 0, .type_word = 0x1008000u, .kind = 1, .designation = {.size_class = 3}});
        play.battle.combat.targets.emplace_back();
        play.robots.emplace_back(i, Robot{});
        play.targets.listed.push_back(i);
    }
    play.selector.state = sim::SelectorState::Ordering;
    play.selector.chosen = {0};
    Cockpit cockpit = new_cockpit();
    // Each caption carries its own id, so colour_of can find the row of an id among the drawn
    // texts.
    for (const std::uint32_t id : kWingmanRows) cockpit.texts[id] = fmt::format("order {}", id);
    UiPainter painter = new_ui_painter(kScreen, &cockpit.game_font, &cockpit.menu_font);
    wingman_panel(cockpit, painter, play);
    const auto colour_of = [&](std::uint32_t id) {
        const auto run = std::find_if(painter.game_text.begin(), painter.game_text.end(),
                                      [&](const auto& r) { return r.text == fmt::format("order {}", id); });
        // EXPECT_NE does not end the test, so the next line must not read through the end
        // iterator. The zero colour it returns instead fails the checks below as well.
        EXPECT_NE(run, painter.game_text.end()) << id;
        return run == painter.game_text.end() ? std::array<float, 4>{} : run->colour;
    };
    EXPECT_FLOAT_EQ(colour_of(5000)[0], 1.0f);  // white
    EXPECT_NEAR(colour_of(5002)[0], 128 / 255.0f, 1e-6);  // grey
}

// The last argument of box_in_view is a margin around the point. A point at x 2 lies outside the
// view, whose edge is at 1, but with a margin of 1.5 it reaches in to 0.5 and counts as seen.
TEST(UnitMarkers, OnlyPointsInsideTheViewGetOne) {
    EXPECT_EQ(box_in_view(kIdentity, {0.0f, 0.0f, 0.5f}, 0.0f), (UiPoint{0.0f, 0.0f}));
    EXPECT_FALSE(box_in_view(kIdentity, {2.0f, 0.0f, 0.5f}, 0.0f));
    EXPECT_TRUE(box_in_view(kIdentity, {2.0f, 0.0f, 0.5f}, 1.5f));
    // A selected robot of the player in view gets brackets and bars; the hero's unit never does.
    Cockpit cockpit = new_cockpit();
    Play play;
    play.units = {Unit{.clan = 0, .logical_id = 5, .kind = 1}, Unit{.clan = 0, .logical_id = 9, .kind = 1}};
    play.battle.combat.targets.resize(2);
    play.battle.combat.targets[0].centre = {0.0f, 0.0f, 0.5f};
    play.battle.combat.targets[1].centre = {0.1f, 0.0f, 0.5f};
    // The hero is matched by logical id, not by index, so 9 means the second unit. Both units are
    // selected below, which leaves that match as the reason why only the first is marked.
    play.hero_id = 9;
    play.commander.units = {0, 1};
    UiPainter painter = new_ui_painter(kScreen, &cockpit.game_font, nullptr);
    draw_unit_markers(cockpit, painter, play, kIdentity, std::nullopt);
    std::size_t quads = 0;
    for (const auto& b : painter.batches) quads += b.vertices.size() / 6;
    EXPECT_EQ(quads, 5u);  // two brackets, the bar frame, life and power
}

// Each test gets its own fixture and with it its own directory, so files written by one test are
// not seen by another.
class BuildLists : public testing::Test {
protected:
    void write(const std::string& name, const std::string& text) {
        // The names may hold a folder such as UNITS/, which must exist before the stream can open
        // the file.
        std::filesystem::create_directories((dir_.path() / name).parent_path());
        std::ofstream(dir_.path() / name, std::ios::binary) << text;
    }
    void write_unit(const std::string& name, std::vector<std::string> parts) {
        std::vector<test::UnitComponentFixture> components;
        // The first component is the root with parent -1 and the others hang from node 0. The
        // object names are what is looked up in the research tree.
        for (std::size_t i = 0; i < parts.size(); ++i)
            components.push_back({.name = "c" + std::to_string(i), .object = parts[i], .parent_node = i == 0 ? -1 : 0});
        const auto bytes = test::write_unit_definition(components);
        write(name, std::string(bytes.begin(), bytes.end()));
    }
    // Category 6 marks drill as researched; crane is known but not researched. With full set the
    // crane counts as available too.
    static ResearchTree tree(bool full) {
        ResearchTree t;
        t.items.resize(2);
        t.items[0].category = 6;  // researched
        t.items[1].category = 2;
        t.index = {{"drill", 0}, {"crane", 1}};
        t.full = full;
        return t;
    }
    test::TempDir dir_;
};

// A kind can be built when its first design uses only available parts. Mine is open through mine1
// although mine2 needs the crane, while Plant needs both parts and opens only with the full tree.
// Without a list file or without a tree nothing can be built.
TEST_F(BuildLists, TheFirstDesignOfEachKindDecides) {
    EXPECT_EQ(read_build_lists(dir_.path(), tree(false)), (std::array<bool, 7>{}));  // no file
    write_unit("UNITS/mine1.dat", {"drill"});
    write_unit("UNITS/mine2.dat", {"crane"});
    write_unit("UNITS/plant.dat", {"drill", "crane"});
    write("BuildDat.lst", "// build lists\nMine 1\n\"UNITS/mine1.dat\"\nMine +1\n\"UNITS/mine2.dat\"\n"
                          "Plant 1\n\"UNITS/plant.dat\"\nGenerator 1\n\"UNITS/mine1.dat\"\nHangar 0\n");
    EXPECT_EQ(read_build_lists(dir_.path(), tree(false)), (std::array<bool, 7>{true, false, false, false, false, false, false}));
    EXPECT_EQ(read_build_lists(dir_.path(), tree(true)), (std::array<bool, 7>{true, false, true, false, false, false, false}));
    EXPECT_EQ(read_build_lists(dir_.path(), std::nullopt), (std::array<bool, 7>{}));
    write_unit("UNITS/odd.dat", {"drill", "laser"});
    // A full tree lifts the need for research but does not admit unknown parts: laser is missing
    // from the index, so the design is refused. A definition file that does not exist is refused
    // as well.
    EXPECT_FALSE(check_unit_definition(dir_.path(), tree(true), "UNITS/odd.dat"));  // a part not in the tree
    EXPECT_FALSE(check_unit_definition(dir_.path(), tree(true), "UNITS/none.dat"));
    // A declared count that its members do not meet spoils the whole file.
    write("BuildDat.lst", "Mine 1\n\"UNITS/mine1.dat\"\nPlant 2\n\"UNITS/plant.dat\"\n");
    // Plant announces two designs and lists one. Mine is lost with it, although its own entry is
    // complete and its part researched.
    EXPECT_EQ(read_build_lists(dir_.path(), tree(true)), (std::array<bool, 7>{}));
}

// The type selects the kind of building and the level picks a caption within it. 6205 is the
// fallback, both for a level the type has no caption for, such as 5 for 0x80000004, and for a type
// that is not known at all.
TEST(BuildCaptions, ByTypeAndLevel) {
    struct Case {
        std::uint32_t type;
        std::uint8_t level;
        std::uint32_t id;
    };
    for (const Case& c : {Case{0x80000002u, 0, 6041}, Case{0x80000004u, 2, 6031}, Case{0x80000004u, 5, 6205},
                          Case{0x80000400u, 5, 6049}, Case{0x80000200u, 4, 6205}, Case{0x80200000u, 9, 6083},
                          Case{0x12345u, 2, 6205}})
        EXPECT_EQ(building_caption_id(c.type, c.level), c.id) << std::hex << c.type;
}

}  // namespace
}  // namespace halvore::world
