#pragma once
// Phase 21 of the world step, its first half: buildings whose main part is broken become shells
// (their clan cleared, the progression told once), knocked-off pieces fly on ballistic paths until
// they land or grow old, and objects whose death delay ran out are deleted from the world.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace halvore::world {

struct Play;
struct Flight;

// A flight's motion stops at 3 s; at 4 s, or once landed, the next prune drops it.
inline constexpr double kFlightMotionMs = 3000.0;
inline constexpr double kFlightLifeMs = 4000.0;

// One flight at now: lands it on the ground it meets and poses the nodes it carries.
void advance_flight(Play& play, Flight& flight, double now_ms);

void shells_flights_and_deaths(Play& play);

}  // namespace halvore::world
