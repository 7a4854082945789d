/*
 * Composes and applies poses two at a time on SSE2 builds, and one at a time through the pose.hpp
 * functions elsewhere. In the SSE2 branch two poses are loaded into the paired types, taken
 * through turn and compose, and stored back; elements without a partner go through the one-pose
 * functions. The same formulas therefore stand in pose.hpp and in both branches here, and a change
 * to one must be made in the others or results will differ between builds and between paired and
 * left-over elements.
 */
#pragma once
// compose_poses and apply_pose of two poses at once, one in each lane of a pair of doubles: each
// lane takes the operations of the one-pose functions in their order, so the bits are theirs.
#include <cstddef>
#include <cstdint>

#include "formats/pose.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvore::formats {

// A composed pose as its rotation and its translation before the outer translation is added.
struct TurnedPose {
    glm::dvec3 turned{0.0};
    Quat rotation{};
};

#if defined(__SSE2__)
namespace pairs {

// The low lane belongs to the first pose and the high lane to the second. No operation here mixes
// lanes, so the two calculations stay independent.
struct D2 {
    __m128d v;
};
inline D2 operator+(D2 a, D2 b) { return {_mm_add_pd(a.v, b.v)}; }
inline D2 operator-(D2 a, D2 b) { return {_mm_sub_pd(a.v, b.v)}; }
inline D2 operator*(D2 a, D2 b) { return {_mm_mul_pd(a.v, b.v)}; }
// Puts one number in both lanes, for an outer pose or a constant that the two calculations share.
inline D2 both(double a) { return {_mm_set1_pd(a)}; }
// The two numbers need be neither adjacent nor aligned: load_sd fills the low lane and loadh_pd
// then replaces the high one.
inline D2 load(const double& a, const double& b) { return {_mm_loadh_pd(_mm_load_sd(&a), &b)}; }
inline void store(D2 p, double& a, double& b) {
    _mm_storel_pd(&a, p.v);
    _mm_storeh_pd(&b, p.v);
}

// Each component has its own pair, x of both vectors together and so on, so the formulas read as
// they do for one vector and need no shuffling.
struct V3 {
    D2 x, y, z;
};
struct Q4 {
    D2 w, x, y, z;
};
inline V3 load(const glm::dvec3& a, const glm::dvec3& b) { return {load(a.x, b.x), load(a.y, b.y), load(a.z, b.z)}; }
inline Q4 load(const Quat& a, const Quat& b) {
    return {load(a.w, b.w), load(a.x, b.x), load(a.y, b.y), load(a.z, b.z)};
}
inline V3 both(const glm::dvec3& a) { return {both(a.x), both(a.y), both(a.z)}; }
inline Q4 both(const Quat& a) { return {both(a.w), both(a.x), both(a.y), both(a.z)}; }
inline void store(const V3& p, glm::dvec3& a, glm::dvec3& b) {
    store(p.x, a.x, b.x);
    store(p.y, a.y, b.y);
    store(p.z, a.z, b.z);
}
inline void store(const Q4& p, Quat& a, Quat& b) {
    store(p.w, a.w, b.w);
    store(p.x, a.x, b.x);
    store(p.y, a.y, b.y);
    store(p.z, a.z, b.z);
}

// detail::cross, detail::rotate, apply_pose and compose_rotations, term for term.
inline V3 cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Gives v + w·t + u×t with t = 2(u×v). The sums must stay grouped from left to right as in
// detail::rotate, since floating-point addition is not associative and another grouping can change
// the last bits.
inline V3 turn(const Q4& q, const V3& v) {
    const V3 u{q.x, q.y, q.z};
    const V3 c = cross(u, v);
    const D2 two = both(2.0);
    const V3 t{two * c.x, two * c.y, two * c.z};
    const V3 e = cross(u, t);
    return {v.x + q.w * t.x + e.x, v.y + q.w * t.y + e.y, v.z + q.w * t.z + e.z};
}
// Kept apart from turn so that compose_poses_each_turned can store the turned vector before the
// translation goes in.
inline V3 add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 apply(const Q4& q, const V3& translation, const V3& v) { return add(turn(q, v), translation); }
// The order matters: a is the outer rotation, applied after b.
inline Q4 compose(const Q4& a, const Q4& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

}  // namespace pairs

// compose_poses(outer, inner(k)) into out[k] for each k below count; inner(k) may be out[k].
template <class Inner>
void compose_poses_each(const Pose& outer, Inner&& inner, Pose* out, std::size_t count) {
    // The outer pose is read into registers once for the pairs, but an odd last element reads it
    // again, so outer must not be one of the poses written to out.
    const pairs::Q4 rotation = pairs::both(outer.rotation);
    const pairs::V3 translation = pairs::both(outer.translation);
    std::size_t k = 0;
    // Testing k + 1 < count, not k < count - 1, keeps a count of 0 from wrapping. With count 5 the
    // pairs are 0-1 and 2-3, and element 4 is left for the line after the loop.
    for (; k + 1 < count; k += 2) {
        const Pose& a = inner(k);
        // The second pose is fetched while the first is still in use and before out[k] is written,
        // so inner must neither reuse one scratch pose for both nor expect to see the new out[k].
        const Pose& b = inner(k + 1);
        const pairs::V3 at = pairs::apply(rotation, translation, pairs::load(a.translation, b.translation));
        const pairs::Q4 turn = pairs::compose(rotation, pairs::load(a.rotation, b.rotation));
        // Both inner poses are fully loaded by now, which is what lets them be out[k] and out[k +
        // 1] themselves.
        pairs::store(at, out[k].translation, out[k + 1].translation);
        pairs::store(turn, out[k].rotation, out[k + 1].rotation);
    }
    if (k < count) out[k] = compose_poses(outer, inner(k));
}

// compose_poses_each, with each result also kept as its rotation and its inner translation turned
// by outer's rotation, before outer's translation is added, in turned[k]: an outer of the same
// rotation bits gives out[k] again as turned[k].turned plus its translation.
template <class Inner>
void compose_poses_each_turned(const Pose& outer, Inner&& inner, Pose* out, TurnedPose* turned, std::size_t count) {
    const pairs::Q4 rotation = pairs::both(outer.rotation);
    const pairs::V3 translation = pairs::both(outer.translation);
    std::size_t k = 0;
    for (; k + 1 < count; k += 2) {
        const Pose& a = inner(k);
        const Pose& b = inner(k + 1);
        const pairs::V3 by = pairs::turn(rotation, pairs::load(a.translation, b.translation));
        const pairs::Q4 rotated = pairs::compose(rotation, pairs::load(a.rotation, b.rotation));
        // The vector is stored before the outer translation is added, so a later outer that
        // differs only in translation needs just one addition per pose.
        pairs::store(by, turned[k].turned, turned[k + 1].turned);
        pairs::store(rotated, turned[k].rotation, turned[k + 1].rotation);
        pairs::store(pairs::add(by, translation), out[k].translation, out[k + 1].translation);
        pairs::store(rotated, out[k].rotation, out[k + 1].rotation);
    }
    if (k < count) {
        const Pose in = inner(k);
        turned[k] = {detail::rotate(outer.rotation, in.translation), compose_rotations(outer.rotation, in.rotation)};
        // Built from turned[k], which must be set first, so that the last element is the same sum
        // as in the pairs.
        out[k] = {turned[k].turned + outer.translation, turned[k].rotation};
    }
}

// compose_poses_two of walks along two chains at once: `pose_a` carried through the poses of
// `chain_a`'s nodes in turn, and `pose_b` through `chain_b`'s.
inline void carry_through_two(const Pose* own, const std::uint32_t* chain_a, std::size_t length_a, Pose& pose_a,
                              const std::uint32_t* chain_b, std::size_t length_b, Pose& pose_b) {
    // Steps within a chain depend on each other, so the pairing runs across the two chains. With
    // lengths 3 and 5, three steps are paired and pose_b takes its last two alone.
    const std::size_t both = length_a < length_b ? length_a : length_b;
    std::size_t k = 0;
    for (; k < both; ++k) {
        // The first node of a chain is applied first and is thus the innermost; each later one is
        // the outer pose of the result so far. Chain values index own without a check.
        const Pose& outer_a = own[chain_a[k]];
        const Pose& outer_b = own[chain_b[k]];
        const pairs::Q4 rotation = pairs::load(outer_a.rotation, outer_b.rotation);
        const pairs::V3 at = pairs::apply(rotation, pairs::load(outer_a.translation, outer_b.translation),
                                          pairs::load(pose_a.translation, pose_b.translation));
        const pairs::Q4 turn = pairs::compose(rotation, pairs::load(pose_a.rotation, pose_b.rotation));
        // Both poses are overwritten at each step and read again in the next, so they must be two
        // separate objects and not elements of own that the chains still use.
        pairs::store(at, pose_a.translation, pose_b.translation);
        pairs::store(turn, pose_a.rotation, pose_b.rotation);
    }
    // At most one of these two loops has work left, the one for the longer chain.
    for (std::size_t j = k; j < length_a; ++j) pose_a = compose_poses(own[chain_a[j]], pose_a);
    for (std::size_t j = k; j < length_b; ++j) pose_b = compose_poses(own[chain_b[j]], pose_b);
}

// compose_poses(outer_a, inner_a) and compose_poses(outer_b, inner_b).
inline void compose_poses_two(const Pose& outer_a, const Pose& inner_a, const Pose& outer_b, const Pose& inner_b,
                              Pose& out_a, Pose& out_b) {
    const pairs::Q4 rotation = pairs::load(outer_a.rotation, outer_b.rotation);
    const pairs::V3 at = pairs::apply(rotation, pairs::load(outer_a.translation, outer_b.translation),
                                      pairs::load(inner_a.translation, inner_b.translation));
    const pairs::Q4 turn = pairs::compose(rotation, pairs::load(inner_a.rotation, inner_b.rotation));
    // All four inputs are loaded before the first store, so an output may be one of the inputs;
    // the two outputs must be distinct.
    pairs::store(at, out_a.translation, out_b.translation);
    pairs::store(turn, out_a.rotation, out_b.rotation);
}

// apply_pose(pose_a, a) and apply_pose(pose_b, b).
inline void apply_poses_two(const Pose& pose_a, const glm::dvec3& a, const Pose& pose_b, const glm::dvec3& b,
                            glm::dvec3& out_a, glm::dvec3& out_b) {
    const pairs::V3 at = pairs::apply(pairs::load(pose_a.rotation, pose_b.rotation),
                                      pairs::load(pose_a.translation, pose_b.translation), pairs::load(a, b));
    pairs::store(at, out_a, out_b);
}
#else
inline void compose_poses_two(const Pose& outer_a, const Pose& inner_a, const Pose& outer_b, const Pose& inner_b,
                              Pose& out_a, Pose& out_b) {
    // The first result waits in a local until the second is computed, so that writing an output
    // cannot disturb an input still to be read.
    const Pose a = compose_poses(outer_a, inner_a);
    out_b = compose_poses(outer_b, inner_b);
    out_a = a;
}
template <class Inner>
void compose_poses_each(const Pose& outer, Inner&& inner, Pose* out, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) out[k] = compose_poses(outer, inner(k));
}
template <class Inner>
void compose_poses_each_turned(const Pose& outer, Inner&& inner, Pose* out, TurnedPose* turned, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        // Copied because out[k], which may be the pose that inner returns, is written below.
        const Pose in = inner(k);
        turned[k] = {detail::rotate(outer.rotation, in.translation), compose_rotations(outer.rotation, in.rotation)};
        out[k] = {turned[k].turned + outer.translation, turned[k].rotation};
    }
}
inline void carry_through_two(const Pose* own, const std::uint32_t* chain_a, std::size_t length_a, Pose& pose_a,
                              const std::uint32_t* chain_b, std::size_t length_b, Pose& pose_b) {
    for (std::size_t j = 0; j < length_a; ++j) pose_a = compose_poses(own[chain_a[j]], pose_a);
    for (std::size_t j = 0; j < length_b; ++j) pose_b = compose_poses(own[chain_b[j]], pose_b);
}
inline void apply_poses_two(const Pose& pose_a, const glm::dvec3& a, const Pose& pose_b, const glm::dvec3& b,
                            glm::dvec3& out_a, glm::dvec3& out_b) {
    // Here out_a is written before pose_b and b are read, so callers must keep out_a apart from
    // them.
    out_a = apply_pose(pose_a, a);
    out_b = apply_pose(pose_b, b);
}
#endif

}  // namespace halvore::formats
