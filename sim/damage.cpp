#include "sim/damage.hpp"

namespace halvore::sim {

Life new_life(const std::vector<float>& hit_points, std::vector<std::optional<std::uint64_t>> parents,
              const std::vector<std::uint8_t>& vital, float a, float b) {
    Life life;
    life.nodes.resize(parents.size());
    life.vital.resize(vital.size());
    for (std::size_t i = 0; i < vital.size(); ++i) life.vital[i] = vital[i] != 0;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        NodeLife& n = life.nodes[i];
        n.life = n.max = n.checked = (i < hit_points.size() ? hit_points[i] : 0.0f) * a * b;
        n.status = i < vital.size() ? vital[i] : 0u;
        n.stages = 1;
    }
    life.parents = std::move(parents);
    return life;
}

Life set_node_stages(Life life, const std::vector<std::uint8_t>& stages, const std::vector<std::uint8_t>& fixed) {
    for (std::size_t j = 0; j < life.nodes.size(); ++j) {
        NodeLife& n = life.nodes[j];
        n.stages = j < stages.size() && stages[j] != 0 ? stages[j] : std::uint8_t{1};
        if (j < fixed.size() && fixed[j] == 1) n.status |= kNodeFixed;
    }
    return life;
}

}  // namespace halvore::sim
