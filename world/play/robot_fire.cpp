#include "world/play/robot_fire.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <tuple>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

#include "formats/pose_pairs.hpp"
#include "platform/arith.hpp"
#include "platform/math.hpp"
#include "sim/ops.hpp"
#include "sim/random.hpp"
#include "sim/turret.hpp"
#include "sim/walker.hpp"
#include "world/play/play.hpp"
#include "world/play/play_fx.hpp"
#include "world/play/play_queries.hpp"
#include "world/play/play_setup.hpp"
#include "world/play/play_solids.hpp"

namespace halvore::world {

std::optional<SphereBox> target_sphere_box(const sim::Target& target) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    glm::vec3 lo(inf), hi(-inf);
    // fmin and fmax pass over a value that is not a number. One axis at a time by name: an axis
    // picked by a counter is a switch in every pass.
    const auto widen = [](float& low, float& high, float c, float r) {
        low = platform::math::fmin(low, c - r);
        high = platform::math::fmax(high, c + r);
    };
    for (const sim::Part& part : target.parts) {
        if (!part.mesh) continue;
        const formats::Mesh& mesh = *part.mesh;
        const std::size_t count = std::min(part.nodes.size(), mesh.nodes.size());
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint16_t slot = mesh.nodes[k].part_slots[0];
            if (slot == formats::kNoIndex || slot >= mesh.parts.size()) continue;
            const formats::MeshPart& sphere = mesh.parts[slot];
            const glm::vec3 c(formats::apply_pose(part.nodes[k], glm::dvec3(sphere.centre * part.scale)));
            const float r = sphere.radius * part.scale;
            widen(lo.x, hi.x, c.x, r);
            widen(lo.y, hi.y, c.y, r);
            widen(lo.z, hi.z, c.z, r);
        }
    }
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) return std::nullopt;
    return SphereBox{lo, hi};
}

namespace {

// The part's share of target_sphere_box, kept in `box` while the part's poses, mesh and scale stay.
// Without a value that is not a number, fmin and fmax take the last of equal values, so the boxes
// of the parts, each folded alone and then folded in order, give the box of one fold over all.
void place_part_box(PartSphereBox& box, const sim::Part& part) {
    if (box.mesh != part.mesh || std::bit_cast<std::uint32_t>(box.scale) != std::bit_cast<std::uint32_t>(part.scale)) {
        box.mesh = part.mesh;
        box.scale = part.scale;
        box.spheres.clear();
        box.placed = false;
        if (part.mesh) {
            const formats::Mesh& mesh = *part.mesh;
            for (std::size_t k = 0; k < mesh.nodes.size(); ++k) {
                const std::uint16_t slot = mesh.nodes[k].part_slots[0];
                if (slot == formats::kNoIndex || slot >= mesh.parts.size()) continue;
                const formats::MeshPart& sphere = mesh.parts[slot];
                box.spheres.push_back(
                    {sphere.centre * part.scale, sphere.radius * part.scale, static_cast<std::uint32_t>(k)});
            }
        }
    }
    if (box.placed) return;
    constexpr float inf = std::numeric_limits<float>::infinity();
    glm::vec3 lo(inf), hi(-inf);
    bool loose = false;
#if defined(__SSE2__)
    // The three axes in the lanes of one register (the fourth lane idle). minps and maxps keep
    // the first operand only when it is strictly below (above) the second: fmin and fmax but
    // where a value is not a number, which marks the box loose.
    __m128 low = _mm_set1_ps(inf), high = _mm_set1_ps(-inf), unordered = _mm_setzero_ps();
    const auto add = [&](const glm::dvec3& placed, float r) {
        const __m128 xy = _mm_cvtpd_ps(_mm_set_pd(placed.y, placed.x));
        const __m128 c = _mm_movelh_ps(xy, _mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(placed.z)));
        const __m128 radius = _mm_set1_ps(r);
        const __m128 a = _mm_sub_ps(c, radius), b = _mm_add_ps(c, radius);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(a, b));
        low = _mm_min_ps(low, a);
        high = _mm_max_ps(high, b);
    };
#else
    // platform::math's fmin and fmax, marking a value that is not a number.
    const auto widen = [&](float& low, float& high, float c, float r) {
        const float a = c - r, b = c + r;
        if (!(low < a)) {
            loose |= !(a <= low);
            low = platform::math::fmin(low, a);
        }
        if (!(high > b)) {
            loose |= !(b >= high);
            high = platform::math::fmax(high, b);
        }
    };
    const auto add = [&](const glm::dvec3& placed, float r) {
        const glm::vec3 c(placed);
        widen(lo.x, hi.x, c.x, r);
        widen(lo.y, hi.y, c.y, r);
        widen(lo.z, hi.z, c.z, r);
    };
#endif
    const std::span<const PartSphereBox::Sphere> spheres = box.spheres;
    std::size_t i = 0;
    // Two centres placed at once, widened one after the other.
    for (; i + 1 < spheres.size() && spheres[i + 1].node < part.nodes.size(); i += 2) {
        glm::dvec3 a, b;
        formats::apply_poses_two(part.nodes[spheres[i].node], glm::dvec3(spheres[i].centre),
                                 part.nodes[spheres[i + 1].node], glm::dvec3(spheres[i + 1].centre), a, b);
        add(a, spheres[i].radius);
        add(b, spheres[i + 1].radius);
    }
    if (i < spheres.size() && spheres[i].node < part.nodes.size())
        add(formats::apply_pose(part.nodes[spheres[i].node], glm::dvec3(spheres[i].centre)), spheres[i].radius);
#if defined(__SSE2__)
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, low);
    _mm_store_ps(h, high);
    lo = {l[0], l[1], l[2]};
    hi = {h[0], h[1], h[2]};
    loose = _mm_movemask_ps(unordered) != 0;
#endif
    box.lo = lo;
    box.hi = hi;
    box.loose = loose;
    box.placed = true;
}

}  // namespace

void settle_hero_pose(const Robot& body, sim::Target& target) {
    const glm::vec3 position = sim::walker_position_at(body.walker, body.time_ms).first;
    const glm::quat rotation = sim::walker_rotation_at(body.walker, body.time_ms);
    const formats::Pose world = frame_pose(rotation, position);
    UnitPoses poses(body);
    constexpr float inf = std::numeric_limits<float>::infinity();
    glm::vec3 lo(inf), hi(-inf);
    bool loose = false;
    for (std::size_t j = 0; j < target.parts.size(); ++j) {
        sim::Part& part = target.parts[j];
        const std::size_t count = part.mesh ? part.mesh->nodes.size() : 0;
        part.nodes.resize(count);
        PartSphereBox& box = poses.world_node_poses_kept(j, world, part.nodes);
        place_part_box(box, part);
        loose |= box.loose;
        lo = {platform::math::fmin(lo.x, box.lo.x), platform::math::fmin(lo.y, box.lo.y),
              platform::math::fmin(lo.z, box.lo.z)};
        hi = {platform::math::fmax(hi.x, box.hi.x), platform::math::fmax(hi.y, box.hi.y),
              platform::math::fmax(hi.z, box.hi.z)};
    }
    if (loose) {
        if (const auto box = target_sphere_box(target)) target.centre = (box->lo + box->hi) * 0.5f;
    } else if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) {
        target.centre = (lo + hi) * 0.5f;
    }
    target.position = position;
    target.aim = rotation * body.bound.centre + position;
    target.aim_radius = body.bound.radius;
    target.agent_sphere = {rotation * body.collision.centre + position, body.collision.radius};
}

// ---- Target choice and firing

namespace {

// Whether the segment from `s` to `e` starts inside a sphere or enters it before its end; a
// segment whose squared length is below `shortest` enters nothing. The segment's own terms are
// taken once for the many spheres a line of fire passes.
class SegmentTest {
public:
    SegmentTest(glm::vec3 s, glm::vec3 e, float shortest) : s_(s), d_(e - s), dd_(glm::dot(d_, d_)), shortest_(shortest) {}
    bool meets(glm::vec3 centre, float radius) const {
        const glm::vec3 sc = s_ - centre;
        const float l = glm::dot(sc, sc);
        const float r2 = radius * radius;
        if (r2 > l) return true;
        if (dd_ < shortest_) return false;
        const float b = glm::dot(sc, d_);
        if (b > 0) return false;
        const float disc = b * b - (l - r2) * dd_;
        if (disc < 0) return false;
        return !((-b - std::sqrt(disc)) / dd_ > 1);
    }

private:
    glm::vec3 s_, d_;
    float dd_, shortest_;
};

// The box of a segment from `s` to `e`, for passing over the spheres far off it before
// SegmentTest::meets: a sphere that stands off the box on some axis by more than a hundredth of
// the sizes at play and one more cannot meet the segment however meets()'s terms round. Only
// within a bound that keeps meets()'s squares finite; a value that is not a number, which
// meets() may take as met, is never passed over.
class SegmentBox {
public:
    SegmentBox(glm::vec3 s, glm::vec3 e)
        : lo_(glm::min(s, e)), hi_(glm::max(s, e)),
          slack_(1 + 0.01f * (std::fabs(e.x - s.x) + std::fabs(e.y - s.y) + std::fabs(e.z - s.z) +
                              std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}))),
          bounded_(inside_bound(s) && inside_bound(e)) {}
    bool surely_misses(glm::vec3 centre, float radius) const {
        if (!bounded_ || !inside_bound(centre)) return false;
        const float reach = std::fabs(radius) * 1.01f + slack_;
        return centre.x - reach > hi_.x || centre.x + reach < lo_.x || centre.y - reach > hi_.y ||
               centre.y + reach < lo_.y || centre.z - reach > hi_.z || centre.z + reach < lo_.z;
    }
    static constexpr float kBound = 1e6f;
    glm::vec3 lo() const { return lo_; }
    glm::vec3 hi() const { return hi_; }
    float slack() const { return slack_; }
    bool bounded() const { return bounded_; }

private:
    static bool inside_bound(glm::vec3 v) {
        return std::fabs(v.x) <= kBound && std::fabs(v.y) <= kBound && std::fabs(v.z) <= kBound;
    }

    glm::vec3 lo_, hi_;
    float slack_;
    bool bounded_;
};

// The blockers' far test, eight at a time where the processor has AVX2 (not in the Windows build,
// as the radar's lanes): each lane takes SegmentBox::surely_misses's steps in its order, so the
// same bits decide.
#if defined(__x86_64__) && !defined(_WIN32)
#define HALVORE_BLOCKERS_BY_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
// The lanes of the eight targets `at` names (each below the targets' count) that are not alive or
// that the box surely misses.
unsigned far_by_eight(const SegmentBox& box, const sim::Target* placed, const std::uint32_t* at) {
    static_assert(sizeof(sim::Target) % sizeof(float) == 0);
    constexpr int kStride = sizeof(sim::Target) / sizeof(float);
    const __m256i index =
        _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), _mm256_set1_epi32(kStride));
    // The flag's byte and the padding after it, which the mask leaves out.
    const __m256i alive = _mm256_i32gather_epi32(reinterpret_cast<const int*>(&placed->alive), index, 4);
    const __m256 dead = _mm256_castsi256_ps(
        _mm256_cmpeq_epi32(_mm256_and_si256(alive, _mm256_set1_epi32(0xFF)), _mm256_setzero_si256()));
    if (!box.bounded()) return static_cast<unsigned>(_mm256_movemask_ps(dead));
    const float* centre = &placed->centre.x;
    const __m256 cx = _mm256_i32gather_ps(centre, index, 4);
    const __m256 cy = _mm256_i32gather_ps(centre + 1, index, 4);
    const __m256 cz = _mm256_i32gather_ps(centre + 2, index, 4);
    const __m256 radius = _mm256_i32gather_ps(&placed->radius, index, 4);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 bound = _mm256_set1_ps(SegmentBox::kBound);
    const auto within = [&](__m256 c) { return _mm256_cmp_ps(_mm256_and_ps(c, magnitude), bound, _CMP_LE_OQ); };
    const __m256 inside = _mm256_and_ps(_mm256_and_ps(within(cx), within(cy)), within(cz));
    const __m256 reach = _mm256_add_ps(_mm256_mul_ps(_mm256_and_ps(radius, magnitude), _mm256_set1_ps(1.01f)),
                                       _mm256_set1_ps(box.slack()));
    const glm::vec3 lo = box.lo(), hi = box.hi();
    const auto off = [&](__m256 c, float low, float high) {
        return _mm256_or_ps(_mm256_cmp_ps(_mm256_sub_ps(c, reach), _mm256_set1_ps(high), _CMP_GT_OQ),
                            _mm256_cmp_ps(_mm256_add_ps(c, reach), _mm256_set1_ps(low), _CMP_LT_OQ));
    };
    const __m256 misses = _mm256_or_ps(_mm256_or_ps(off(cx, lo.x, hi.x), off(cy, lo.y, hi.y)), off(cz, lo.z, hi.z));
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_or_ps(dead, _mm256_and_ps(inside, misses))));
}
#pragma GCC pop_options
#else
#define HALVORE_BLOCKERS_BY_AVX2 0
#endif

// Normalising as the world does: by a single-precision factor, the zero vector when it is unusable.
glm::vec3 unit(glm::vec3 v) {
    const float f = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(f > 0) || !std::isfinite(f)) return glm::vec3(0.0f);
    return v * f;
}

float device_weight(std::int32_t class_) {
    switch (class_) {
        case 1: return 20;
        case 2: return 15;
        case 5:
        case 8: return 14;
        case 9: return 7;
        case 15: return 3;
        case 19: return 10;
        case 21: return 30;
        default: return 1;
    }
}

void reset_guns(Robot& body, std::optional<std::uint64_t> target) {
    for (sim::Gun& gun : body.guns) {
        gun.target = target;
        gun.report = 2;
        gun.lock = gun.gate.lock_s;
    }
}

void clear_aim(Robot& body) {
    body.target_point.reset();
    body.fire_part.reset();
    body.rig.traced.reset();
    body.rig.wanted.reset();
    body.rig.traced_x.reset();
}

float fire_threshold(const Robot& body, std::uint32_t own_type) {
    if (body.flyer) return 0.45f;
    if (own_type & 0x80000000u) return 0.85f;
    return !(body.walker.limits.top_speed[1] >= 0.5f) ? 0.45f : 0.85f;
}

// How well a round of the gun reaches a target d away and dz below the shooter.
float range_factor(const sim::Gun& gun, float d, float dz, float near_limit) {
    if (gun.round_flags & 0x10) return 1.1f;
    if (gun.round_flags & 0x8) return 1.0f;
    const float r = std::max(gun.round_speed, 0.001f);
    const float reach = r + 1;
    float w;
    if (d < near_limit)
        w = d / near_limit;
    else if (d <= reach / 2)
        w = 1;
    else if (d < 2 * reach)
        w = (2 * reach - d) / (2 * reach - reach / 2);
    else
        w = 0;
    return (1 - dz / r) * w;
}

}  // namespace

std::optional<sim::NodeRef> target_value_by_kind(const sim::Target& hero,
                                                 std::span<const std::optional<sim::Life>> lives) {
    float best = 0;
    std::optional<sim::NodeRef> chosen;
    const auto consider = [&](sim::NodeRef node, float base) {
        float health = 1;
        if (node.first < lives.size() && lives[node.first] && node.second < lives[node.first]->nodes.size()) {
            const sim::NodeLife& n = lives[node.first]->nodes[node.second];
            if (n.max > 0) {
                const float r = std::max(0.0f, n.life / n.max);
                if (!(r > 0)) return;  // also a life that is not a number
                if (!(r > 1)) health = r;
            } else if (n.destroyed) {
                return;
            }
        }
        const float score = base * (2 - health);
        if (score > best) {
            best = score;
            chosen = node;
        }
    };
    for (std::size_t k = hero.gear.size(); k-- > 0;) consider(hero.gear[k], 7.5f);
    for (std::size_t k = hero.devices.size(); k-- > 0;) consider(hero.devices[k].node, device_weight(hero.devices[k].class_));
    return chosen;
}

AgentTable::AgentTable(std::vector<Agent> agents) : agents_(std::move(agents)) {
    by_logical_.reserve(agents_.size());
    for (std::uint32_t k = 0; k < agents_.size(); ++k) by_logical_.emplace_back(agents_[k].logical_id, k);
    // The pairs' second halves keep the first of equal ids first.
    std::sort(by_logical_.begin(), by_logical_.end());
    index_present();
}

AgentTable::AgentTable(std::vector<Agent> agents, std::vector<std::pair<std::int32_t, std::uint32_t>> by_logical)
    : agents_(std::move(agents)), by_logical_(std::move(by_logical)) {
    index_present();
}

void AgentTable::index_present() {
    for (std::uint32_t k = 0; k < agents_.size(); ++k) {
        const Agent& a = agents_[k];
        if (!a.present) continue;
        present_.emplace_back(a.object, k);
        if (a.flags[0] != 0) continue;
        auto group = std::find_if(bubbles_.begin(), bubbles_.end(), [&](const auto& b) { return b.first == a.clan; });
        if (group == bubbles_.end()) group = bubbles_.insert(bubbles_.end(), {a.clan, {}});
        group->second.push_back(k);
    }
    // The agents come in object order.
    if (!std::is_sorted(present_.begin(), present_.end())) std::sort(present_.begin(), present_.end());
    index_logical();
}

namespace {

constexpr std::uint32_t kNoAgent = 0xFFFFFFFF;

}  // namespace

// Every robot's target choice asks for its agent: ids that span little more than the agents are
// looked up by place, not searched.
void AgentTable::index_logical() {
    logical_first_.clear();
    if (by_logical_.empty()) return;
    const std::int64_t low = by_logical_.front().first, high = by_logical_.back().first;
    if (high - low >= 4 * static_cast<std::int64_t>(by_logical_.size()) + 64) return;
    logical_low_ = static_cast<std::int32_t>(low);
    logical_first_.assign(static_cast<std::size_t>(high - low + 1), kNoAgent);
    // The sorted pairs give the first of equal ids first.
    for (const auto& [id, k] : by_logical_) {
        std::uint32_t& first = logical_first_[static_cast<std::size_t>(id - logical_low_)];
        if (first == kNoAgent) first = k;
    }
}

const Agent* AgentTable::by_logical(std::int32_t id) const {
    if (!logical_first_.empty()) {
        const std::int64_t at = static_cast<std::int64_t>(id) - logical_low_;
        if (at < 0 || at >= static_cast<std::int64_t>(logical_first_.size())) return nullptr;
        const std::uint32_t k = logical_first_[static_cast<std::size_t>(at)];
        return k == kNoAgent ? nullptr : &agents_[k];
    }
    const auto it = std::lower_bound(by_logical_.begin(), by_logical_.end(), std::pair{id, std::uint32_t{0}});
    return it != by_logical_.end() && it->first == id ? &agents_[it->second] : nullptr;
}

const Agent* AgentTable::present_object(std::uint64_t object) const {
    const auto it = std::lower_bound(present_.begin(), present_.end(), std::pair{object, std::uint32_t{0}});
    return it != present_.end() && it->first == object ? &agents_[it->second] : nullptr;
}

std::span<const std::uint32_t> AgentTable::bubbles_of(const std::optional<std::int64_t>& clan) const {
    const auto group = std::find_if(bubbles_.begin(), bubbles_.end(), [&](const auto& b) { return b.first == clan; });
    return group == bubbles_.end() ? std::span<const std::uint32_t>() : std::span<const std::uint32_t>(group->second);
}

namespace {

// Whether an object of this placed kind can stand in a line of fire: every kind up to 3 but the robots'.
bool kind_blocks_fire(std::uint32_t kind) { return kind <= 3 && kind != 1; }

}  // namespace

void AgentTable::index_blockers(std::span<const std::uint32_t> placed_kinds) {
    blockers_.clear();
    for (std::uint32_t i = 0; i < placed_kinds.size(); ++i)
        if (kind_blocks_fire(placed_kinds[i])) blockers_.push_back(i);
    blockers_from_ = placed_kinds.size();
}

std::optional<std::span<const std::uint32_t>> AgentTable::blockers(std::size_t placed_count) const {
    if (blockers_from_ != placed_count) return std::nullopt;
    return std::span<const std::uint32_t>(blockers_);
}

bool line_of_fire_clear(const Battle& battle, const sim::Ground& ground, glm::vec3 from, glm::vec3 to,
                        std::uint64_t shooter, std::optional<std::uint64_t> ignored, const AgentTable& agents) {
    const sim::Combat& combat = battle.combat;
    // The hero's target follows the others'.
    const auto target_of = [&](std::uint64_t i) {
        return i < combat.targets.size() ? &combat.targets[i] : sim::target_at(combat, i);
    };
    std::optional<float> nearest;
    bool hidden_node = false;
    if (const auto g = sim::ray_hit_ground(ground, from, to)) nearest = g->distance_sq;
    // Every live target of a placed kind that blocks, but the two left out, in object order. The
    // cheap tests first: the loop meets every such target of the world.
    const SegmentTest line(from, to, 0.000001f);
    const SegmentBox box(from, to);
    const std::size_t count = std::min<std::size_t>(combat.targets.size() + 1, battle.placed_kinds.size());
    const auto blocks = [&](std::uint64_t i) {
        if (i == shooter || i == ignored) return;
        const sim::Target* t = target_of(i);
        if (!t || !t->alive || !line.meets(t->centre, t->radius) || combat.absent.contains(i)) return;
        for (const sim::Part& part : t->parts) {
            const auto h = sim::ray_hit_target(part, from, to, 0);
            if (!h || (nearest && !(h->distance_sq < *nearest))) continue;
            nearest = h->distance_sq;
            hidden_node = h->index < part.mesh->nodes.size() && (part.mesh->nodes[h->index].flags & formats::kHiddenNode);
        }
    };
    // Most blockers stand far off the line: they go by in the loop itself.
    const sim::Target* const placed = combat.targets.data();
    const std::size_t placed_count = combat.targets.size();
    const auto far = [&](std::uint64_t i) {
        return i < placed_count && (!placed[i].alive || box.surely_misses(placed[i].centre, placed[i].radius));
    };
    if (const auto listed = agents.blockers(battle.placed_kinds.size())) {
        const std::span<const std::uint32_t> ids = *listed;
        std::size_t k = 0;
#if HALVORE_BLOCKERS_BY_AVX2
        // Whole blocks of ascending ids below both counts, the near ones asked in their order.
        const std::size_t laned = std::min(count, placed_count);
        if (platform::avx2_lanes())
            for (; k + 8 <= ids.size() && ids[k + 7] < laned; k += 8)
                for (unsigned near = ~far_by_eight(box, placed, ids.data() + k) & 0xFFu; near != 0; near &= near - 1)
                    blocks(ids[k + static_cast<unsigned>(__builtin_ctz(near))]);
#endif
        for (; k < ids.size(); ++k) {
            const std::uint32_t i = ids[k];
            if (i >= count) break;
            if (!far(i)) blocks(i);
        }
    } else {
        for (std::uint64_t i = 0; i < count; ++i)
            if (kind_blocks_fire(battle.placed_kinds[i]) && !far(i)) blocks(i);
    }
    const glm::vec3 d = to - from;
    const float dd = glm::dot(d, d);
    if (nearest) return hidden_node && std::sqrt(dd) < 20.0f;
    const Agent* own = agents.present_object(shooter);
    if (!own) return true;
    const std::span<const Agent> all = agents.all();
    // A segment too short to have a direction blocks only from inside.
    const SegmentTest bubble_line(from, dd < 0.001f ? from : to, 0.000001f);
    for (const std::uint32_t k : agents.bubbles_of(own->clan)) {
        const Agent& a = all[k];
        if (a.object == shooter) continue;
        const sim::Target* t = target_of(a.object);
        if (!t) continue;
        if (bubble_line.meets(t->agent_sphere.centre, t->agent_sphere.radius + 0.5f)) return false;
    }
    return true;
}

void choose_robot_target(Robot& body, std::uint64_t own_id, std::uint32_t own_type, const TargetRequest& choice,
                         const AgentTable& agents, const Battle& battle,
                         std::span<const std::optional<sim::Life>> hero_lives, const sim::Ground& ground, bool guided,
                         bool fire_floor) {
    const sim::Combat& combat = battle.combat;
    std::optional<std::uint64_t> candidate;
    bool heavy = false;
    if (choice.logical_id) {
        if (const Agent* it = agents.by_logical(*choice.logical_id)) {
            if (it->present) candidate = it->object;
            heavy = it->flags[0] != 0;
        }
    }
    if (!candidate) {
        if (body.fire_target) {
            body.fire_target.reset();
            reset_guns(body, std::nullopt);
        }
        clear_aim(body);
        return;
    }
    if (candidate != body.fire_target) {
        body.fire_target = candidate;
        reset_guns(body, candidate);
    }

    const std::uint64_t t = *candidate;
    const bool at_hero = t == sim::hero_index(combat);
    const sim::Target* target = sim::target_at(combat, t);
    if (!target) {
        clear_aim(body);
        return;
    }
    const std::optional<sim::NodeRef> node = at_hero ? target_value_by_kind(*target, hero_lives) : sim::best_aim_node(*target);
    if (body.fire_part && body.fire_part != node) reset_guns(body, candidate);
    glm::vec3 aim = target->position;
    float aim_radius = 0;
    if (node)
        if (const auto p = sim::part_aim_point(*target, node->first, node->second)) std::tie(aim, aim_radius) = *p;
    const float size = std::max(glm::length(target->agent_sphere.centre - target->position) + target->agent_sphere.radius, 1.0f);
    body.target_point = aim;
    body.fire_part = node;
    aim_turret_nodes(body, aim);

    if (fire_floor) {
        const sim::Rig& rig = body.rig;
        if (const auto floor = lowest_gun_elevation(body); floor && rig.pitch && *rig.pitch < rig.channels.size()) {
            const std::int32_t point = rig.channels[*rig.pitch].point;
            if (const auto ray = point >= 0 ? gun_fire_ray(body, static_cast<std::uint64_t>(point)) : std::nullopt) {
                const glm::vec3 v = aim - ray->position;
                if (platform::math::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)) < *floor) return;
            }
        }
    }

    // The line of fire runs between the two spheres' surfaces. Few choices test it: its ends are
    // found only for a test.
    const auto line_clear = [&] {
        glm::vec3 shooter = body.walker.body.position, end = aim;
        float shooter_radius = 0;
        if (const auto device = camera_mount(body))
            if (const sim::Target* own = sim::target_at(combat, own_id))
                if (const auto p = sim::part_aim_point(*own, device->first, device->second)) {
                    shooter = p->first;
                    shooter_radius = 0.7f * p->second;
                }
        if (aim_radius + shooter_radius < glm::length(end - shooter)) {
            const glm::vec3 towards = unit(end - shooter);
            shooter += towards * shooter_radius;
            end -= towards * aim_radius;
        }
        return line_of_fire_clear(battle, ground, shooter, end, own_id, t, agents);
    };

    std::optional<bool> clear;
    bool held = false;  // blocked by the test asked for at once
    float threshold = fire_threshold(body, own_type);
    bool even_scores = false;
    if (choice.test_now) {
        clear = line_clear();
        if (*clear) {
            threshold = 0;
            even_scores = true;
        } else {
            held = true;
        }
    }

    const glm::vec3 at = body.walker.body.position;
    const float d = glm::length(at - target->position);
    const float dz = at.z - target->position.z;
    const float base = 1 - sim::aim_cone_angle(body.rig) * d / size;
    if (body.next_shot_ms.size() < body.guns.size()) body.next_shot_ms.resize(body.guns.size(), 0.0);
    for (std::size_t g = 0; g < body.guns.size(); ++g) {
        sim::Gun& gun = body.guns[g];
        if (gun.round_damage > kHeavyRoundDamage && !heavy) continue;
        float score = 0.5f;
        if (!even_scores) {
            const std::uint32_t status = sim::gun_status(gun, body.time_ms);
            const float lock_time = gun.gate.lock_s;
            float lock_angle = std::numbers::pi_v<float>;
            if (status == 0)
                lock_angle = 0;
            else if (status == 1)
                lock_angle = lock_time > 0 ? std::numbers::pi_v<float> * std::clamp(gun.lock / lock_time, 0.0f, 1.0f) : 0;
            float q = base, near_limit = 0;
            if (!guided) {
                if (base <= 0) continue;
                q = 1 - lock_angle * d / size;
                near_limit = 5.0f;
            }
            if (q <= 0) continue;
            const float f = range_factor(gun, d, dz, near_limit);
            score = (guided ? 1.0f : q) * f * base;
        }
        double& next = body.next_shot_ms[g];
        if (!(score > threshold) || !(next == 0 || next < body.time_ms)) continue;
        body.behaviour.seed = sim::xorshift32(body.behaviour.seed);
        const double u = sim::xorshift_value(body.behaviour.seed);
        const double delay = gun.magazine < 3 ? 0.5 + 1.5 * u : (1 + u) * 30.0 / gun.magazine;
        next = body.time_ms + 1000.0 * delay;
        if (held) continue;
        if (!clear) clear = line_clear();
        if (!*clear) continue;
        gun.state = kGunFires;
        body.behaviour.fired_ms = body.time_ms;
    }
}

std::optional<ShotRequest> barrel_shot(const Robot& body, Shooter shooter, std::uint64_t shooter_id,
                                       const sim::Combat& combat, const sim::Ground& ground, std::uint64_t gun,
                                       std::uint64_t barrel) {
    if (gun >= body.guns.size() || barrel >= body.guns[gun].barrels.size()) return std::nullopt;
    const sim::Gun& g = body.guns[gun];
    const std::uint64_t channel = g.barrels[barrel].channel;
    const bool mounted = gun < body.gun_parts.size() && body.gun_parts[gun];
    std::optional<WorldRay> ray;
    if (mounted) {
        const auto& channels = body.gun_parts[gun]->channels;
        if (channel < channels.size() && channels[channel].point >= 0)
            ray = mount_world_pose(body, gun, static_cast<std::uint64_t>(channels[channel].point));
    } else if (channel < body.rig.channels.size() && body.rig.channels[channel].point >= 0) {
        ray = gun_fire_ray(body, static_cast<std::uint64_t>(body.rig.channels[channel].point));
    }
    if (!ray) return std::nullopt;

    ShotRequest shot;
    shot.shooter = shooter;
    shot.shooter_id = shooter_id;
    shot.gun = gun;
    shot.muzzle = ray->position;
    std::optional<glm::vec3> direction;
    if (g.falls && mounted && body.target_point && body.rig.traced) {
        const glm::vec3 to = *body.target_point - ray->position;
        if (const auto k = falling_round_term(to, g.round_speed)) {
            const float root = std::sqrt(*k);
            direction = glm::vec3(to.x / root, to.y / root, (to.z + 5 * *k) / root);
        }
    }
    if (!direction) {
        const std::uint64_t own = shooter == Shooter::Hero ? sim::hero_index(combat) : shooter_id;
        if (const auto point = sim::aim_point_along(combat, ground, own, ray->position, ray->direction))
            direction = unit(*point - ray->position);
        else
            direction = ray->direction;
    }
    shot.direction = *direction;
    shot.target = g.target;
    shot.part_known = g.target.has_value();
    if (body.fire_target && body.fire_part && g.target == body.fire_target) {
        shot.part = body.fire_part->first;
        shot.node = body.fire_part->second;
    }
    shot.look = glm::vec2(body.rig.look[0], body.rig.look[1]);
    return shot;
}

void fire_robot_guns(Play& play, std::span<const ShotRequest> shots, double now_ms) {
    sim::Combat& combat = play.battle.combat;
    for (const ShotRequest& shot : shots) {
        const Robot* body = shot.shooter == Shooter::Hero ? &play.hero.robot : find_robot(play, shot.shooter_id);
        if (!body || shot.gun >= body->rounds.size() || !body->rounds[shot.gun]) continue;
        const std::uint64_t kind = *body->rounds[shot.gun];
        const std::uint64_t owner = shot.shooter == Shooter::Hero ? sim::hero_index(combat) : shot.shooter_id;
        const float factor = play.god && shot.shooter == Shooter::Hero ? 10.0f : 1.0f;
        if (!sim::fire_round(combat, kind, owner, shot.muzzle, shot.direction, glm::vec3(0.0f), factor, shot.target))
            continue;
        sim::Round& launched = combat.rounds.back();
        launched.part = shot.part_known ? std::optional<sim::NodeRef>(sim::NodeRef{shot.part, shot.node}) : std::nullopt;
        if (kind < play.battle.kinds.size()) {
            const Loaded& loaded = play.battle.kinds[kind];
            for (std::size_t n = 0; n < loaded.effects.size(); ++n) {
                const RoundEffect& effect = loaded.effects[n];
                spawn_effect(play.fx, owner::Round{launched.id, static_cast<std::uint32_t>(n)}, effect.member,
                             kind_triangle_placement(loaded, effect.values, launched.position, launched.forward), 1.0f,
                             now_ms, false, 0);
            }
        }
        const formats::Pose frame = formats::compose_poses(robot_pose(*body), robot_node_pose(*body, 0));
        const glm::dvec3 local = formats::apply_pose(formats::invert_pose(frame), glm::dvec3(shot.muzzle));
        play.anchors[launched.id] = {owner, {static_cast<float>(local.x), static_cast<float>(local.y), static_cast<float>(local.z)}};
    }
}

// ---- Small machine operations

void reset_robot_tasks(Robot& body) {
    body.behaviour.tasks.assign(1, sim::task::Stop{});
    body.order.reset();
}

bool device_node_intact(const Robot& body, std::span<const sim::Part> parts) {
    const auto device = camera_mount(body);
    if (!device) return false;
    const auto [part, node] = *device;
    if (part >= parts.size() || !parts[part].life) return true;
    const auto& nodes = parts[part].life->nodes;
    return node >= nodes.size() || !nodes[node].destroyed;
}

namespace {

// The sweep's path and which solids it leaves out or always takes, worked out once for the solids
// it is asked of; an index no solid has for none.
struct SweepPath {
    explicit SweepPath(const SolidSweep& sweep)
        : test(sweep.start, sweep.end, 0.000001f), own(sweep.own.value_or(kNone)),
          kept(sweep.weighed_only ? sweep.kept.value_or(kNone) : kNone) {}
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    SegmentTest test;
    std::size_t own, kept;
};

[[gnu::always_inline]] inline void collide_with_solid(std::span<const sim::Solid> solids, std::size_t i,
                                                      const SolidSweep& sweep, const SweepPath& path,
                                                      glm::vec3& total) {
    const sim::Solid& solid = solids[i];
    if (!solid.present || i == path.own) return;
    const float f = solid.mass;
    const bool kept = i == path.kept;
    if (sweep.weighed_only && !(f > 0) && !kept) return;
    if (!kept && !path.test.meets(solid.centre, solid.radius + sweep.radius)) return;
    const glm::vec3 push = sim::sweep_solids(sweep.start + total, sweep.end + total, sweep.radius, solid, sweep.strict_faces);
    const float c = sweep.weight;
    const float w = c <= 0 || f <= 0 ? 1.0f : f * f / (c * c + f * f);
    total += push * w;
}

// How far, on x or y, beyond the box of the sweep's path a solid's index bounds must lie for the
// sphere test to refuse it whatever its rounding: the sweep's radius, the 0.5 the bounds may hold
// less than a radius below zero, and a margin that outgrows the test's rounding, which grows with
// the coordinates and lengths (the bounds' own margin grows with the solid's radius). None for a
// sweep not finite or beyond kFarBound, where the products of the test may overflow.
std::optional<float> apart_margin(const SolidSweep& sweep) {
    const glm::vec3 s = sweep.start, e = sweep.end;
    const float far = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z), std::fabs(e.x), std::fabs(e.y),
                                std::fabs(e.z), std::fabs(sweep.radius)});
    if (!(far <= sim::kFarBound)) return std::nullopt;
    const glm::vec3 d = glm::abs(e - s);
    const float r = std::fabs(sweep.radius);
    return 2.0f + r + 0.002f * (1.0f + r + d.x + d.y + d.z + far);
}

}  // namespace

glm::vec3 collide_with_solids(std::span<const sim::Solid> solids, const SolidSweep& sweep) {
    glm::vec3 total(0.0f);
    const SweepPath path(sweep);
    for (std::size_t i = 0; i < solids.size(); ++i) collide_with_solid(solids, i, sweep, path, total);
    return total;
}

glm::vec3 collide_with_standing(const sim::Ground& ground, const SolidSweep& sweep) {
    const std::span<const sim::Solid> solids = ground.standing;
    // Kept from one sweep to the next, so that it is not allocated anew for each robot.
    thread_local std::vector<std::uint32_t> near;
    const auto margin = apart_margin(sweep);
    if (!margin || !sim::standing_in_rect(ground, glm::min(glm::vec2(sweep.start), glm::vec2(sweep.end)) - *margin,
                                          glm::max(glm::vec2(sweep.start), glm::vec2(sweep.end)) + *margin, near))
        return collide_with_solids(solids, sweep);
    // The kept solid skips the sphere test: it is asked wherever it stands.
    if (sweep.weighed_only && sweep.kept && *sweep.kept < solids.size()) {
        const auto at = std::lower_bound(near.begin(), near.end(), *sweep.kept);
        if (at == near.end() || *at != *sweep.kept) near.insert(at, static_cast<std::uint32_t>(*sweep.kept));
    }
    glm::vec3 total(0.0f);
    const SweepPath path(sweep);
    for (const std::uint32_t i : near) collide_with_solid(solids, i, sweep, path, total);
    return total;
}

glm::vec3 body_sphere_at(const Robot& machine, double t) {
    const glm::vec3 position = sim::walker_position_at(machine.walker, t).first;
    const glm::quat rotation = sim::walker_rotation_at(machine.walker, t);
    return rotation * machine.collision.centre + position;
}

namespace {

bool on_feet(const sim::Walker& walker) {
    const auto& states = walker.controller.states;
    return walker.machine.current < states.size() && (states[walker.machine.current].mode & sim::kModeFeet);
}

SolidSweep body_sweep(std::optional<std::size_t> own, const Robot& machine, glm::vec3 before, float weight) {
    SolidSweep sweep;
    sweep.strict_faces = !on_feet(machine.walker) && !machine.flyer;
    // A body meets the other bodies, which weigh, and the building it stands on; the rest of the
    // buildings keep it out through the routes, not through their walls.
    sweep.weighed_only = true;
    if (const auto& ground = machine.walker.ground; ground && ground->solid) sweep.kept = ground->solid->first;
    sweep.start = before;
    sweep.end = body_sphere_at(machine, machine.time_ms);
    sweep.radius = machine.collision.radius;
    sweep.weight = weight;
    sweep.own = own;
    return sweep;
}

void move_out_of_solids(Robot& machine, glm::vec3 push) {
    constexpr float kLeastPush = 0.000001f;  // squared
    constexpr float kMostPushScale = 4.0f;
    if (!(glm::dot(push, push) >= kLeastPush)) return;
    sim::Walker& walker = machine.walker;
    if (on_feet(walker)) {
        const auto& ground = walker.ground;
        if (!ground || push.z > 0 || !ground->solid) {
            const float whole = glm::length(push);
            const float flat = platform::math::hypot(push.x, push.y);
            const float scale = flat > 0 ? std::min(whole / flat, kMostPushScale) : 0.0f;
            push = glm::vec3(push.x * scale, push.y * scale, 0.0f);
        }
    }
    walker.body.position += push;
    walker.from.position += push;
}

}  // namespace

void push_out_of_solids(std::span<const sim::Solid> solids, std::optional<std::size_t> own, Robot& machine,
                        glm::vec3 before, float weight) {
    move_out_of_solids(machine, collide_with_solids(solids, body_sweep(own, machine, before, weight)));
}

void push_out_of_solids(const sim::Ground& ground, std::optional<std::size_t> own, Robot& machine, glm::vec3 before,
                        float weight) {
    move_out_of_solids(machine, collide_with_standing(ground, body_sweep(own, machine, before, weight)));
}

std::optional<std::string> hit_surface_name(const sim::Part& part, const sim::NodeHit& hit,
                                            std::span<const std::string> names) {
    if (!part.mesh) return std::nullopt;
    const formats::MeshBatch* batch = triangle_batch(*part.mesh, hit.triangle);
    if (!batch || batch->material >= names.size()) return std::nullopt;
    return names[batch->material];
}

bool same_walk_goal(const sim::Walk& a, const sim::Walk& b) { return a == b; }

bool robot_target_alive(const Play& play, std::size_t index) {
    if (index >= play.robots.size()) return false;
    const sim::Target* target = sim::target_at(play.battle.combat, play.robots[index].first);
    return target && target->alive;
}

std::optional<std::array<glm::vec2, 4>> placed_object_corners(const Battle& battle,
                                                              const formats::MissionData& mission, std::uint64_t id) {
    if (id >= battle.objects.size() || id >= battle.meshes.size() || battle.meshes[id].empty()) return std::nullopt;
    const std::uint64_t m = battle.objects[id];
    const MeshHandle& mesh = battle.meshes[id].front();
    if (m >= mission.objects.size() || !mesh || !mesh->mesh.header_values) return std::nullopt;
    const formats::MissionObject& object = mission.objects[m];
    const auto& v = *mesh->mesh.header_values;
    std::array<glm::vec3, 4> corners{};
    for (std::size_t k = 0; k < 4; ++k) corners[k] = glm::vec3(v[3 * k], v[3 * k + 1], v[3 * k + 2]);
    const auto placed = transform_points(corners, 4, formats::object_scale(object), platform::math::cos(object.yaw),
                                         platform::math::sin(object.yaw), glm::vec2(object.position));
    return std::array<glm::vec2, 4>{placed[0], placed[1], placed[2], placed[3]};
}

}  // namespace halvore::world
