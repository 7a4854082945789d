#include "world/save/digest.hpp"

#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/world/save/save_samples.hpp"
#include "world/save/hallway.hpp"
#include "world/save/points.hpp"

namespace halvore::world::save {
namespace {

using sample::Sample;

// A value saved by a codec of its own, and a field saved through one.
struct Word {
    std::uint32_t bits = 0;
};
struct Halved {
    static EncodeStatus write(Encoder& e, std::uint32_t v) {
        e.write_unsigned(v / 2);
        return {};
    }
    static DecodeStatus read(Decoder& d, std::uint32_t& out) {
        auto s = Codec<std::uint32_t>::read(d, out);
        out *= 2;
        return s;
    }
};
struct Holder {
    std::uint32_t half = 0;
    Word word;
    static constexpr std::string_view record_name = "Holder";
    static constexpr auto fields() {
        return std::tuple{field_with<Halved>("half", &Holder::half), field("word", &Holder::word)};
    }
};

}  // namespace

template <>
struct Codec<Word> {
    static EncodeStatus write(Encoder& e, const Word& v) {
        e.write_unsigned(v.bits);
        return {};
    }
    static DecodeStatus read(Decoder& d, Word& out) { return Codec<std::uint32_t>::read(d, out.bits); }
};

namespace {

// Each field of the record put back to its default: every one must move the digest.
template <class T>
std::vector<std::string_view> fields_that_do_not_count(const T& value) {
    using F = FieldsOf<T>;
    std::vector<std::string_view> silent;
    const std::uint64_t whole = digest_record(value);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((
             [&] {
                 const auto& field = std::get<I>(F::list);
                 using M = typename F::template field_t<I>::type;
                 if constexpr (!std::is_same_v<M, Unstored>) {
                     T changed = value;
                     changed.*(field.member) = M{};
                     if (digest_record(changed) == whole) silent.push_back(field.name);
                 }
             }()),
         ...);
    }(std::make_index_sequence<F::count>{});
    return silent;
}

TEST(SaveDigest, EqualRecordsGiveEqualDigests) {
    const Sample a = sample::full_sample();
    Sample b = sample::full_sample();
    b.shared = std::make_shared<sample::Point>(*a.shared);  // another copy of the shared value
    EXPECT_EQ(digest_record(a), digest_record(b));
    EXPECT_EQ(digest_record(a), digest_record(a));
    EXPECT_NE(digest_record(a), digest_record(Sample{}));
    // The value the save does not hold does not count.
    b.atmosphere = Unstored{};
    EXPECT_EQ(digest_record(a), digest_record(b));
}

TEST(SaveDigest, EveryFieldCounts) {
    EXPECT_EQ(fields_that_do_not_count(sample::full_sample()), std::vector<std::string_view>{});

    formats::ControlPoint point;
    point.name = "gun";
    point.a = {1, 2, 3};
    point.position = {4, 5, 6};
    point.direction = {0, 1, 0};
    EXPECT_EQ(fields_that_do_not_count(point), std::vector<std::string_view>{});

    formats::Explosion blast;
    blast.kind = 2;
    blast.damage = 40;
    blast.radius = 3;
    blast.values = {1, 2};
    blast.placement = 1;
    blast.slots.resize(1);
    EXPECT_EQ(fields_that_do_not_count(blast), std::vector<std::string_view>{});
}

TEST(SaveDigest, SmallChangesMoveIt) {
    const Sample base = sample::full_sample();
    const std::uint64_t d = digest_record(base);
    std::vector<Sample> changed(9, base);
    changed[0].f = -changed[0].f;
    changed[1].spot->y = 0.0f;  // -0 made +0
    changed[2].samples[1] = std::bit_cast<float>(0x7FC00001u);
    changed[3].label.push_back('\0');
    changed[4].commands = {sample::Death{3, -2, 7}, sample::Create{"Walker", 3, -2, 1, std::nullopt}};
    changed[5].owner = sample::Turret{4};
    changed[6].lists = {{5, {1}}, {1, {2}}};  // the same numbers in other lists
    changed[7].level = std::nullopt;
    changed[8].letter = U'b';
    std::set<std::uint64_t> seen{d};
    for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_TRUE(seen.insert(digest_record(changed[i])).second) << i;

    // NaNs of other payloads, and the two zeros, are other values.
    EXPECT_NE(digest_record(std::bit_cast<float>(0x7FC00000u)), digest_record(std::bit_cast<float>(0x7FC00001u)));
    EXPECT_NE(digest_record(0.0), digest_record(-0.0));
    // Texts and lists side by side stay apart.
    EXPECT_NE(digest_record(std::vector<std::string>{"ab", "c"}), digest_record(std::vector<std::string>{"a", "bc"}));
    EXPECT_NE(digest_record(std::vector<std::vector<int>>{{1}, {2}}), digest_record(std::vector<std::vector<int>>{{1, 2}}));
    EXPECT_NE(digest_record(std::optional<std::uint32_t>{}), digest_record(std::optional<std::uint32_t>{0}));
}

TEST(SaveDigest, CodecsOfTheirOwnFoldWhatTheyWrite) {
    EXPECT_EQ(digest_record(Holder{4, {1}}), digest_record(Holder{5, {1}}));  // both save 2
    EXPECT_NE(digest_record(Holder{4, {1}}), digest_record(Holder{6, {1}}));
    EXPECT_NE(digest_record(Holder{4, {1}}), digest_record(Holder{4, {2}}));
}

TEST(SaveDigest, TheSameOnEveryBuild) {
    // The fold worked by hand: two words, the bits of 1.5f and of -2.0f.
    sample::Point p{1.5f, -2.0f};
    EXPECT_EQ(digest_record(p), 0x5647714318F3904Dull) << std::hex << digest_record(p);
}

// A list of poses, which the world's fold takes as one block of words, folds as each pose's fields
// one by one would: translation x, y, z, then rotation w, x, y, z, each by its bits.
TEST(SaveDigest, ListsOfPosesFoldAsTheirFields) {
    const std::vector<formats::Pose> poses{
        {{1.0, -0.0, 2.5}, {0.5, -0.5, 0.25, std::bit_cast<double>(0x7FF8000000000001ull)}},
        {{-3.0, 1e300, 0.0}, {}},
    };
    BlockFold whole;
    fold_value(whole, poses);
    BlockFold by_field;
    by_field.word(poses.size());
    for (const formats::Pose& p : poses)
        for (const double d : {p.translation.x, p.translation.y, p.translation.z, p.rotation.w, p.rotation.x,
                               p.rotation.y, p.rotation.z})
            by_field.word(std::bit_cast<std::uint64_t>(d));
    EXPECT_EQ(whole.value(), by_field.value());
    BlockFold each;
    each.word(poses.size());
    for (const formats::Pose& p : poses) fold_value(each, p);
    EXPECT_EQ(whole.value(), each.value());
}

}  // namespace
}  // namespace halvore::world::save

namespace halvore::world::save {
namespace {

// The world's fold in pieces, hashed one after the other, gives BlockFold's value for the same
// words and bytes: blocks end early before a word that would cross their end, whatever text went
// before, and inside a text wherever it reaches the end; a long text spans blocks.
TEST(SaveDigest, PiecesHashAsOneBlockFold) {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    const auto draw = [&](std::uint64_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % below;
    };
    const std::string long_text(9000, 'q');
    for (int run = 0; run < 8; ++run) {
        BlockFold whole;
        std::vector<StreamFold> pieces(1);
        for (int item = 0; item < 6000; ++item) {
            StreamFold& piece = pieces.back();
            const std::uint64_t kind = draw(100);
            if (kind < 50) {
                const std::uint64_t w = state;
                whole.word(w);
                piece.word(w);
            } else if (kind < 97) {
                const std::string text(draw(kind < 60 ? 2 : 24), static_cast<char>('a' + item % 26));
                whole.text(text);
                piece.text(text);
            } else if (kind < 99) {
                const std::vector<std::uint64_t> words(draw(700), state);
                whole.words(words.data(), words.size());
                piece.words(words.data(), words.size());
            } else {
                const std::string_view text = std::string_view(long_text).substr(draw(long_text.size()));
                whole.text(text);
                piece.text(text);
            }
            if (draw(run + 2) == 0) pieces.emplace_back();  // pieces of every size, some empty
        }
        StreamHash hash;
        for (const StreamFold& piece : pieces) hash.add(piece);
        EXPECT_EQ(hash.value(), whole.value()) << "run " << run << ", " << pieces.size() << " pieces";
    }
    EXPECT_EQ(StreamHash{}.value(), BlockFold{}.value());
}

// StreamFold takes numbers, flat records and lists of them whole (fields side by side behind one
// test of its room), BlockFold one word at a time: the same words.
TEST(SaveDigest, FlatValuesFoldAsTheirWords) {
    const Sample sample = sample::full_sample();
    formats::Explosion blast;
    blast.kind = -2;
    blast.damage = 40;
    blast.values = {1, -0.0f};
    blast.slots = {{"effects.rlb", "fx_explosion"}, {}, {"a long library name.rlb", "x"}};
    BlockFold block;
    StreamFold stream;
    for (int i = 0; i < 300; ++i) {  // past a block's end, and past the stream's first room
        fold_value(block, sample);
        fold_value(stream, sample);
        fold_value(block, std::vector<formats::Explosion>(i % 3, blast));
        fold_value(stream, std::vector<formats::Explosion>(i % 3, blast));
    }
    StreamHash hash;
    hash.add(stream);
    EXPECT_EQ(hash.value(), block.value());
}

}  // namespace
}  // namespace halvore::world::save
