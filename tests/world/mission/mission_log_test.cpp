// What the mission logic reports to the log: a computer clan without its script, and the first
// overflow of a script's appends in a step.
#include <gtest/gtest.h>

#include "platform/diagnostics.hpp"
#include "tests/support/temp_dir.hpp"
#include "world/mission/mission_start.hpp"
#include "world/mission/script_host.hpp"

namespace halvore::world {
namespace {

// The sink is a plain function with no object to write to, so the lines live in a static that both
// it and the test can reach.
std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
}

// Messages from other sources are dropped, so the exact counts in the test hold.
void record(platform::DiagnosticLevel, std::string_view source, std::string_view message) {
    if (source == "mission") logged().emplace_back(message);
}

TEST(MissionLog, MissingClanScriptAndOverflowsAreLoggedOnce) {
    if (!platform::install_diagnostic_sink(record)) GTEST_SKIP() << "another sink is installed";
    test::TempDir dir;
    // This local hides the function record from here on, so the sink has to be installed above it.
    const formats::Clan record{.name = "Blue", .ai_script = "M\\none"};
    EXPECT_FALSE(make_clan_script(dir.path(), 0.0f, 2, record));
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_EQ(logged()[0], "clan 2 (Blue) plays without its script M\\none: no varset.var");

    Progression p;
    p.script = sim::Interpreter{};
    sim::register_progress_unit(p.progress, 7, 0, sim::kPlainUnitType, {0, 0});
    ScriptBudget budget;
    // Each run has a new host but shares the budget. 6000 orders over three runs must add a single
    // line to the log.
    for (int run = 0; run < 3; ++run) {
        ProgressHost host(p, std::nullopt, budget);
        for (int i = 0; i < 2000; ++i) place_script_order(host, 7, sim::Order{5, 0, {}}, 1);
    }
    ASSERT_EQ(logged().size(), 2u);
    EXPECT_TRUE(logged()[1].starts_with("the script of clan 0 appends too many orders")) << logged()[1];
}

}  // namespace
}  // namespace halvore::world
