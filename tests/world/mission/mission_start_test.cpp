/*
 * Checks how scripts are loaded and how a mission's progression is built from them. load_varset
 * joins the declarations, the compiled script and the formulas; the clan functions add the clan's
 * number, difficulty, planner and takt; start_mission_progress does this for the player and the
 * computer clans, runs each Init and registers the mission's objects. The tests write script
 * folders with known variables, so that each stage shows up as a value.
 */
#include "world/mission/mission_start.hpp"

#include <gtest/gtest.h>

#include "formats/gamefolder.hpp"
#include "tests/support/mission_script_writer.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::world {
namespace {

namespace s = test::scripts;

// The nodes name variables by position: 0 is nInit, 1 is fDifficulty, 2 is nWave, so the order
// matters. The 9.0 is a difficulty no level gives, which shows that loading a clan's script
// replaces it.
const std::vector<s::VarFixture> kVars = {
    {"int", "nInit", "0"}, {"float", "fDifficulty", "9.0"}, {"int", "nWave", "0"}};

// Init sets nInit to 7 and puts formula 0 into nWave; with "nWave+2" and a start of 0 that gives
// 2. Both values therefore prove that Init ran.
std::vector<test::ScrFixtureHandler> init_script() {
    return {{.name = "Init", .nodes = {s::set(0, 7.0f), s::formula(2, 0), s::end()}}, {.name = "Mission", .nodes = {}}};
}

TEST(MissionScripts, LoadsDeclarationsScriptAndFormulas) {
    test::TempDir dir;
    s::write_script_folder(dir.path() / "MISSIONS" / "M1", kVars, {{"blue", init_script()}}, {"nWave+2"});
    // Backslashes and other letter cases, as mission data may write them, must still lead to the
    // files in MISSIONS/M1.
    auto in = load_varset(dir.path(), "missions\\m1\\BLUE");
    ASSERT_TRUE(in) << in.error().report();
    EXPECT_EQ(in->names, (std::vector<std::string>{"nInit", "fDifficulty", "nWave"}));
    EXPECT_EQ(in->formulas.size(), 1u);
    ASSERT_EQ(in->script.handlers.size(), 2u);
    EXPECT_EQ(in->script.handlers[1].name, "Mission");
}

TEST(MissionScripts, ErrorsNameWhatIsMissing) {
    test::TempDir dir;
    s::write_script_folder(dir.path() / "M", kVars, {{"blue", init_script()}}, {});
    struct Case {
        std::string script;
        std::string message;
    };
    // The declarations are looked for before the script. Folder X has neither and the error names
    // varset.var; M has its varset.var, so the error there names the .scr.
    const Case cases[] = {
        {"X\\blue", "no varset.var"},  // no varset.var in that folder
        {"M\\red", "no M\\red.scr"},
    };
    for (const Case& c : cases) {
        const auto in = load_varset(dir.path(), c.script);
        ASSERT_FALSE(in) << c.script;
        EXPECT_EQ(in.error().message(), c.message);
    }
    // Without .fml the script loads with no formulas.
    const auto in = load_varset(dir.path(), "M/blue");
    ASSERT_TRUE(in) << in.error().report();
    EXPECT_TRUE(in->formulas.empty());

    // A damaged compiled script gives the reader's error.
    dir.write("M/broken.scr", std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_FALSE(load_varset(dir.path(), "M/broken"));
    // A folder where the script should be cannot be read.
    std::filesystem::create_directories(dir.path() / "M" / "dir.scr");
    const auto unreadable = script_file(dir.path(), "M/dir", "scr");
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().message().starts_with("cannot read ")) << unreadable.error().report();
}

TEST(MissionScripts, ScriptWithoutFolderUsesTheTopVarset) {
    test::TempDir dir;
    s::write_script_folder(dir.path(), kVars, {{"solo", init_script()}}, {});
    EXPECT_TRUE(load_varset(dir.path(), "solo"));
}

TEST(MissionScripts, ClanScriptGetsDifficultyPlannerAndTakt) {
    test::TempDir dir;
    s::write_script_folder(dir.path() / "M", kVars, {{"blue", init_script()}}, {});
    formats::Clan record{.name = "Blue", .base = {3, 4}, .ai_script = "M\\blue"};
    const auto made = make_clan_script(dir.path(), difficulty_of_level(2), 2, record);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->clan, 2);
    EXPECT_EQ(made->handlers, (std::vector<std::string>{"Init", "Mission"}));
    // Clan 2 gets 3 here and as the planner's seed, and the player's clan 0 gets 1 in the start
    // test: the clan's number plus one.
    EXPECT_EQ(made->takt, (ScriptTakt{0.0, 0, 3}));
    EXPECT_EQ(made->planner.seed, 3u);
    EXPECT_EQ(made->planner.base, glm::vec2(3, 4));
    // Level 2 is difficulty 1.0, written over the 9.0 declared for variable 1.
    EXPECT_EQ(sim::var_as_float(made->script.vars[1]), 1.0f);

    record.ai_script = "M\\missing";
    // load_clan_script tells why it failed, while make_clan_script below gives only the absence of
    // a script.
    const auto failed = load_clan_script(dir.path(), 0.0f, 2, record);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "no M\\missing.scr");
    EXPECT_FALSE(make_clan_script(dir.path(), 0.0f, 2, record));
}

TEST(MissionScripts, DifficultyOfLevels) {
    EXPECT_EQ(difficulty_of_level(0), 0.0f);
    EXPECT_EQ(difficulty_of_level(1), 0.5f);
    EXPECT_EQ(difficulty_of_level(2), 1.0f);
    // A level past the last one falls back to 0.
    EXPECT_EQ(difficulty_of_level(3), 0.0f);
}

// The bits are stored as they are; the flag says whether to read them as an integer or as a float.
formats::ObjectParam param(std::string name, bool integer, std::uint32_t bits) {
    formats::ObjectParam p;
    p.name = std::move(name);
    p.values[0] = {integer, bits};
    return p;
}

TEST(MissionStart, ObjectParamWords) {
    formats::MissionObject o;
    // B is cut toward zero: -3.7 becomes -3, which is 0xFFFFFFFD as a word. D holds the bits of a
    // NaN, which has no integer value and gives 0, the same as a parameter that is missing.
    o.params = {param("A", true, 0xFFFFFFF0u), param("B", false, std::bit_cast<std::uint32_t>(-3.7f)),
                param("C", false, std::bit_cast<std::uint32_t>(1e30f)), param("D", false, 0x7FC00000u)};
    EXPECT_EQ(object_param_word(o, "A"), 0xFFFFFFF0u);
    EXPECT_EQ(object_param_word(o, "B"), 0xFFFFFFFDu);
    EXPECT_EQ(object_param_word(o, "C"), 0xFFFFFFFFu);  // the largest 64-bit value, cut
    EXPECT_EQ(object_param_word(o, "D"), 0u);
    EXPECT_EQ(object_param_word(o, "Missing"), 0u);
}

formats::MissionObject object(std::uint32_t kind, std::uint32_t id, std::optional<std::int32_t> clan,
                              std::uint32_t type = 0) {
    formats::MissionObject o;
    o.kind = kind;
    o.logical_id = id;
    // The cast keeps the bits, so clan -1 is stored as 0xFFFFFFFF and reads back as -1.
    if (clan) o.params.push_back(param("ClanID", true, static_cast<std::uint32_t>(*clan)));
    o.params.push_back(param("Type", true, type));
    return o;
}

TEST(MissionStart, BuildsTheProgressionAndRunsInit) {
    test::TempDir dir;
    const auto mission = dir.path() / "MISSIONS" / "M";
    s::write_script_folder(mission, kVars, {{"blue", init_script()}, {"red", init_script()}}, {"nWave+2"});
    formats::MissionData data;
    data.clans = {{.name = "Blue", .base = {1, 2}, .ai_script = "MISSIONS\\M\\blue", .minds = 1},
                  {.name = "Red", .ai_script = "MISSIONS\\M\\gone", .minds = 0},
                  {.name = "Green", .ai_script = "MISSIONS\\M\\red", .minds = 5}};
    // The last two ids are -2 and -1 when read as signed, so these objects are not registered as
    // units. Only ids 1, 2 and 3 are, and 40 is the building.
    data.objects = {object(1, 1, 0), object(1, 2, 0, 0x1000000), object(1, 3, 0, 0x1000000),
                    object(0, 40, 2, 0x80000010), object(1, 0xFFFFFFFEu, 2), object(1, 0xFFFFFFFFu, 2)};
    // The player's clan comes from the first object, which the later starts replace. The last
    // argument is the level: 1 gives the difficulty of 0.5 checked below.
    auto p = start_mission_progress(dir.path(), mission, data, 0, 1);
    ASSERT_TRUE(p) << p.error().report();
    EXPECT_EQ(p->clan, 0);
    ASSERT_TRUE(p->script);
    EXPECT_EQ(sim::get_script_var(*p->script, "nInit"), 7);  // Init ran
    EXPECT_EQ(sim::get_script_var(*p->script, "nWave"), 2);
    EXPECT_EQ(sim::var_as_float(p->script->vars[1]), 0.5f);
    // Red's script does not load and is left out; Green's runs its Init too.
    ASSERT_EQ(p->others.size(), 1u);
    // The entry carries its clan number, because a clan left out shifts the rest: clan 2 sits at
    // index 0, so others must not be indexed by clan.
    EXPECT_EQ(p->others[0].clan, 2);
    EXPECT_EQ(sim::get_script_var(p->others[0].script, "nInit"), 7);
    // Units with ids of 0 and more are registered; the building is listed.
    EXPECT_EQ(p->progress.units.size(), 3u);
    EXPECT_EQ(p->progress.buildings.size(), 1u);
    // One count for each clan record. Green keeps all 5, as neither its building nor its objects
    // with negative ids take one.
    EXPECT_EQ(p->free_minds, (std::vector<std::uint64_t>{0, 0, 5}));
    // The first number is one past the highest id in use, the building's 40.
    EXPECT_EQ(p->next_ids, (NextIds{41, static_cast<std::int32_t>(0xFFFFFFFFu)}));
    // One place for each clan record, Red's included, although its script was left out.
    EXPECT_EQ(p->desks.size(), 3u);
    EXPECT_EQ(p->planner.base, glm::vec2(1, 2));
    EXPECT_EQ(p->takt.seed, 1u);

    // A player object whose clan is -1 has no record and so no script; the takt seed is 1.
    data.objects[0] = object(1, 1, -1);
    p = start_mission_progress(dir.path(), mission, data, 0, 7);
    ASSERT_TRUE(p) << p.error().report();
    EXPECT_EQ(p->clan, -1);
    EXPECT_FALSE(p->script);
    EXPECT_TRUE(p->handlers.empty());
    EXPECT_EQ(p->takt.seed, 1u);
    EXPECT_EQ(p->others.size(), 2u);  // Blue is not the player's now: its script runs as a computer clan's

    // A player script that does not load ends the start.
    data.objects[0] = object(1, 1, 1);
    p = start_mission_progress(dir.path(), mission, data, 0, 0);
    ASSERT_FALSE(p);
    // The same missing file was passed over in the first start, when Red was a computer clan. It
    // is fatal only for the player's own clan.
    EXPECT_EQ(p.error().message(), "no MISSIONS\\M\\gone.scr");
}

}  // namespace
}  // namespace halvore::world
