#pragma once
// The models of the synthetic install, made in code: meshes of boxes and cylinders hung on named
// nodes, the controllers, control points and node records of their parts, and the unit
// definitions that put a hero, three walking robots of different sizes, a command robot, a gun
// emplacement and six building kinds (one with a capture pod, one with a battery) together from
// them. Every node a controller, control point or definition
// names is a node of the mesh it belongs to.
#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/control_writer.hpp"
#include "tests/support/cpt_writer.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"

namespace halvore::test {

struct ModelShape {
    enum class Kind { None, Box, Cylinder };
    Kind kind = Kind::None;
    std::array<float, 3> centre{};  // in the node's own space
    std::array<float, 3> half{};    // a box's half sizes; a cylinder's radius in [0], half height in [2]
};

// A node that turns about one axis of its own (0 x, 2 z) over the animation frames 0 to 8, from
// one angle to the other (radians): a turret's yaw or pitch, which its controller's channel drives.
struct ModelTurn {
    int axis = 2;
    float from = 0;
    float to = 0;
};

struct ModelNode {
    std::string name;
    int parent = -1;
    std::array<float, 3> offset{};  // from the parent node (rotations stay the identity at rest)
    ModelShape shape{};
    std::optional<ModelTurn> turn{};
    // The mesh label at the node's place in the label list: a designer's mount marks a turret's
    // place ("e_tur_...") or a gun's ("central_...") by the node the part hangs on.
    std::string label{};
};

struct ModelSpec {
    std::vector<ModelNode> nodes;
    std::string material = "METAL";
    // With a stride, node 0 moves that far forward (+y) over the animation frames 0 to 8: the
    // travel of a walking step.
    float stride = 0;
    // Every batch baked by the part's first lightmap, over the same coordinates as its texture.
    bool lightmapped = false;
};

inline constexpr float kWalkFrames = 8;
// The effect number of the laser's flash ("fx_flash" on its muzzle node, made at every shot).
inline constexpr std::int32_t kGunFlashEffect = 5;

ModelShape box(std::array<float, 3> centre, std::array<float, 3> half);
ModelShape cylinder(std::array<float, 3> centre, float radius, float half_height);

MeshFixture build_model(const ModelSpec& spec);
// A node's place in model space at rest: the offsets summed up its chain.
std::array<float, 3> model_node_position(const ModelSpec& spec, std::size_t node);
int model_node_index(const ModelSpec& spec, std::string_view name);

// The controllers of the catalogue's parts, for variants of a part.
// A walker's stand, walk and turn, each planting every foot; the walk's step plays the animation
// frames 0 to 8 of the chassis mesh.
ControllerFixture walker_controller_fixture(std::size_t feet, float top_speed);
// A turret: the drive's yaw and pitch channels and the camera channel between two control points.
ControllerFixture turret_controller_fixture(int yaw, int pitch, int camera, std::int32_t origin, std::int32_t point);
ControllerFixture gun_controller_fixture(int muzzle, std::string round, float magazine, float interval_ms);
ControllerFixture still_controller_fixture();

// One part of the game: the object of objects.rlb and the members of its library.
struct PartFixture {
    std::string name;     // object name, also the stem of its members
    std::string library;  // the archive that holds its members
    ModelSpec model;
    std::vector<std::uint8_t> controller;   // empty: no .ctl
    std::vector<ControlPointFixture> points;  // empty: no .cpt
    bool node_records = false;             // a .ndp with one record per node
    std::string node_explosion = "boom_small.exp";  // every record's explosion, in weapon.rlb
    float first_node_value = 400.0f;                // the first record's value; the others' 150
    std::vector<std::pair<std::string, std::string>> extra_refs;  // further (library, member) refs
    std::vector<VtarMember> extra_members;  // placed after the mesh inside the mesh archive (hallways)
    std::vector<std::string> lightmaps;     // a name.wea beside the mesh naming them
    std::string object_type = "OBJ0";       // "EXTO": its components and node figures count in a design's weight
};

// A unit definition and where the missions place it from.
struct DesignFixture {
    std::string path;  // game path of the .dat file
    std::vector<UnitComponentFixture> components;
    std::uint32_t kind = 1;  // the mission object kind it is placed as
    std::string chassis;     // the chassis part's name
    std::vector<std::string> feet;  // the chassis nodes that carry its foot points
};

struct SyntheticCatalogue {
    std::vector<PartFixture> parts;
    std::vector<DesignFixture> designs;
    std::vector<PartFixture> scenery;  // single models placed as kinds 2 and 3
    std::vector<PartFixture> rounds;   // the round objects guns fire
};

const SyntheticCatalogue& synthetic_catalogue();
const PartFixture* find_part(const SyntheticCatalogue& catalogue, std::string_view name);
const DesignFixture* find_design(const SyntheticCatalogue& catalogue, std::string_view path);

// The members a part puts into its library: name.msh (with its extra members when it has any,
// the mesh archive then holding them after the mesh streams), name.wea, name.ctl, name.cpt, name.ndp.
std::vector<VtarMember> part_members(const PartFixture& part);
std::vector<std::pair<std::string, std::string>> part_refs(const PartFixture& part);

}  // namespace halvore::test
