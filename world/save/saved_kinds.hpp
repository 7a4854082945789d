#pragma once
// Values the saves name whose running form keeps them otherwise, or has not come yet: the door
// phase (a byte constant of buildings), the arm of an effect instance (a flag), the commander's
// order kind (folded into its pending order), and the lightning timer's phase, the effect commands
// of round kinds, the contour of a static building, the faces of a standing solid and the sender
// of a logged message. Each is the least form its saved records need; the records that hold them
// convert to these when they are written and read.
#include <cstdint>
#include <variant>

namespace halvore::world::save {

enum class DoorPhase : std::uint8_t { Shut, Opening, Open, Closing };
enum class EffectOwnerKind : std::uint8_t { Robot, Building };
enum class Contour : std::uint8_t { Nothing, Ring, Octagon };
enum class PlacementKind : std::uint8_t { Held, Placed, Machine };
enum class Sender : std::uint8_t { System, Training, Information };

namespace commander_order {
struct Route {
    bool operator==(const Route&) const = default;
};
struct Guard {
    bool operator==(const Guard&) const = default;
};
struct Build {
    std::uint32_t type_word = 0;
    bool operator==(const Build&) const = default;
};
}  // namespace commander_order
using CommanderOrderKind = std::variant<commander_order::Route, commander_order::Guard, commander_order::Build>;

namespace weather_phase {
struct Rest {
    double since_ms = 0;  // when the last strike fell
    bool operator==(const Rest&) const = default;
};
struct Ready {
    bool operator==(const Ready&) const = default;
};
struct Due {
    double at_ms = 0;  // when the next strike falls
    bool operator==(const Due&) const = default;
};
}  // namespace weather_phase
using WeatherPhase = std::variant<weather_phase::Rest, weather_phase::Ready, weather_phase::Due>;

// What a round kind does to the round's effects of one number when the round's flight ends.
namespace effect_command {
struct Start {
    std::int32_t number = 0;
    std::uint32_t level = 0;
    bool operator==(const Start&) const = default;
};
struct Switch {
    std::int32_t number = 0;
    bool on = false;
    bool operator==(const Switch&) const = default;
};
struct Delete {
    std::int32_t number = 0;
    bool operator==(const Delete&) const = default;
};
}  // namespace effect_command
using EffectCommand = std::variant<effect_command::Start, effect_command::Switch, effect_command::Delete>;

}  // namespace halvore::world::save
