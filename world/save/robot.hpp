#pragma once
// Saved forms of a machine of the world whole (a robot, an emplacement, the hero's body), of the
// hero and the robot he drives, and of the jitter generator that other records share.
//
// Layout (maps keyed by field names in this order):
//   RobotPart record: text; mesh: a mesh reference; host, node: i32
//   GroundDamage rate: f32      Zoom on; field [f32, f32]?      Jitter a, b: u16
//   Robot object: u64; parts [RobotPart]; chassis_part, turret_part: u64; size_class: u8;
//     order: Order?; walker; rig: TurretRig; chassis, turret: mesh references; socket: u64;
//     camera [ControlPoint, ControlPoint]?; turret_controller: Controller; points [ControlPoint];
//     guns [Gun]; rounds [u64?]; gun_parts [GunPart?]; gun_nodes [[u64, u64]?]; flyer; wizard;
//     trail; walk_done; walk_refused; walk: Walk?; walking_out; walk_parked: Walk?;
//     auto_driver: u8; sensors_taken; behaviour; next_shot_ms [f64]; fire_target: u64?;
//     fire_part [u64, u64]?; radar; radar_node [u64, u64]?; power: Power?; powered_share: f32;
//     collision, bound [[f32; 3], f32]; cylinder: f32; pair [[f32; 3], f32]; target_point [f32; 3]?; steady;
//     velocity [f32; 3]; time_ms: f64; ground_damage; chassis_devices, turret_devices [Item];
//     heft; zoom; wait_seed: u32
//   Hero robot: Robot; pilot: MachineControls; fire_held; lives [Life?]; blasts [[Explosion?]]
//   Driving target: u64; pilot: MachineControls; fire_held; telepresence
#include <utility>

#include "world/bases/buildings.hpp"
#include "world/play/play.hpp"
#include "world/save/context.hpp"
#include "world/save/gun.hpp"
#include "world/save/machine.hpp"
#include "world/save/motion.hpp"
#include "world/save/rig.hpp"
#include "world/save/walker.hpp"
#include "world/save/world_records.hpp"
#include "world/units/hero.hpp"
#include "world/units/robot.hpp"

namespace halvore::world::save {

template <>
struct SavedAs<std::pair<glm::vec3, float>, sim::Sphere> {
    static std::pair<glm::vec3, float> to(const sim::Sphere& v) { return {v.centre, v.radius}; }
    static DecodeStatus from(const std::pair<glm::vec3, float>& v, sim::Sphere& out) {
        out = {v.first, v.second};
        return {};
    }
};

constexpr auto describe_record(Of<RobotPart>) {
    using P = RobotPart;
    return record("RobotPart", field("record", &P::record), field_with<SharedMeshRef>("mesh", &P::mesh),
                  field("host", &P::host), field("node", &P::node));
}

constexpr auto describe_record(Of<GroundDamage>) { return record("GroundDamage", field("rate", &GroundDamage::rate)); }
constexpr auto describe_record(Of<Zoom>) { return record("Zoom", field("on", &Zoom::on), field("field", &Zoom::field)); }
constexpr auto describe_record(Of<Stride>) { return record("Jitter", field("a", &Stride::a), field("b", &Stride::b)); }

// The part of the robot's fields up to its behaviour, and the rest: one table is too long for a
// readable function.
constexpr auto robot_fields_to_walk() {
    using R = Robot;
    return std::tuple{field("object", &R::object), field("parts", &R::parts), field("chassis_part", &R::chassis_part),
                      field("turret_part", &R::turret_part), field("size_class", &R::size_class),
                      field("order", &R::order), field("walker", &R::walker), field("rig", &R::rig),
                      field_with<SharedMeshRef>("chassis", &R::chassis), field_with<SharedMeshRef>("turret", &R::turret),
                      field("socket", &R::socket), field("camera", &R::camera),
                      field("turret_controller", &R::turret_controller), field("points", &R::points),
                      field("guns", &R::guns), field("rounds", &R::rounds), field("gun_parts", &R::gun_parts),
                      field("gun_nodes", &R::gun_nodes), field("flyer", &R::flyer), field("wizard", &R::wizard),
                      field("trail", &R::trail), field("walk_done", &R::walk_done),
                      field("walk_refused", &R::walk_refused), field("walk", &R::walk),
                      field("walking_out", &R::walking_out), field("walk_parked", &R::walk_parked),
                      field("auto_driver", &R::auto_driver), field("sensors_taken", &R::sensors_taken)};
}
constexpr auto robot_fields_from_behaviour() {
    using R = Robot;
    using Ball = As<std::pair<glm::vec3, float>>;
    return std::tuple{field("behaviour", &R::behaviour), field("next_shot_ms", &R::next_shot_ms),
                      field("fire_target", &R::fire_target), field("fire_part", &R::fire_part),
                      field("radar", &R::radar), field("radar_node", &R::radar_node), field("power", &R::power),
                      field("powered_share", &R::powered_share),
                      field_with<Ball>("collision", &R::collision), field_with<Ball>("bound", &R::bound),
                      field("cylinder", &R::cylinder), field_with<Ball>("pair", &R::pair),
                      field("target_point", &R::target_point), field("steady", &R::steady),
                      field("velocity", &R::velocity), field("time_ms", &R::time_ms),
                      field("ground_damage", &R::ground_damage), field("chassis_devices", &R::chassis_devices),
                      field("turret_devices", &R::turret_devices), field("heft", &R::heft), field("zoom", &R::zoom),
                      field("wait_seed", &R::wait_seed)};
}
constexpr auto describe_record(Of<Robot>) {
    return std::apply([](auto... f) { return record("Robot", f...); },
                      std::tuple_cat(robot_fields_to_walk(), robot_fields_from_behaviour()));
}
inline constexpr std::size_t robot_key_count = 50;
// The cache of the poses, made again as they are asked for.
constexpr auto runtime_members(Of<Robot>) { return std::tuple{&Robot::pose_memo}; }

// The robot's and the hero's codecs are built once, in robot.cpp: with the rest of the Play record
// beside them a Windows object file's string table overflows.
template <>
struct Codec<Robot> {
    static std::string description();
    static EncodeStatus write(Encoder& e, const Robot& v);
    static DecodeStatus read(Decoder& d, Robot& out);
    static void dump(Dumper& out, const Robot& v);
};

constexpr auto describe_record(Of<Hero>) {
    using H = Hero;
    return record("Hero", field("robot", &H::robot), field("pilot", &H::pilot),
                  field_with<As<bool>>("fire_held", &H::fire_held), field("lives", &H::lives),
                  field("blasts", &H::blasts));
}
template <>
struct Codec<Hero> {
    static std::string description();
    static EncodeStatus write(Encoder& e, const Hero& v);
    static DecodeStatus read(Decoder& d, Hero& out);
    static void dump(Dumper& out, const Hero& v);
};

constexpr auto describe_record(Of<Driving>) {
    using D = Driving;
    return record("Driving", field("target", &D::target), field("pilot", &D::pilot),
                  field("fire_held", &D::fire_held), field("telepresence", &D::telepresence));
}


EncodeStatus write_robot(Encoder& e, const Robot& robot);
DecodeResult<Robot> read_robot(Decoder& d);
EncodeStatus write_hero(Encoder& e, const Hero& hero);
DecodeResult<Hero> read_hero(Decoder& d);
EncodeStatus write_jitter(Encoder& e, const Stride& jitter);
DecodeResult<Stride> read_jitter(Decoder& d);

}  // namespace halvore::world::save
