// A building's part tree posed from its placement: the root where the building stands, hung
// parts on their host's node, broken chains and an emplacement's own parts left as they were.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "formats/mesh.hpp"
#include "world/bases/part_poses.hpp"
#include "world/units/robot.hpp"

namespace halvore::world {
namespace {

// A mesh of `n` nodes in a chain, every one at rest where its parent is.
std::shared_ptr<const formats::Mesh> chain_mesh(std::size_t n) {
    auto mesh = std::make_shared<formats::Mesh>();
    for (std::size_t i = 0; i < n; ++i) {
        formats::MeshNode node;
        node.parent = i == 0 ? formats::kNoIndex : static_cast<std::uint16_t>(i - 1);
        mesh->nodes.push_back(node);
    }
    return mesh;
}

const formats::Pose kSentinel{glm::dvec3(-7.0, -7.0, -7.0), {}};

sim::Part part(std::size_t nodes, std::size_t poses, std::optional<sim::NodeRef> host) {
    sim::Part p;
    p.mesh = chain_mesh(nodes);
    p.nodes.assign(poses, kSentinel);
    p.host = host;
    return p;
}

class PartPoses : public testing::Test {
protected:
    void SetUp() override {
        building_.part = 0;
        building_.place = formats::Pose{glm::dvec3(100.0, 50.0, 0.0), {}};
        building_.mount = formats::Pose{glm::dvec3(1.0, 2.0, 3.0), {}};
        building_.scale = 2.0f;
        parts_ = {part(2, 2, std::nullopt),           // the root
                  part(2, 2, sim::NodeRef{0, 1}),     // on the root's second node
                  part(1, 1, sim::NodeRef{5, 0}),     // a host after itself: a broken chain
                  part(1, 1, sim::NodeRef{2, 0}),     // on the broken one
                  part(3, 2, sim::NodeRef{1, 0})};    // more nodes than poses
    }
    Building building_;
    std::vector<sim::Part> parts_;
};

TEST_F(PartPoses, TheTreeFollowsThePlacementAndBrokenChainsKeepTheirPoses) {
    place_building_meshes(building_, parts_);
    const glm::dvec3 root(102.0, 54.0, 6.0);  // the mount's offset scaled by the building's 2
    EXPECT_EQ(parts_[0].nodes[0].translation, root);
    EXPECT_EQ(parts_[0].nodes[1].translation, root);
    EXPECT_EQ(parts_[1].nodes[0].translation, root);
    EXPECT_EQ(parts_[2].nodes[0], kSentinel);
    EXPECT_EQ(parts_[3].nodes[0], kSentinel);
    ASSERT_EQ(parts_[4].nodes.size(), 2u);
    EXPECT_EQ(parts_[4].nodes[1].translation, root);

    // The building moved: the parts hung on it move with the root's node.
    building_.place.translation = glm::dvec3(0.0);
    update_building_meshes(building_, parts_, nullptr);
    EXPECT_EQ(parts_[1].nodes[1].translation, glm::dvec3(2.0, 4.0, 6.0));
    EXPECT_EQ(parts_[4].nodes[0].translation, glm::dvec3(2.0, 4.0, 6.0));
}

TEST_F(PartPoses, AnEmplacementKeepsItsTurretAndWhatHangsOnIt) {
    Robot emplacement;
    emplacement.parts.resize(5);
    emplacement.parts[1].host = 0;
    emplacement.parts[4].host = 1;
    emplacement.turret_part = 1;
    update_building_meshes(building_, parts_, &emplacement);
    EXPECT_NE(parts_[0].nodes[0], kSentinel);
    EXPECT_EQ(parts_[1].nodes[0], kSentinel);
    EXPECT_EQ(parts_[4].nodes[0], kSentinel);
}

TEST_F(PartPoses, ARootOutsideThePartsPosesNothing) {
    building_.part = 9;
    place_building_meshes(building_, parts_);
    for (const sim::Part& p : parts_)
        for (const formats::Pose& pose : p.nodes) EXPECT_EQ(pose, kSentinel);
}

}  // namespace
}  // namespace halvore::world
