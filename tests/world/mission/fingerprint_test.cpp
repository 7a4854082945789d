/*
 * Pins down the fingerprint of a mission install: a SHA-256 over four files, or no value when the
 * mission does not read. The fixture makes a new synthetic install for each test; the tests then
 * rewrite or remove files on disk and hash again. The first test rebuilds the hashed input by
 * hand, so the order of the files and their length prefixes are fixed as well as the digest.
 */
#include "world/mission/fingerprint.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/synthetic_install.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::world {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes the size as eight bytes, lowest first, then the bytes themselves: three bytes give 03 and
// seven zeros, then the three. The size is widened to 64 bits first, since the last shift is by
// 56.
void append_counted(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(bytes.size()) >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

class Fingerprint : public ::testing::Test {
protected:
    void SetUp() override { game_ = test::make_synthetic_install(dir_.path() / "game"); }
    fs::path mission_file(std::string_view name) const { return game_ / test::kSyntheticMission / name; }
    std::optional<platform::Sha256> now() const { return hash_mission_install(game_, test::kSyntheticMission); }

    test::TempDir dir_;
    fs::path game_;
};

// data.tma as it is, then objects.rlb, Land.msh and Land.map each after its length.
TEST_F(Fingerprint, IsTheDigestOfTheMissionsFilesWithTheirLengths) {
    const auto data = test::read_file_bytes(mission_file("data.tma"));
    const auto objects = test::read_file_bytes(game_ / "objects.rlb");
    const auto mesh = test::read_file_bytes(mission_file("Land.msh"));
    const auto map = test::read_file_bytes(mission_file("Land.map"));
    // An empty file would add only its length, and the digest below would then say little about
    // where its bytes go.
    ASSERT_FALSE(objects.empty() || mesh.empty() || map.empty());
    std::vector<std::uint8_t> input = data;
    append_counted(input, objects);
    append_counted(input, mesh);
    append_counted(input, map);
    const auto first = now();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, platform::sha256(input));
    EXPECT_EQ(now(), first);  // stable

    test::TempDir other;
    EXPECT_EQ(hash_mission_install(test::make_synthetic_install(other.path() / "game"), test::kSyntheticMission), first);
}

TEST_F(Fingerprint, ChangesWithAnyByteOfItsFiles) {
    const auto start = now();
    ASSERT_TRUE(start);
    auto data = test::read_file_bytes(mission_file("data.tma"));
    auto changed = data;
    changed.back() ^= 1;
    put(mission_file("data.tma"), changed);
    const auto after_data = now();
    // The byte may fall where data.tma no longer reads; then there is no fingerprint at all.
    EXPECT_NE(after_data, start);
    // The old bytes must bring the old value back: the content counts, not the time of writing.
    // The next change also starts from the unchanged install this way.
    put(mission_file("data.tma"), data);
    EXPECT_EQ(now(), start);

    auto objects = test::read_file_bytes(game_ / "objects.rlb");
    objects[objects.size() / 2] ^= 0x40;
    put(game_ / "objects.rlb", objects);
    EXPECT_NE(now(), start);
}

// The lengths are hashed: a byte moved from the end of objects.rlb to the start of Land.msh counts.
TEST_F(Fingerprint, ABytesMovedBetweenFilesChangesIt) {
    const auto start = now();
    auto objects = test::read_file_bytes(game_ / "objects.rlb");
    auto mesh = test::read_file_bytes(mission_file("Land.msh"));
    // Copied before pop_back removes it. Both files joined are still the same run of bytes, so
    // only the two lengths, one less and one more, can tell the installs apart.
    mesh.insert(mesh.begin(), objects.back());
    objects.pop_back();
    put(game_ / "objects.rlb", objects);
    put(mission_file("Land.msh"), mesh);
    // Needed before the comparison, because an empty result would also differ from start.
    ASSERT_TRUE(now());
    EXPECT_NE(now(), start);
}

TEST_F(Fingerprint, MissingMapFilesCountAsEmptyAndAMissingMissionGivesNone) {
    fs::remove(mission_file("Land.map"));
    const auto without = now();
    ASSERT_TRUE(without);
    put(mission_file("Land.map"), {1, 2, 3});
    EXPECT_NE(now(), without);

    EXPECT_FALSE(hash_mission_install(game_, "MISSIONS/NoSuchMission"));
    put(mission_file("data.tma"), {0, 1, 2});
    EXPECT_FALSE(now());  // a data.tma that does not read
    fs::remove(mission_file("data.tma"));
    EXPECT_FALSE(now());
}

}  // namespace
}  // namespace halvore::world
