// The effect and component list rules: the models templates ask for, switch links and component
// triples in reference order, and timed entries falling due.
#include <gtest/gtest.h>

#include <memory>

#include "world/step/effect_lists.hpp"

namespace halvore::world {
namespace {

// Only the three words the collectors read are filled in: the kind in word 3, the effect in word 4
// and the argument in word 5.
formats::Reference reference(std::uint32_t kind, std::uint32_t effect, std::uint32_t argument) {
    formats::Reference r;
    r.values[3] = kind;
    r.values[4] = effect;
    r.values[5] = argument;
    return r;
}

TEST(EffectLists, ModelsOfTheTemplates) {
    Fx fx;
    auto gibs = std::make_shared<formats::EffectTemplate>();
    // A nameless emitter of kind 10 falls back to the stock gibs model, while kind 2 asks for no
    // model even with a name. 0x10A has 10 in its low byte and counts as kind 10, so Chunk carries
    // the same true flag.
    gibs->emitters = {{.kind = 10, .name = ""}, {.kind = 2, .name = "never"}, {.kind = 0x10A, .name = "Chunk"}};
    auto smoke = std::make_shared<formats::EffectTemplate>();
    smoke->emitters = {{.kind = 1, .name = "Puff"}, {.kind = 3, .name = ""}};
    fx.templates = {{"smoke", smoke}, {"gibs", gibs}, {"missing", nullptr}};
    // The gibs models come ahead of the smoke one although smoke is given first, and the null
    // template adds nothing.
    const std::vector<std::pair<std::string, bool>> expected{{"NE_Gibs_Stn", true}, {"Chunk", true}, {"Puff", false}};
    EXPECT_EQ(collect_effect_models(fx), expected);
}

TEST(EffectLists, SwitchLinksAndComponentWordsKeepTheirOrder) {
    const std::vector<formats::Reference> active{reference(18, 4, 0), reference(10, 7, 0xFFFFFFFFu),
                                                 reference(19, 4, 0)};
    // Kind 18 links as on and 19 as off; the kind 10 reference between them is no switch and is
    // left out here, yet kept among the component words.
    EXPECT_EQ(collect_switch_links(active), (std::vector<SwitchLink>{{4, true}, {4, false}}));
    // The words come out signed, so the argument 0xFFFFFFFF reads as -1.
    EXPECT_EQ(collect_component_words(active),
              (std::vector<std::array<std::int32_t, 3>>{{18, 4, 0}, {10, 7, -1}, {19, 4, 0}}));
}

TEST(EffectLists, AnEntryDueExactlyNowIsDue) {
    const std::vector<TimedEntry> entries{{1, 100.0}, {2, 100.001}, {3, 50.0}};
    const auto [due, rest] = take_due_entries(entries, 100.0);
    EXPECT_EQ(due, (std::vector<TimedEntry>{{1, 100.0}, {3, 50.0}}));
    EXPECT_EQ(rest, (std::vector<TimedEntry>{{2, 100.001}}));
}

}  // namespace
}  // namespace halvore::world
