/*
 * Runs a gun as a chain of timed events. step_gun wakes it at next_ms and either moves the barrels
 * in mid-cycle on by one stage or, when they are all idle, checks rounds, charge, range, cone and
 * lock-on and starts a shot. A barrel counts down through 4, 3, 2 and 1 (recoil, shot, return,
 * end), and the stage it runs sets next_ms for the following one. Rounds and charge are spent in
 * the end stage, not when the shot leaves. gun_status reads the same fields along with the report
 * passes_gate left, so step the gun before asking.
 */
#include "sim/guns.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/arith.hpp"

namespace halvore::sim {
namespace {

constexpr std::int32_t kNoBarrelFlag = 0x40;
constexpr std::uint32_t kSalvoBit = 1u << 25;

bool cycling(const Gun& gun) {
    return std::any_of(gun.barrels.begin(), gun.barrels.end(), [](const Barrel& b) { return b.step != 0; });
}

// Zero for a vector of zero or non-finite length.
glm::vec3 unit_or_zero(glm::vec3 v) {
    const float length = glm::length(v);
    if (!(length > 0) || !std::isfinite(length)) return glm::vec3(0.0f);
    return v / length;
}

bool may_start_shot(const Gun& gun) {
    if (gun.broken || gun.rounds == 0 || !gun.ready) return false;
    return !(gun.capacitor > 0) || gun.charge >= gun.shot_energy;
}

// Whether the gun fires in this round; updates the report and the lock-on.
bool passes_gate(Gun& gun, float elapsed_s) {
    const GunGate& gate = gun.gate;
    const bool held = gun.state != 0;
    if (!(gate.range > 0)) return held;
    // Without a target, a gun with a lock-on time holds fire, while one without may fire unaimed.
    if (!gun.sight.target) {
        if (gate.lock_s > 0) {
            gun.report = 2;
            return false;
        }
        return held;
    }
    const glm::vec3 to_target = *gun.sight.target - gun.sight.unit;
    if (glm::dot(to_target, to_target) > gate.range * gate.range) {
        gun.report = 7;
        gun.lock = gate.lock_s;
        return false;
    }
    const float cosine = glm::dot(unit_or_zero(to_target), unit_or_zero(gun.sight.barrel));
    // A target exactly on the cone's edge is refused, and so is a zero barrel direction, whose
    // cosine is 0.
    if (gate.cone_cos > 0 && gate.cone_cos >= cosine) {
        gun.report = 8;
        gun.lock = gate.lock_s;
        return false;
    }
    gun.report = 1;
    // The lock counts down with the trigger released too, and the wake that ends it still does not
    // fire: from 1 s with wakes 0.4 s apart it goes 0.6, 0.2, -0.2, and the fourth wake may fire.
    if (gate.lock_s > 0 && gun.lock > 0) {
        gun.lock -= elapsed_s;
        return false;
    }
    return held;
}

void fire(Gun& gun, double e, std::vector<Shot>& shots) {
    gun.lock = gun.gate.lock_s;
    const auto strike = [&](std::uint64_t i) {
        gun.barrels[i].step = 4;
        gun.stroked.push_back(i);
        step_barrel(gun, i, e, shots);
    };
    if (gun.salvo)
        for (std::uint64_t i = 0; i < gun.barrels.size(); ++i) strike(i);
    else
        strike(gun.current);
}

}  // namespace

Gun new_gun(std::uint64_t component_index, const formats::Component& component,
            const std::vector<formats::Channel>& channels) {
    Gun gun;
    for (const std::uint32_t entry : component.entries) {
        const auto index = static_cast<std::int32_t>(entry);
        if (index < 0 || static_cast<std::size_t>(index) >= channels.size()) continue;
        const formats::Channel& channel = channels[static_cast<std::size_t>(index)];
        if (channel.flags & kNoBarrelFlag) continue;
        Barrel barrel;
        barrel.channel = static_cast<std::uint64_t>(index);
        barrel.rate = channel.rate;
        gun.barrels.push_back(barrel);
    }
    gun.component = component_index;
    gun.magazine = gun.rounds = platform::saturate_cast<std::int32_t>(component.values[0]);
    gun.capacitor = gun.charge = component.values[1];
    gun.shot_energy = component.values[2];
    gun.interval_ms = component.values[3];
    gun.power = component.power;
    gun.salvo = (component.flags & kSalvoBit) != 0;
    return gun;
}

float ramp_value_at(const Barrel& b, double t) {
    if (t < b.end_ms && b.end_ms > b.start_ms) {
        const double f = std::clamp((t - b.start_ms) / (b.end_ms - b.start_ms), 0.0, 1.0);
        return b.from + (b.to - b.from) * static_cast<float>(f);
    }
    return b.to;
}

void step_barrel(Gun& gun, std::uint64_t i, double t, std::vector<Shot>& shots) {
    if (i >= gun.barrels.size()) return;
    Barrel& b = gun.barrels[i];
    const std::uint8_t old = b.step;
    // An idle barrel stays idle rather than wrapping round to a long run of end stages.
    if (b.step > 0) --b.step;
    const auto ramp_to = [&](float to) {
        // Sampled before the fields below change, because ramp_value_at reads the old ramp from
        // them.
        b.from = ramp_value_at(b, t);
        b.to = to;
        b.start_ms = t;
        // A rate of 2 takes 0 to 0.5 in 250 ms; a rate of 0 or less ends the ramp at once.
        b.end_ms = b.rate > 0 ? t + static_cast<double>(std::fabs(b.to - b.from) / b.rate * 1000.0f) : t;
        gun.next_ms = b.end_ms;
    };
    switch (old) {
    case 4: ramp_to(0.5f); break;
    case 3:
        shots.push_back({i, t});
        gun.next_ms = t;
        break;
    case 2: ramp_to(1.0f); break;
    default:
        b.from = b.to = 0;
        b.end_ms = t;
        // Runs for each barrel, so a salvo of three spends three rounds and three shot energies,
        // as far as they last.
        if (gun.magazine != -1 && gun.rounds > 0) --gun.rounds;
        if (gun.capacitor > 0 && gun.charge >= gun.shot_energy) gun.charge -= gun.shot_energy;
        gun.next_ms = t + static_cast<double>(gun.interval_ms);
        if (!gun.salvo) gun.current = (gun.current + 1) % gun.barrels.size();
        if (gun.state == kSingleShot) gun.state = 0;
        break;
    }
}

std::vector<Shot> step_gun(Gun& gun, double now) {
    std::vector<Shot> shots;
    for (int round = 0; round < kGunRoundsPerStep && (now > gun.next_ms || !gun.started); ++round) {
        double e;
        // A wake that leaves next_ms at its own time, as the shot stage does, has scheduled
        // nothing later, so the next one runs at now. An idle gun thus wakes at now and then
        // leaves the loop.
        if (gun.started && gun.next_ms != gun.start_ms) {
            e = gun.next_ms;
        } else {
            gun.next_ms = now;
            e = now;
            if (!gun.started) gun.last_wake_ms = now;
        }
        gun.start_ms = e;
        const auto elapsed_s = static_cast<float>((e - gun.last_wake_ms) * 0.001);
        gun.last_wake_ms = e;
        if (!gun.barrels.empty()) {
            if (cycling(gun)) {
                for (std::uint64_t i = 0; i < gun.barrels.size(); ++i)
                    if (gun.barrels[i].step != 0) step_barrel(gun, i, e, shots);
            } else if (may_start_shot(gun) && passes_gate(gun, elapsed_s)) {
                fire(gun, e, shots);
            }
        }
        gun.started = true;
    }
    if (gun_status(gun, now) == 1) {
        // With lock_s 2 and 0.5 s left the share is 0.75; under other statuses the former share
        // stays.
        const float share = gun.gate.lock_s > 0 ? 1 - gun.lock / gun.gate.lock_s : 1.0f;
        gun.lock_share = std::isnan(share) ? 0.0f : std::clamp(share, 0.0f, 1.0f);
    }
    return shots;
}

// The first cause that applies wins: an empty gun gives 5 even in mid-cycle, while a broken one
// goes on to the later tests until its cycle ends.
std::uint32_t gun_status(const Gun& gun, double now) {
    const bool busy = cycling(gun);
    if (gun.rounds == 0) return 5;
    if (gun.broken && !busy) return 5;
    if (gun.capacitor > 0 && gun.shot_energy > gun.charge) return 6;
    if (!gun.ready) return 7;
    if (busy) return 3;
    if (gun.started && gun.next_ms > now) return 4;
    const bool off_target = gun.gate.range > 0 && (gun.report == 7 || gun.report == 8);
    if (gun.gate.lock_s > 0) {
        if (!gun.sight.target) return 2;
        if (off_target) return gun.report;
        return gun.lock > 0 ? 1 : 0;
    }
    return off_target && gun.sight.target ? gun.report : 0;
}

}  // namespace halvore::sim
