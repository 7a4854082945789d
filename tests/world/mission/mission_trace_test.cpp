// The synthetic mission stepped by its progress tick: the scripts' Init at start, the Mission
// handler every 2000 ms, the clans' takts, the notices with their texts and voices, and the orders
// the scripts queue; then on a built world, where the orders become research plans, factory builds
// and unit tasks.
#include <fstream>

#include <gtest/gtest.h>

#include "formats/gamefolder.hpp"
#include "formats/mission.hpp"
#include "formats/pe.hpp"
#include "tests/support/cfg_writer.hpp"
#include "tests/support/mission_script_writer.hpp"
#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/text_install_writer.hpp"
#include "platform/files.hpp"
#include "world/units/clan_designs.hpp"
#include "world/mission/console.hpp"
#include "world/mission/mission_results.hpp"
#include "world/mission/mission_start.hpp"
#include "world/mission/mission_step.hpp"
#include "world/play/play.hpp"
#include "world/mission/progress_tick.hpp"
#include "world/mission/script_orders.hpp"

namespace halvore::world {
namespace {

namespace s = test::scripts;

const std::vector<s::VarFixture> kVars = {
    {"int", "nInit", "0"},       {"int", "nWave", "0"},     {"int", "nTakt", "0"},      {"int", "nZero", "0"},
    {"int", "nOne", "1"},        {"int", "nMsgKind", "1"},  {"int", "nDoneKind", "3"},  {"int", "nUnit", "2"},
    {"int", "nCode", "5"},       {"int", "nTarget", "513"}, {"int", "nTargetId", "12"}, {"int", "nFactory", "11"},
    {"int", "nBuild", "12"},     {"int", "nSelect", "517"}, {"int", "nSelection", "3"}, {"int", "Attack", "7"},
    {"float", "fWeight", "1.0"}, {"int", "nLife", "100"},   {"int", "nEnemy", "4"},     {"int", "nResult", "0"},
    {"float", "fDifficulty", "0"}, {"int", "dCurrentProblem", "0"}, {"int", "nAttacks", "0"}};

// Orders: unit, code, insert, parameter, four unused, target code, target value.
test::ScrFixtureNode order(std::uint32_t unit, std::uint32_t code, std::uint32_t target, std::uint32_t value) {
    return s::host(15, {unit, code, 3, 3, 3, 3, 3, 3, target, value}, 19);
}

const std::vector<s::ScriptFixture> kScripts = {
    {"player",
     {{.name = "Init", .nodes = {s::set(0, 7.0f)}},
      {.name = "Mission", .nodes = {s::formula(1, 0), s::host(30, {5, 3}), s::host(30, {6, 3})}},
      {.name = "Problems0", .nodes = {s::formula(2, 1), order(7, 8, 9, 10), order(11, 12, 13, 14)}}}},
    {"raiders",
     {{.name = "Init", .nodes = {s::host(43, {})}},
      {.name = "Problems0", .nodes = {s::host(2, {15, 16, 17, 3, 3, 3, 3})}},
      {.name = "Attack_Start", .nodes = {s::host(6, {18, 4}), s::host(8, {4})}},
      {.name = "Attack_Continue", .nodes = {s::formula(22, 2), order(18, 8, 9, 10)}}}},
};

void overwrite(const std::filesystem::path& path, std::string_view bytes);

// The install's string table and voices, with the game's strings and voices for results.
void add_result_texts(const std::filesystem::path& game) {
    const auto dll = test::read_file_bytes(game / "grey3d.dll");
    auto strings = formats::read_pe_image(formats::Bytes(dll), "grey3d.dll");
    ASSERT_TRUE(strings);
    strings->emplace(kStringObjectiveComplete, "Objective complete.");
    strings->emplace(kStringObjectiveFailed, "Objective failed.");
    strings->emplace(kStringMessageAgain, "Message repeated.");
    const auto image = test::write_string_image(*strings);
    overwrite(game / "grey3d.dll", std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    const auto cfg = formats::resolve_game_path(game, "ui/game_resources.cfg");
    ASSERT_TRUE(cfg);
    const std::string extra = test::write_cfg_text(
        {{"results",
          {{"desc", "resource"}, {"type", "3"}, {"library", "voices.lib"}, {"libtype", "lib"},
           {"VOICE_OBJ_COMPLETE", "SOUND/VOICES/v_ready.wav"}, {"VOICE_MISSION_COMPLETE", "SOUND/VOICES/v_enemy.wav"}}}});
    overwrite(*cfg, test::read_file_text(*cfg) + extra);
}

void overwrite(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

formats::MissionData mission_data(const std::filesystem::path& folder) {
    const auto bytes = test::read_file_bytes(folder / "data.tma");
    auto data = formats::read_mission_file(formats::Bytes(bytes), "data.tma");
    EXPECT_TRUE(data);
    return data ? std::move(*data) : formats::MissionData{};
}

// The synthetic install and its first mission's data, which a test may change before building.
struct SyntheticMission {
    test::TempDir dir;
    std::filesystem::path game = test::make_synthetic_install(dir.path() / "game");
    std::filesystem::path folder = game / std::string(test::kSyntheticMission);
    formats::MissionData data = mission_data(folder);

    std::optional<Play> build() const {
        auto built = play_from_mission(game, data, folder / "data.tma", 1, [](std::uint8_t) {});
        EXPECT_TRUE(built) << built.error().report();
        if (!built || !*built) return std::nullopt;
        return std::move(**built);
    }
};

struct Traced {
    double at = 0;
    sim::ProgressNotice notice;
};

TEST(MissionTrace, SyntheticMissionByItsProgressTick) {
    const SyntheticMission m;
    const auto& game = m.game;
    const auto& mission_folder = m.folder;
    s::write_script_folder(mission_folder, kVars, kScripts, {"nWave+1", "nTakt+1", "nAttacks+1"});
    add_result_texts(game);
    const auto* data = &m.data;

    auto started = start_mission_progress(game, mission_folder, *data, 0, 1);
    ASSERT_TRUE(started) << started.error().report();
    Progression& p = *started;
    ASSERT_TRUE(p.script);
    EXPECT_EQ(sim::get_script_var(*p.script, "nInit"), 7);
    ASSERT_EQ(p.others.size(), 1u);
    EXPECT_TRUE(p.others[0].planner.store_loaded);  // the raiders' Init asked for their research

    constexpr double kStepMs = 1000.0 / 60.0;
    std::vector<double> missions, takts, attacks;
    std::vector<Traced> notices;
    std::vector<std::pair<double, ScriptOrder>> orders;
    for (int step = 0; step * kStepMs < 30000.0; ++step) {
        const double now = step * kStepMs;
        const auto wave = sim::get_script_var(*p.script, "nWave");
        const auto takt = sim::get_script_var(*p.script, "nTakt");
        const auto attack = sim::get_script_var(p.others[0].script, "nAttacks");
        for (auto& n : progress_tick(p, now, {})) notices.push_back({now, std::move(n)});
        if (sim::get_script_var(*p.script, "nWave") != wave) missions.push_back(now);
        if (sim::get_script_var(*p.script, "nTakt") != takt) takts.push_back(now);
        if (sim::get_script_var(p.others[0].script, "nAttacks") != attack) attacks.push_back(now);
        // The world step applies the orders and clears the swept reservations.
        for (auto& o : std::exchange(p.orders, {})) orders.emplace_back(now, std::move(o));
        p.swept.clear();
    }

    ASSERT_EQ(missions.size(), 15u);
    EXPECT_EQ(missions[0], 0.0);
    for (std::size_t i = 1; i < missions.size(); ++i) {
        EXPECT_GE(missions[i] - missions[i - 1], 2000.0 - 1e-6);
        EXPECT_LT(missions[i] - missions[i - 1], 2000.0 + kStepMs);
    }
    ASSERT_GE(takts.size(), 4u);
    EXPECT_EQ(takts[0], 0.0);
    for (std::size_t i = 1; i < takts.size(); ++i) {
        EXPECT_GE(takts[i] - takts[i - 1], 7000.0 - 1e-6);
        EXPECT_LT(takts[i] - takts[i - 1], 7999.0 + kStepMs);
    }
    // The raiders' problem starts at their first takt and continues at the later ones.
    ASSERT_GE(attacks.size(), 3u);
    EXPECT_GE(attacks[0], 7000.0);

    // The first Mission run shows the welcome, completes the objective and so wins the mission.
    ASSERT_GE(notices.size(), 4u);
    EXPECT_EQ(notices[0].at, 0.0);
    EXPECT_TRUE(std::holds_alternative<sim::NoticeMessage>(notices[0].notice));
    EXPECT_TRUE(std::holds_alternative<sim::NoticeDone>(notices[1].notice));
    EXPECT_TRUE(std::holds_alternative<sim::NoticeWon>(notices[2].notice));
    const auto welcome = mission_result_voices(p, notices[0].notice);
    ASSERT_EQ(welcome.size(), 2u);
    EXPECT_EQ(welcome[0].text, "Welcome to the frontier.");
    EXPECT_EQ(welcome[0].text_class, 1);
    EXPECT_EQ(welcome[1].voice.filename(), "v_welcome.wav");
    const auto done = mission_result_voices(p, notices[1].notice);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].text, "Objective complete.");
    EXPECT_EQ(done[1].kind, 1);
    EXPECT_EQ(done[1].value, "SOUND/VOICES/v_ready.wav");
    // Later runs raise the welcome again, now as a repeat.
    const auto again = mission_result_voices(p, notices[3].notice);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].text, "Message repeated.");

    // Orders: the player's unit task and factory build at each takt, the raiders' task once their
    // problem runs.
    ASSERT_GE(orders.size(), 3u);
    EXPECT_EQ(orders[0].second, (ScriptOrder{2, sim::Order{5, 0, sim::order_target::LogicId{12}}, 0}));
    EXPECT_EQ(orders[1].second, (ScriptOrder{11, sim::Order{12, 0, sim::order_target::Select{3}}, 0}));
    const auto raider = std::find_if(orders.begin(), orders.end(), [](const auto& o) { return o.second.id == 4; });
    ASSERT_NE(raider, orders.end());
    EXPECT_EQ(raider->second.order, (sim::Order{5, 0, sim::order_target::LogicId{12}}));
    EXPECT_GE(raider->first, 7000.0);
}

// What the world's research set-up gives each clan: its tree from its behaviour file.
void give_research_trees(Play& play, const std::filesystem::path& game) {
    play.research.trees.clear();
    for (const auto& clan : play.clans) {
        const auto path = formats::resolve_game_path(game, clan.behaviour);
        ASSERT_TRUE(path);
        const auto bytes = platform::read_file(*path, 1u << 24);
        ASSERT_TRUE(bytes);
        auto tables = formats::read_research_tables(formats::Bytes(*bytes), clan.behaviour);
        ASSERT_TRUE(tables);
        ClanTree tree;
        tree.state = sim::build_research_tree(tables->items);
        tree.tree = std::move(tables->items);
        play.research.trees.push_back(std::move(tree));
    }
}

std::optional<std::size_t> object_of(const Play& play, std::int32_t logical_id) {
    for (std::size_t i = 0; i < play.units.size(); ++i)
        if (play.units[i].logical_id == logical_id) return i;
    return std::nullopt;
}

// The player's takt orders its scout to the mine and its factory to build; the raiders' takt has
// their lab research and sends their goliath at the player's headquarters.
std::vector<s::VarFixture> play_vars(std::uint32_t build_type) {
    return {{"int", "nTakt", "0"},   {"int", "nZero", "0"},   {"int", "nScout", "2"},  {"int", "nCode", "5"},
            {"int", "nTarget", "513"}, {"int", "nMine", "12"}, {"int", "nFactory", "11"}, {"int", "nBuild", "12"},
            {"int", "nSelect", "517"}, {"int", "nKind", "3"},  {"DWORD", "nType", std::to_string(build_type)},
            {"int", "nLab", "13"},     {"int", "nAsked", "0"}, {"int", "nGoliath", "4"}, {"int", "nHq", "10"},
            {"float", "fDifficulty", "0"}};
}

// Unit, code, target kind and value, with `parameter` as the order's parameter.
test::ScrFixtureNode play_order(std::uint32_t unit, std::uint32_t code, std::uint32_t parameter, std::uint32_t target,
                                std::uint32_t value) {
    return s::host(15, {unit, code, 1, parameter, 1, 1, 1, 1, target, value});
}

const std::vector<s::ScriptFixture> kPlayScripts = {
    {"player",
     {{.name = "Init", .nodes = {}},
      {.name = "Problems0", .nodes = {s::formula(0, 0), play_order(2, 3, 1, 4, 5), play_order(6, 7, 10, 8, 9)}}}},
    {"raiders",
     {{.name = "Init", .nodes = {s::host(43, {})}},
      {.name = "Problems0", .nodes = {s::host(41, {11}, 12), play_order(13, 3, 1, 4, 14)}}}},
};

void set_clan(formats::MissionObject& object, std::uint32_t clan) {
    for (auto& param : object.params)
        if (param.name == "ClanID") param.values[0].bits = clan;
}

// The player's research has opened every part of the scout.
void research_scout(Play& play) {
    const auto parts = read_unit_components(play.assembly, "units\\units\\ai\\scout.dat");
    ASSERT_FALSE(parts.empty());
    ClanTree& tree = *play.research.trees[0];
    for (std::size_t i = 0; i < tree.tree.size(); ++i)
        for (const auto& part : tree.tree[i].parts)
            if (std::find(parts.begin(), parts.end(), part) != parts.end())
                tree.state.states[i] = sim::kItemAvailable | sim::kItemResearched | sim::kItemEnabled;
}

TEST(MissionTrace, OrdersActOnTheBuiltWorld) {
    SyntheticMission m;
    const auto& game = m.game;
    const auto& mission_folder = m.folder;
    const auto* data = &m.data;
    m.data.clans[0].minds = 8;  // room for robots beside the hero and the two walkers
    for (auto& object : m.data.objects)
        if (object.logical_id == 13) set_clan(object, 1);  // the lab is the raiders'
    auto built = m.build();
    ASSERT_TRUE(built);
    Play& play = *built;
    give_research_trees(play, game);
    research_scout(play);
    ASSERT_FALSE(play.factories.empty());
    play.factories[0].size = 4;  // the synthetic factory's part name gives it no size of its own
    // The type word under which the store keeps the scout, as the scripts name it.
    const auto player_tree = clan_research_tree(play.research, 0);
    ASSERT_TRUE(player_tree);
    const auto catalogue = ai_clan_designs(game, play.assembly, *player_tree, play.factories[0].size);
    ASSERT_TRUE(catalogue) << catalogue.error().report();
    const auto scout_design = std::find_if(catalogue->begin(), catalogue->end(), [](const Design& d) { return d.researched; });
    ASSERT_NE(scout_design, catalogue->end());
    EXPECT_EQ(scout_design->project.path, "units\\units\\ai\\scout.dat");
    s::write_script_folder(mission_folder, play_vars(scout_design->project.type_word), kPlayScripts, {"nTakt+1"});

    const auto prepared = prepare_mission_play(play, game, mission_folder, *data);
    ASSERT_TRUE(prepared) << prepared.error().report();
    ASSERT_TRUE(play.progression);
    Progression& p = *play.progression;
    EXPECT_TRUE(play.training);  // a mission of the first campaign
    // mission.cfg's prebuilt scout heads every factory's list.
    ASSERT_FALSE(play.factories[0].projects.empty());
    EXPECT_EQ(play.factories[0].projects[0].path, "units\\units\\prebld\\scout.dat");
    EXPECT_EQ(play.factories[0].selected, std::optional<std::uint64_t>(0));
    // Only the raiders' Init asked for research: only they got a desk.
    ASSERT_EQ(p.desks.size(), 3u);
    EXPECT_FALSE(p.desks[0]);
    ASSERT_TRUE(p.desks[1]);
    EXPECT_EQ(p.desks[1]->state.goals.size(), 4u);  // the catalogue's four AI units

    const auto scout = object_of(play, 2), goliath = object_of(play, 4), factory = object_of(play, 11),
               lab = object_of(play, 13);
    ASSERT_TRUE(scout && goliath && factory && lab);
    constexpr double kStepMs = 1000.0 / 60.0;
    std::optional<double> planned, building, scout_task, goliath_task;
    std::uint64_t reserved_at_build = 0;
    for (int step = 0; step * kStepMs < 16000.0; ++step) {
        const double now = step * kStepMs;
        play.hero.robot.time_ms = now;
        // The mission's part of the world step, in the step's order.
        refresh_research_desks(play);
        report_clan_values(play);
        (void)mission_progress_step(play, now);
        apply_script_orders(play);
        run_console_calls(play);
        const auto centre = std::find_if(play.research.centres.begin(), play.research.centres.end(),
                                         [&](const Centre& c) { return c.target == *lab; });
        if (!planned && centre != play.research.centres.end() && centre->task) planned = now;
        if (!building && play.factories[0].build) {
            building = now;
            reserved_at_build = play.reserved.contains(0) ? play.reserved.at(0) : 0;
        }
        if (!scout_task && find_robot(play, *scout)->order) scout_task = now;
        if (!goliath_task && find_robot(play, *goliath)->order) goliath_task = now;
    }
    // The player's first takt comes at once; the raiders' takt too.
    // The raiders' lab works through the items their desk's goal still lacks.
    ASSERT_TRUE(planned);
    EXPECT_EQ(*planned, 0.0);
    const Desk& desk = *p.desks[1];
    const auto missing = sim::missing_requirements(desk.state, desk.state.chosen, desk.book);
    ASSERT_FALSE(missing.empty());
    const Centre& centre = *std::find_if(play.research.centres.begin(), play.research.centres.end(),
                                         [&](const Centre& c) { return c.target == *lab; });
    EXPECT_EQ(centre.task->list, missing);
    EXPECT_EQ(centre.orders, (std::vector<std::uint64_t>{missing.front()}));
    ASSERT_TRUE(building);
    EXPECT_EQ(*building, 0.0);
    EXPECT_EQ(play.factories[0].build->project.path, scout_design->project.path);
    EXPECT_EQ(reserved_at_build, 1u);
    ASSERT_TRUE(scout_task);
    EXPECT_EQ(*scout_task, 0.0);
    EXPECT_EQ(find_robot(play, *scout)->order, (sim::Order{5, 0, sim::order_target::LogicId{12}}));
    EXPECT_FALSE(find_robot(play, *scout)->behaviour.tasks.empty());
    ASSERT_TRUE(goliath_task);
    EXPECT_EQ(find_robot(play, *goliath)->order, (sim::Order{5, 0, sim::order_target::LogicId{10}}));
    // Three takts of the player: 0, then 7000-7999 ms apart.
    EXPECT_EQ(sim::get_script_var(*p.script, "nTakt"), 3);
    // The player's next takt swept the reservation out of the world's map.
    EXPECT_TRUE(p.swept.empty());
    EXPECT_FALSE(play.reserved.contains(0));
}

TEST(MissionTrace, PrebuiltDesignsNeedThePlayersResearchTree) {
    const SyntheticMission m;
    auto built = m.build();
    ASSERT_TRUE(built);
    Play& play = *built;
    play.research.trees.clear();
    const auto prepared = prepare_mission_play(play, m.game, m.folder, m.data);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().chain(),
              (std::vector<std::string>{"the prebuilt designs", "the player's clan has no research tree"}));
    EXPECT_TRUE(play.progression);  // the progression was made before the designs were asked for
}

}  // namespace
}  // namespace halvore::world
