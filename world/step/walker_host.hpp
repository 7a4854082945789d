#pragma once
// The world's answers to a robot's footstep planner: how high a foot stands, whether a hallway
// link of a building may be passed and opening its doors, whether another robot of the clan has
// claimed a hallway point, and where a hallway point lies.
#include <cstdint>
#include <optional>
#include <utility>

#include <glm/vec3.hpp>

#include "sim/wizard.hpp"

namespace halvore::world {

struct Play;

// Made for one robot and one planning call.
class PlayWalkerHost final : public sim::WalkerHost {
public:
    PlayWalkerHost(Play& play, std::uint64_t robot, bool flyer, bool air_type)
        : play_(play), robot_(robot), flyer_(flyer), air_type_(air_type) {}
    // The robot's own flags, from its record and its unit's type word.
    static PlayWalkerHost for_robot(Play& play, std::uint64_t robot);

    float foot_height(glm::vec3 point) const;
    // 0: may not pass; 1: may pass; 2: no link. The value is the second end's.
    std::pair<std::uint8_t, std::uint32_t> link_passable(std::uint64_t building, std::uint32_t a, std::uint32_t b);
    void open_link_doors(std::uint64_t building, std::uint32_t a, std::uint32_t b);
    bool point_claimed(std::uint64_t hallway, std::uint64_t vertex) const;
    std::optional<glm::vec3> hallway_vertex(std::uint64_t building, std::uint64_t vertex);

    float ground_height_under(glm::vec3 point, float) override { return foot_height(point); }
    std::uint8_t passage_state(std::uint64_t building, std::uint64_t from, std::uint64_t to) override;
    void work_passage(std::uint64_t building, std::uint64_t from, std::uint64_t to) override;
    bool hallway_point_taken(std::uint64_t building, std::uint64_t point) override {
        return point_claimed(building, point);
    }
    std::optional<glm::vec3> hallway_point_position(std::uint64_t building, std::uint64_t point) override {
        return hallway_vertex(building, point);
    }

private:
    Play& play_;
    std::uint64_t robot_;
    bool flyer_;
    bool air_type_;
};

// The type-word bit of units that fly above what is under them.
inline constexpr std::uint32_t kTypeAir = 0x20000000u;

}  // namespace halvore::world
