// The step's shortcuts against the full work they replace: segment queries through the target
// index against the scan of every target, the life step over settled lives against the same
// step with every life unsettled, and the periodic step's kept totals against summing again.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "sim/combat.hpp"
#include "sim/explosion.hpp"
#include "sim/hit.hpp"
#include "sim/power.hpp"
#include "tests/sim/combat_fixture.hpp"

namespace halvore::sim {
namespace {

using test::chain_target;
using test::describe;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void expect_same(const RayHit& a, const RayHit& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.part, b.part);
    EXPECT_EQ(bits(a.distance_sq), bits(b.distance_sq));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bits(a.point[k]), bits(b.point[k]));
        EXPECT_EQ(bits(a.normal[k]), bits(b.normal[k]));
    }
}

// Small targets crowded on the ground, with shields, and the odd ones a scan still meets: a centre
// that is not a number, a radius that covers the map, a negative radius, one beyond the map, a
// dead one and an absent one, and the hero.
Combat crowded(std::mt19937& rng) {
    Combat c;
    std::uniform_real_distribution<float> place(20.0f, 980.0f);
    for (int i = 0; i < 400; ++i) {
        const double x = place(rng), y = place(rng);
        Target t = chain_target({{x, y, 1}, {x + 2, y, 1}, {x + 2, y + 2, 2}});
        if (i % 3 == 0) {
            t.shield = Shield{.max = 10, .level = 1, .shield_condition = 1, .deflector_condition = 1};
            t.shield->coefficients.fill(1);
            t.shield->fills.fill(1);
            t.agent_sphere = {t.centre, 2.0f + static_cast<float>(i % 5)};
        }
        c.targets.push_back(std::move(t));
    }
    c.targets[7].centre.x = std::numeric_limits<float>::quiet_NaN();
    c.targets[8].radius = 1e6f;
    c.targets[9].radius = -c.targets[9].radius;
    c.targets[12].agent_sphere.radius = std::numeric_limits<float>::infinity();
    c.targets.push_back(chain_target({{-300, 500, 1}, {-298, 500, 1}}));
    c.targets[20].alive = false;
    c.absent.insert(21);
    c.hero = chain_target({{500, 500, 1}, {502, 500, 1}});
    return c;
}

TEST(TargetIndex, RayQueriesAndShieldHitsMatchTheScanOfEveryTarget) {
    std::mt19937 rng(11);
    const Combat c = crowded(rng);
    const Ground ground = test::combat_ground();
    TargetIndex index = index_targets(c, ground);
    std::uniform_int_distribution<std::size_t> pick(0, c.targets.size());
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float lengths[] = {0.0f, 0.5f, 5.0f, 40.0f, 400.0f, 3000.0f};
    const float extras[] = {0.0f, 0.2f, 3.0f};
    std::size_t hits = 0, shield_hits = 0;
    for (int q = 0; q < 3000; ++q) {
        const Target* aim = target_at(c, pick(rng));
        const glm::vec3 through = aim && std::isfinite(aim->centre.x) ? aim->centre : glm::vec3(500, 500, 1);
        const glm::vec3 dir(unit(rng), unit(rng), 0.3f * unit(rng));
        const float length = lengths[q % 6];
        const glm::vec3 start = through - dir * (length * 0.5f) + glm::vec3(unit(rng), unit(rng), unit(rng));
        const glm::vec3 end = start + dir * length;
        const float extra = extras[q % 3];
        const std::optional<std::uint64_t> exclusion = q % 4 == 0 ? std::nullopt : std::optional<std::uint64_t>(q % 50);
        const RayHit scan = ray_query(c, ground, exclusion, start, end, extra, kRoundNodeMask, q % 2 == 0);
        expect_same(ray_query(c, ground, index, exclusion, start, end, extra, kRoundNodeMask, q % 2 == 0), scan);
        hits += scan.kind == kRayHitNode;
        const auto all = target_sphere_hits(c, start, end, extra, 1e9f, q % 50);
        const auto near = target_sphere_hits(c, index, start, end, extra, 1e9f, q % 50);
        ASSERT_EQ(near.size(), all.size());
        for (std::size_t k = 0; k < all.size(); ++k) {
            EXPECT_EQ(near[k].target, all[k].target);
            EXPECT_EQ(bits(near[k].distance_sq), bits(all[k].distance_sq));
        }
        shield_hits += all.size();
    }
    EXPECT_GT(hits, 500u);  // the queries meet targets often enough to show a missed one
    EXPECT_GT(shield_hits, 200u);
    // A segment that is not finite cannot be bounded: the scan answers.
    const glm::vec3 nan(std::numeric_limits<float>::quiet_NaN());
    expect_same(ray_query(c, ground, index, std::nullopt, nan, {1, 1, 1}, 0, 0, true),
                ray_query(c, ground, std::nullopt, nan, {1, 1, 1}, 0, 0, true));
}

// A batch of segments filed together finds, per segment, every target the scan meets and the same
// shield hits in the same order.
TEST(TargetIndex, BatchedSegmentsMeetWhatTheScanMeets) {
    std::mt19937 rng(23);
    const Combat c = crowded(rng);
    const Ground ground = test::combat_ground();
    std::vector<FiledSphere> bounds, bubbles;
    for (std::uint64_t i = 0; i <= c.targets.size(); ++i) {
        const Target* t = target_at(c, i);
        if (!t || !t->alive) continue;
        bounds.push_back({i, t->centre, t->radius});
        if (t->shield) bubbles.push_back({i, t->agent_sphere.centre, t->agent_sphere.radius});
    }
    std::uniform_int_distribution<std::size_t> pick(0, c.targets.size());
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<std::pair<glm::vec3, glm::vec3>> segments;
    for (int q = 0; q < 600; ++q) {
        const Target* aim = target_at(c, pick(rng));
        const glm::vec3 through = aim && std::isfinite(aim->centre.x) ? aim->centre : glm::vec3(500, 500, 1);
        const glm::vec3 dir(unit(rng), unit(rng), 0.3f * unit(rng));
        const float length = q % 3 == 0 ? 40.0f : 5.0f;
        const glm::vec3 start = through - dir * (length * 0.5f);
        segments.emplace_back(start, start + dir * length);
    }
    segments.emplace_back(glm::vec3(std::numeric_limits<float>::quiet_NaN()), glm::vec3(1.0f));
    std::vector<QueryBox> boxes;
    for (const auto& [s, e] : segments) boxes.push_back(query_box(s, e, 0.2f));
    const QueryGrid grid = file_queries(boxes);
    const Candidates near_bounds = spheres_meeting(grid, bounds), near_bubbles = spheres_meeting(grid, bubbles);
    std::size_t hits = 0;
    for (std::size_t q = 0; q < segments.size(); ++q) {
        const auto [s, e] = segments[q];
        if (!grid.boxes[q].bounded) {
            EXPECT_EQ(q + 1, segments.size());
            continue;
        }
        const auto listed = near_bounds.of(q);
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
        const RayHit scan = ray_query(c, ground, std::nullopt, s, e, 0.2f, kRoundNodeMask, false);
        if (scan.target) {
            ++hits;
            EXPECT_NE(std::find(listed.begin(), listed.end(), *scan.target), listed.end()) << "segment " << q;
        }
        const auto all = target_sphere_hits(c, s, e, 0.2f, 1e9f, c.targets.size());
        const auto near = target_sphere_hits(c, near_bubbles.of(q), s, e, 0.2f, 1e9f, c.targets.size());
        ASSERT_EQ(near.size(), all.size()) << "segment " << q;
        for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(near[k].target, all[k].target);
    }
    EXPECT_GT(hits, 100u);
}

// Twelve chains of five nodes in a row, each with a second part mounted on its third node.
Combat mounted_chains() {
    Combat c;
    for (int i = 0; i < 12; ++i) {
        const double x = 10.0 * i;
        Target t = chain_target({{x, 0, 0}, {x, 2, 0}, {x, 4, 0}, {x, 6, 0}, {x, 8, 0}});
        Part mounted = t.parts[0];
        mounted.host = NodeRef{0, 2};
        t.parts.push_back(std::move(mounted));
        c.targets.push_back(std::move(t));
    }
    return c;
}

// A few targets of two parts (the second mounted on the first's third node), hit, repaired and
// levelled now and then, so that lives settle, unsettle and destroy nodes.
TEST(LifeStep, SettledLivesGiveTheEventsOfTheStepOverEveryLife) {
    Combat c = mounted_chains();
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> what(0, 40), who(0, 11), node(0, 4), part(0, 1);
    std::uniform_real_distribution<float> amount(0.0f, 60.0f);
    std::size_t skipped = 0, events = 0;
    double now = 0;
    for (int step = 0; step < 1500; ++step, now += 1000.0 / 60.0) {
        Target& t = c.targets[who(rng)];
        Life& life = *t.parts[part(rng)].life;
        switch (what(rng)) {
            case 0: damage_node(life, node(rng), amount(rng)); break;
            case 1: drain_node_fully(life, node(rng)); break;
            case 2: {
                Life* lives[] = {&*t.parts[0].life, &*t.parts[1].life};
                repair_nodes(lives, amount(rng) * 5.0f, step % 2 == 0);
                break;
            }
            case 3: {
                Life* lives[] = {&*t.parts[0].life, &*t.parts[1].life};
                level_node_lives(lives, 0.5f);
                break;
            }
            default: break;
        }
        stir_target_lives(t);
        Combat every = c;
        for (Target& e : every.targets) {
            for (Part& p : e.parts) stir_life(*p.life);
            stir_target_lives(e);
        }
        for (const Target& e : c.targets) skipped += e.parts[0].life->settled && e.parts[1].life->settled;
        const auto got = step_target_lives(c, now);
        const auto want = step_target_lives(every, now);
        ASSERT_EQ(got.size(), want.size()) << "step " << step;
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(describe(got[k]), describe(want[k]));
        events += got.size();
        for (std::size_t i = 0; i < c.targets.size(); ++i)
            for (std::size_t p = 0; p < 2; ++p) {
                const Life &a = *c.targets[i].parts[p].life, &b = *every.targets[i].parts[p].life;
                ASSERT_EQ(a.flights, b.flights);
                EXPECT_EQ(a.dead, b.dead);
                for (std::size_t j = 0; j < a.nodes.size(); ++j) {
                    EXPECT_EQ(bits(a.nodes[j].life), bits(b.nodes[j].life));
                    EXPECT_EQ(a.nodes[j].status, b.nodes[j].status);
                    EXPECT_EQ(a.nodes[j].stage, b.nodes[j].stage);
                    EXPECT_EQ(bits(a.nodes[j].lost), bits(b.nodes[j].lost));
                }
            }
    }
    EXPECT_GT(skipped, 5000u);  // most targets are skipped most steps
    EXPECT_GT(events, 100u);
}

// The changes the kept-totals tests make between steps besides their own: 0 a hit, 1 a node's
// life written directly, 3 the mounted part given or taken away, 4 it let go or mounted again.
void change_lives(Target& t, Life& life, int change, std::mt19937& rng, std::uniform_int_distribution<int>& node,
                  std::uniform_real_distribution<float>& amount) {
    switch (change) {
        case 0: damage_node(life, node(rng), amount(rng)); break;
        case 1: {
            NodeLife& n = life.nodes[node(rng)];
            n.life = std::max(n.life - amount(rng), 1.0f);
            stir_life(life);
            break;
        }
        case 3:
            if (t.parts.size() == 2) {
                t.parts.pop_back();
            } else {
                Part mounted = t.parts[0];
                mounted.host = NodeRef{0, 2};
                t.parts.push_back(std::move(mounted));
            }
            break;
        case 4:
            if (t.parts.size() == 2) {
                if (t.parts[1].host) t.parts[1].host.reset();
                else t.parts[1].host = NodeRef{0, 2};
            }
            break;
        default: break;
    }
}

// Targets whose lives are hit, written directly, levelled, given or robbed of their mounted part,
// let go from the mount and cleared of their critical state between steps, some of them burning
// on the ground: the totals the periodic step keeps give what summing every life again gives.
TEST(PeriodicDamage, KeptTotalsGiveTheEventsOfSummingEveryLife) {
    Combat c = mounted_chains();
    const auto rate = [](std::uint64_t i) { return i % 4 == 0 ? 0.5f : 0.0f; };
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> what(0, 30), who(0, 11), node(0, 4);
    std::uniform_real_distribution<float> amount(0.0f, 40.0f);
    std::size_t kept = 0, events = 0;
    double now = 0;
    for (int step = 0; step < 3000; ++step, now += 1000.0 / 60.0) {
        Target& t = c.targets[who(rng)];
        Life& life = *t.parts[std::uniform_int_distribution<std::size_t>(0, t.parts.size() - 1)(rng)].life;
        const int change = what(rng);
        if (change == 2) {
            std::vector<Life*> lives;
            for (Part& p : t.parts) lives.push_back(&*p.life);
            level_node_lives(lives, 0.5f);
        } else if (change == 5) {
            t.life_update.critical.reset();
        } else {
            change_lives(t, life, change, rng, node, amount);
        }
        stir_target_lives(t);
        for (const Target& e : c.targets) kept += e.life_memo.held;
        Combat every = c;
        for (Target& e : every.targets) e.life_memo = {};
        const auto got = step_ground_damage(c, now, false, rate, nullptr);
        const auto want = step_ground_damage(every, now, false, rate, nullptr);
        ASSERT_EQ(got.size(), want.size()) << "step " << step;
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(describe(got[k]), describe(want[k]));
        events += got.size();
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            const auto &a = c.targets[i].life_update.critical, &b = every.targets[i].life_update.critical;
            ASSERT_EQ(a.has_value(), b.has_value());
            if (a) {
                EXPECT_EQ(bits(a->seen), bits(b->seen));
                EXPECT_EQ(bits(a->mark), bits(b->mark));
                EXPECT_EQ(a->on, b->on);
            }
        }
        step_target_lives(c, now);
    }
    EXPECT_GT(kept, 10000u);  // most targets keep their totals most steps
    EXPECT_GT(events, 100u);
}

// The same changes between steps: the totals and the node sums kept while the lives stay settled
// give what summing the nodes again gives, before and after each life step.
TEST(LifeStep, KeptSumsGiveWhatSummingAgainGives) {
    Combat c = mounted_chains();
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> what(0, 12), who(0, 11), node(0, 4);
    std::uniform_real_distribution<float> amount(0.0f, 40.0f);
    std::size_t kept = 0;
    const auto expect_summed = [&](int step) {
        for (const Target& t : c.targets) {
            float life = 0, max = 0;
            for (const Part& p : t.parts)
                for (std::size_t j = p.host ? 1 : 0; j < p.life->nodes.size(); ++j) {
                    life += p.life->nodes[j].life;
                    max += p.life->nodes[j].max;
                }
            kept += settled_lives_key(t) != 0;
            const auto [got_life, got_max] = target_life_totals(t);
            ASSERT_EQ(bits(got_life), bits(life)) << "step " << step;
            ASSERT_EQ(bits(got_max), bits(max)) << "step " << step;
            for (const Part& p : t.parts) {
                float l = 0, m = 0;
                for (const NodeLife& n : p.life->nodes) {
                    l += n.life;
                    m += n.max;
                }
                const LifeSums sums = life_sums(*p.life);
                ASSERT_EQ(bits(sums.life), bits(l)) << "step " << step;
                ASSERT_EQ(bits(sums.max), bits(m)) << "step " << step;
            }
        }
    };
    double now = 0;
    for (int step = 0; step < 3000; ++step, now += 1000.0 / 60.0) {
        Target& t = c.targets[who(rng)];
        Life& life = *t.parts[std::uniform_int_distribution<std::size_t>(0, t.parts.size() - 1)(rng)].life;
        const int change = what(rng);
        if (change == 2) {
            std::vector<Life*> lives;
            for (Part& p : t.parts) lives.push_back(&*p.life);
            repair_nodes(lives, amount(rng), step % 2 == 0);
        } else {
            change_lives(t, life, change, rng, node, amount);
        }
        stir_target_lives(t);
        expect_summed(step);
        step_target_lives(c, now);
        expect_summed(step);
    }
    EXPECT_GT(kept, 30000u);  // most targets keep their sums most steps
}

// The key kept on a target holds until an operation that changes its lives: each of them drops
// it, and the life step that meets the change gives a new one.
TEST(LifeStep, ChangingLivesDropsTheKeptKey) {
    const std::function<void(Combat&)> changes[] = {
        [](Combat& c) { damage_target(c, 0, 5.0f); },
        [](Combat& c) { burn_target(c, 0, 5.0f); },
        [](Combat& c) { damage_nodes(c, 0, glm::vec3(0.0f), 5.0f, 50.0f, std::nullopt); },
        [](Combat& c) { kill_target(c, 0); },
        [](Combat& c) { mark_dead(c.targets[0]); },
    };
    for (std::size_t k = 0; k < std::size(changes); ++k) {
        Combat c = mounted_chains();
        for (int step = 0; step < 3; ++step) step_target_lives(c, 0);
        const std::uint64_t kept = settled_lives_key(c.targets[0]);
        ASSERT_NE(kept, 0u) << k;
        ASSERT_EQ(settled_lives_key(c.targets[0]), kept) << k;
        changes[k](c);
        EXPECT_EQ(settled_lives_key(c.targets[0]), 0u) << k;
        for (int step = 0; step < 3; ++step) step_target_lives(c, 0);
        const std::uint64_t again = settled_lives_key(c.targets[0]);
        EXPECT_NE(again, 0u) << k;
        EXPECT_NE(again, kept) << k;
    }
}

}  // namespace
}  // namespace halvore::sim
