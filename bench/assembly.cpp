// Assembling the objects of a mission: 2,000 placed objects drawn from a synthetic library of 300
// unit definitions (robots of chassis, turret, two guns and fittings; buildings of a base and a
// hallway) and a few single models. For each object: its part rows, devices, shield, designation,
// aim and agent spheres, hull cylinder, gear and the life of every part. Reports the time per
// object with a fresh registry (every resource read once) and with a filled one, the peak
// resident memory, and how often each kind of resource was read: a count above the number of
// distinct resources is a fault.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "tests/support/control_writer.hpp"
#include "tests/support/mesh_writer.hpp"
#include "tests/support/ndp_writer.hpp"
#include "tests/support/objects_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unitdef_writer.hpp"
#include "tests/support/vtar_writer.hpp"
#include "world/units/assembly.hpp"

namespace halvore::world::bench {
namespace {

// These counts bound the part seeds and serve as the moduli that pick parts for a definition. They
// give parts.rlb 150 meshes, 170 controllers and 120 node tables, since turrets get no table and
// fittings only a controller; a registry that reads each resource once cannot report more.
constexpr int kChassis = 40, kTurrets = 30, kGuns = 50, kFittings = 20, kBases = 10, kModels = 20;
constexpr int kDefinitions = 300, kObjects = 2000;

// A part mesh of eight nodes in a chain, each with a sphere, over a strip of triangles.
test::MeshFixture part_mesh(int seed) {
    test::MeshFixture m = test::strip_mesh(120 + seed % 40);
    // Emptied so that index n means the same node in nodes, keys and parts; default_pose and the
    // part slots below rely on that.
    m.nodes.clear();
    m.keys.clear();
    m.parts.clear();
    for (std::uint16_t n = 0; n < 8; ++n) {
        // Node 0 has 0xFFFF in place of a parent and node n hangs from n - 1, so node 7, where the
        // robots' turrets are mounted, has seven ancestors.
        test::MeshNodeRecord node{.parent = n == 0 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(n - 1),
                                  .default_pose = n};
        node.part_slots[0] = node.part_slots[5] = n;
        m.nodes.push_back(node);
        m.keys.push_back({.translation = {0.1f * static_cast<float>(seed % 7), 0.5f, 0.25f * n}});
        // The parts share one triangle and differ only in their spheres, whose radius grows from
        // 0.5 at node 0 to 7.5 at node 7.
        m.parts.push_back({.first_triangle = 0, .triangle_count = 1, .centre = {0, 0, 0.1f * n}, .radius = 0.5f + n});
    }
    m.bounds = std::array<float, 4>{0, 0, 1, 4};
    return m;
}

// The seed varies the component types while seed % 8 keeps the node within the eight of part_mesh.
// Seed 6 gives type 7 at node 6 and a third component of type 9; seed 7 gives type 8 at node 7 and
// a third of type 21.
std::vector<std::uint8_t> part_controller_bytes(int seed) {
    std::vector<test::CtlComponentFixture> c{{.type_id = 1 + seed % 30, .node = seed % 8},
                                             {.type_id = 19, .node = 1, .values = {50}},
                                             {.type_id = seed % 3 == 0 ? 9 : 21, .node = 2, .values = {100, 5, 2, 1, 1, 1}}};
    return test::write_controller({.components = c});
}

struct Library {
    test::TempDir dir;
    std::vector<std::pair<std::uint32_t, std::string>> objects;  // kind, type name

    Library() {
        std::vector<test::VtarMember> members;
        std::vector<test::ObjectFixture> entries;
        // Queues the part's files as archive members and adds a library entry that refers to them
        // by archive and member name. The two names must match exactly what is queued here, and
        // nothing reaches the disk yet.
        auto add_part = [&](const std::string& name, int seed, bool ndp) {
            const std::string file = fmt::format("{}", name);
            members.push_back({file + ".msh", 0, test::write_mesh(part_mesh(seed))});
            members.push_back({file + ".ctl", 0, part_controller_bytes(seed)});
            std::vector<std::pair<std::string, std::string>> refs{{"parts.rlb", file + ".msh"}, {"parts.rlb", file + ".ctl"}};
            if (ndp) {
                // One record for each node of part_mesh; record 1 alone gets a different first
                // word.
                std::vector<test::NodeRecordFixture> records(8, {.node_value = 10.0f + static_cast<float>(seed)});
                records[1].first_word = 0x20;
                members.push_back({file + ".ndp", 0, test::write_ndp_table(records)});
                refs.emplace_back("parts.rlb", file + ".ndp");
            }
            entries.push_back({name, "EXTO", refs});
        };
        for (int i = 0; i < kChassis; ++i) add_part(fmt::format("CHM{}", i), i, true);
        for (int i = 0; i < kTurrets; ++i) add_part(fmt::format("TUR{}", i), i, false);
        for (int i = 0; i < kGuns; ++i) add_part(fmt::format("GUN{}", i), i, true);
        for (int i = 0; i < kBases; ++i) add_part(fmt::format("BLD{}", i), i, true);
        for (int i = 0; i < kModels; ++i) add_part(fmt::format("MOD{}", i), i, true);
        for (int i = 0; i < kFittings; ++i) {
            members.push_back({fmt::format("FIT{}.ctl", i), 0, part_controller_bytes(i + 7)});
            entries.push_back({fmt::format("FIT{}", i), "INTO", {{"parts.rlb", fmt::format("FIT{}.ctl", i)}}});
        }
        // Written only after the loops above, because each writer takes its complete list at once.
        dir.write("parts.rlb", test::write_vtar(members));
        dir.write("objects.rlb", test::write_objects_library(entries));

        for (int d = 0; d < kDefinitions; ++d) {
            std::vector<test::UnitComponentFixture> c;
            // Every tenth definition is a building, 30 in total. As d ends in 9 here, the base is
            // BLD9 and the hallway BLD0 in each of them.
            if (d % 10 == 9) {
                c = {{.object = fmt::format("BLD{}", d % kBases), .class_ = 0, .children = 1},
                     {.object = fmt::format("BLD{}", (d + 1) % kBases), .parent_node = 3, .class_ = 1}};
            } else {
                // The components stand depth first, and children counts the direct ones: the
                // chassis holds the turret and the last fitting, the turret two guns and a
                // fitting, the first gun a fitting. The counts 2 + 3 + 1 cover the six components
                // below the root, so inserting a row means changing its parent's count. Definition
                // 12 carries GUN12 and GUN34.
                c = {{.object = fmt::format("CHM{}", d % kChassis), .class_ = 0, .children = 2},
                     {.object = fmt::format("TUR{}", d % kTurrets), .parent_node = 7, .class_ = 1, .children = 3},
                     {.object = fmt::format("GUN{}", d % kGuns), .parent_node = 4, .class_ = 4, .children = 1},
                     {.object = fmt::format("FIT{}", d % kFittings), .parent_node = 0, .class_ = 5},
                     {.object = fmt::format("GUN{}", (d * 7) % kGuns), .parent_node = 5, .class_ = 4},
                     {.object = fmt::format("FIT{}", (d + 3) % kFittings), .parent_node = 1, .class_ = 2},
                     {.object = fmt::format("FIT{}", (d + 5) % kFittings), .parent_node = 2, .class_ = 3}};
            }
            dir.write(fmt::format("UNITS/U{}.def", d), test::write_unit_definition(c));
        }
        for (int o = 0; o < kObjects; ++o) {
            // Gives 80 single models. Since o is 24, 49, 74 and so on, o % 20 yields only MOD4,
            // MOD9, MOD14 and MOD19.
            if (o % 25 == 24) objects.emplace_back(3, fmt::format("MOD{}", o % kModels));
            else {
                // 37 shares no factor with 300, so the definitions are visited in scattered order
                // before repeating. The slots taken by models leave out those with d % 25 == 13,
                // so 288 distinct definitions are placed. d is odd exactly when o is, so a given
                // definition keeps one spelling.
                const int d = (o * 37) % kDefinitions;
                // Objects name their definitions in either letter case.
                objects.emplace_back(d % 10 == 9 ? 0 : 1, o % 2 ? fmt::format("UNITS/U{}.def", d) : fmt::format("units\\u{}.DEF", d));
            }
        }
    }
};

// Built on the first call and shared by both benchmarks, which call it before their timed loops so
// that writing the files is not measured.
const Library& library() {
    static const Library lib;
    return lib;
}

// On Linux ru_maxrss is in KiB. It is the high-water mark of the whole process, so it includes
// building the library and any benchmark run earlier.
long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The sum has no meaning of its own; it gives the timed loops a value that depends on each result,
// so the calls cannot be optimised away.
std::size_t assemble_all(Assembly& a, const Library& lib) {
    std::size_t work = 0;
    for (const auto& [kind, name] : lib.objects) {
        const std::vector<PartRow> rows = assemble_parts(a, kind, name);
        work += controller_components(a, kind, name).size();
        work += unit_shield(a, kind, name, 1.0f).has_value();
        work += designate_unit(a, nullptr, kind, name).battery;
        work += aim_sphere(a, rows).radius > 0;
        work += agent_sphere(a, rows).has_value();
        work += hull_cylinder(a, rows).has_value();
        work += read_unit_ndp(a, kind, name).size();
        for (const PartRow& row : rows)
            if (const MeshHandle mesh = assembly_mesh(a, row.mesh))
                work += build_part_life(a, row, mesh->mesh, 1.0f, 1.0f, kind == 0).life.has_value();
    }
    return work;
}

void report_reads(benchmark::State& state, const Assembly& a) {
    state.counters["libraries_read"] = static_cast<double>(a.reads.libraries);
    state.counters["meshes_read"] = static_cast<double>(a.reads.meshes);
    state.counters["definitions_read"] = static_cast<double>(a.reads.definitions);
    state.counters["controllers_read"] = static_cast<double>(a.reads.controllers);
    state.counters["node_tables_read"] = static_cast<double>(a.reads.node_tables);
    state.counters["peak_MiB"] = static_cast<double>(peak_kib()) / 1024.0;
    state.counters["parts_MiB"] =
        static_cast<double>(std::filesystem::file_size(library().dir.path() / "parts.rlb")) / (1024.0 * 1024.0);
}

void BM_AssembleFresh(benchmark::State& state) {
    const Library& lib = library();
    Assembly last;
    for (auto _ : state) {
        auto a = new_assembly(lib.dir.path());
        if (!a) {
            state.SkipWithError(a.error().one_line().c_str());
            return;
        }
        benchmark::DoNotOptimize(assemble_all(*a, lib));
        // Keeps the latest registry for report_reads, so the counts are those of a single pass.
        // During a later iteration the previous registry is still alive, which adds to the peak
        // memory.
        last = std::move(*a);
    }
    // The rate is objects per second and kInvert turns it into seconds per object: 2,000 objects
    // in 100 ms show as 50 µs.
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    report_reads(state, last);
}

void BM_AssembleWarm(benchmark::State& state) {
    const Library& lib = library();
    auto a = new_assembly(lib.dir.path());
    if (!a) {
        state.SkipWithError(a.error().one_line().c_str());
        return;
    }
    // Fills the registry outside the timing. The read counts cover this pass and the timed ones
    // together, so counts above those of the fresh run mean that something was read again.
    assemble_all(*a, lib);
    for (auto _ : state) benchmark::DoNotOptimize(assemble_all(*a, lib));
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    report_reads(state, *a);
}

BENCHMARK(BM_AssembleFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleWarm)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvore::world::bench
