#pragma once
// A variant of the synthetic install whose parts carry effects. The hero's turret names three
// turret effects (one of them silent, one on a mount point it lacks, one without a template) and
// one unnamed entry; the hero's chassis names one chassis effect and one on no node. The tower's
// pillar places a node effect and two effects on its control points (one on a point it lacks),
// restarts the first with a mode and names its critical and recovered references; the light
// turret (of the tower and the scouts) places one node effect; the laser gun names one too, which
// stays the gun's own.
#include <filesystem>

#include "tests/support/synthetic_models.hpp"

namespace halvore::test {

// Reference kinds and numbers of the variant, as the tests read them back.
inline constexpr std::int32_t kTurretSilentEffect = 1;  // fx_engine on mounts 2, 3, 0
inline constexpr std::int32_t kTurretOffPointEffect = 2;  // fx_smoke on mounts 2, 3, 9
inline constexpr std::int32_t kTurretMissingEffect = 3;  // fx_missing
inline constexpr std::int32_t kChassisEffect = 4;        // fx_smoke on node 2
inline constexpr std::int32_t kPillarNodeEffect = 5;     // fx_smoke on node 1, restarted with mode 7, timed by 3
inline constexpr std::int32_t kPillarPointsEffect = 6;   // fx_engine on points 0, 1, 2
inline constexpr std::int32_t kPillarOffPointEffect = 8; // fx_muzzle on points 0, 1, 7
inline constexpr std::int32_t kTurretPartEffect = 1;     // fx_muzzle on node 3 of the light turret

const SyntheticCatalogue& effects_catalogue();
std::filesystem::path make_effects_install(const std::filesystem::path& path);

}  // namespace halvore::test
