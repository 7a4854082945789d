#include "world/play/gun_lock.hpp"

namespace halvore::world {

Robot& driven_body(Play& play) {
    if (play.driving)
        if (Robot* robot = find_robot(play, play.driving->target)) return *robot;
    return play.hero.robot;
}

void lock_guns_on_target(Play& play) {
    Robot& body = driven_body(play);
    body.fire_part.reset();
    for (sim::Gun& gun : body.guns) {
        gun.target = gun.gate.lock_s >= 0 ? play.targets.current : std::nullopt;
        gun.lock = gun.gate.lock_s;
        gun.report = 2;
    }
    (void)queue_named_cue(play, "TARGET_SELECTED", 2);
}

bool queue_named_cue(Play& play, std::string_view name, std::uint8_t kind) {
    if (!play.progression) return false;
    auto found = play_sound_path(*play.progression, name);
    if (!found) return false;
    play.voice_cues.push_back({kind, 0, {}, std::move(found->first), std::move(found->second)});
    return true;
}

}  // namespace halvore::world
