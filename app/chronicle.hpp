#pragma once
// The chronicle of a traced text run: one line per object at the start, then after every tick a
// line for each thing that changed (an object made, lost, taken over, its task changed or its
// life fallen; the objectives; the hero hurt or lost; the mission decided; the player's mode).
// It only reads the world. The functions give the lines; the text run prints them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/play/play.hpp"

namespace halvore::app {

struct ChronicleUnit {
    std::optional<std::int64_t> clan;
    std::string task;
    bool present = false;
    std::uint8_t life = 4;  // in quarters
    bool operator==(const ChronicleUnit&) const = default;
};

struct ChronicleSnapshot {
    std::vector<ChronicleUnit> units;  // by object id
    std::vector<std::uint8_t> objectives;
    std::string mode;
    bool hero_fallen = false;
    std::uint8_t hero_life = 4;
    std::uint8_t outcome = 2;  // 0 lost, 1 won, 2 undecided or no progression
};

// Below -1 a building's id: "B" and the id without its sign bit.
std::string logical_id_text(std::int32_t id);
// The logical id, and the name of the first object that has it.
std::string chronicle_target(const world::Play& play, std::int32_t id);
// "#ID NAME clan C id L at (X, Y)".
std::string chronicle_object(const world::Play& play, std::uint64_t id);
ChronicleUnit chronicle_task(const world::Play& play, std::uint64_t id);
std::string chronicle_mode(const world::Play& play);
// A combat target's life in quarters, 0 to 4; 4 when nothing of it has a life.
std::uint8_t life_quarters(const sim::Target& target);

// The snapshot of the world as the run starts, and its start lines in `out`.
ChronicleSnapshot chronicle_snapshot(const world::Play& play, std::string& out);
// The change lines since the snapshot into `out`; the snapshot is brought up to date.
void chronicle_mission(ChronicleSnapshot& snapshot, const world::Play& play, std::string& out);

}  // namespace halvore::app
