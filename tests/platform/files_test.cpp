#include "platform/files.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/child_process.hpp"
#include "tests/support/odd_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace halvore::platform {
namespace {

using test::read_file_text;
using test::TempDir;

TEST(Files, ReadAndReplaceWholeFile) {
    TempDir dir;
    const auto path = dir.write("a.ini", "old");
    ASSERT_TRUE(write_file_atomic(path, "new text"));
    EXPECT_EQ(read_file_text(path), "new text");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Files, FailedWriteLeavesOldFileAndNoTemporary) {
    TempDir dir;
    const auto path = dir.write("sub/a.ini", "old");
    // A folder in the way of the target: the rename fails.
    std::filesystem::create_directories(dir.path() / "sub" / "b.ini");
    auto status = write_file_atomic(dir.path() / "sub" / "b.ini", "new");
    ASSERT_FALSE(status);
    EXPECT_FALSE(status.error().message().empty());
    // A missing folder: the temporary file cannot even be made.
    EXPECT_FALSE(write_file_atomic(dir.path() / "nowhere" / "c.ini", "new"));
    EXPECT_EQ(read_file_text(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "sub"), {}), 2);
}

// Ends a child process inside the write at the given stage; the old file must survive whole.
void kill_during_write(bool mid) {
    TempDir dir;
    const auto path = dir.write("keys.man", "the old keys\n");
    const std::string fresh(100000, 'x');
    const auto status = test::run_child([&] {
        AtomicWriteSeam seam;
        auto die = [](const std::filesystem::path&) { test::end_process(7); };
        if (mid) seam.mid_write = die;
        else seam.before_rename = die;
        (void)write_file_atomic(path, fresh, &seam);
    });
    ASSERT_EQ(status, 7);
    EXPECT_EQ(read_file_text(path), "the old keys\n");
    // A later write replaces the file, and the temporary file left behind goes with it.
    ASSERT_TRUE(write_file_atomic(path, fresh));
    EXPECT_EQ(read_file_text(path), fresh);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Files, ProcessKilledMidWriteLeavesOldFile) { kill_during_write(true); }
TEST(Files, ProcessKilledBeforeRenameLeavesOldFile) { kill_during_write(false); }

std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(Files, ReadsWholeFilesUpToTheCap) {
    TempDir dir;
    const auto path = dir.write("keys.man", "12345");
    EXPECT_EQ(read_file(path, 5).value(), std::vector<std::uint8_t>({'1', '2', '3', '4', '5'}));
    EXPECT_EQ(read_file(path, 4).error().message(), "the file holds more than 4 bytes");
    const auto start = read_file_start(path, 2).value();
    EXPECT_EQ(start.bytes, std::vector<std::uint8_t>({'1', '2'}));
    EXPECT_TRUE(start.cut);
    EXPECT_FALSE(read_file_start(path, 5).value().cut);
    EXPECT_TRUE(read_file(dir.write("empty", ""), 0).value().empty());
    EXPECT_FALSE(read_file(dir.path() / "none", 10).error().message().empty());  // the system's own text
    EXPECT_FALSE(read_file(dir.path(), 10));  // a folder does not read as a file
}

// What stands in a file's place fails at once with its reason, before a byte is read: a pipe would
// wait for a writer for ever, a device or a sparse file would fill the memory.
TEST(Files, OnlyRegularFilesReadAndTheSizeIsCheckedFirst) {
    TempDir dir;
    for (const auto kind : test::odd_files()) {
        SCOPED_TRACE(test::odd_file_name(kind));
        const auto path = dir.path() / "Land.msh";
        test::make_odd_file(path, kind);
        std::string expected;
        switch (kind) {
            case test::OddFile::Folder: expected = "Is a directory"; break;
            case test::OddFile::Pipe:
            case test::OddFile::EndlessDevice: expected = std::string(kNotRegular); break;
            case test::OddFile::LinkLoop: expected = "Too many levels of symbolic links"; break;
            case test::OddFile::Huge: expected = "the file holds more than 1048576 bytes"; break;
        }
        EXPECT_EQ(read_file(path, 1 << 20).error().message(), expected);
        EXPECT_EQ(read_existing_file(path, 1 << 20).error().message(), expected);
        if (kind != test::OddFile::Huge) {
            EXPECT_EQ(read_file_start(path, 16).error().message(), expected);
        }
    }
    // A file that is not there is none for read_existing_file; one that reads gives its bytes.
    EXPECT_EQ(read_existing_file(dir.path() / "none", 10).value(), std::nullopt);
    EXPECT_EQ(read_existing_file(dir.write("a", "ab"), 10).value(), std::vector<std::uint8_t>({'a', 'b'}));
    EXPECT_EQ(read_file_start(dir.write("b", "abc"), 1).value().size, 3u);
}

TEST(Files, FoldersAndRemoval) {
    TempDir dir;
    ASSERT_TRUE(create_folders(dir.path() / "a" / "b"));
    ASSERT_TRUE(create_folders(dir.path() / "a" / "b"));
    dir.write("a/z.txt", "z");
    EXPECT_EQ(list_folder(dir.path() / "a").value(), std::vector<std::filesystem::path>({"b", "z.txt"}));
    EXPECT_FALSE(list_folder(dir.path() / "none"));
    EXPECT_TRUE(path_exists(dir.path() / "a" / "z.txt"));
    EXPECT_FALSE(create_folders(dir.path() / "a" / "z.txt" / "c"));  // a file in the way
    ASSERT_TRUE(remove_file(dir.path() / "a" / "z.txt"));
    EXPECT_FALSE(path_exists(dir.path() / "a" / "z.txt"));
    EXPECT_TRUE(remove_file(dir.path() / "a" / "z.txt"));  // already gone: success
    EXPECT_FALSE(remove_file(dir.path() / "a"));            // a folder that is not empty
}

TEST(Files, TemporaryFilesAreNamedAfterTheTarget) {
    EXPECT_EQ(temporary_stem("SAVE/slot7.sav"), std::filesystem::path("SAVE/slot7.new"));
    EXPECT_EQ(temporary_stem("keys.man"), std::filesystem::path("keys.new"));
    EXPECT_EQ(temporary_stem("MISSIONS/dispatcher"), std::filesystem::path("MISSIONS/dispatcher.new"));
    EXPECT_TRUE(is_temporary_of("SAVE/slot7.sav", "slot7.new.0123456789abcdef"));
    for (const char* other : {"slot7.new", "slot7.new.0123456789abcde", "slot7.new.0123456789abcdeF",
                              "slot7.new.0123456789abcdef0", "slot7.new-0123456789abcdef", "slot1.new.0123456789abcdef",
                              "slot7.sav.0123456789abcdef"})
        EXPECT_FALSE(is_temporary_of("SAVE/slot7.sav", other)) << other;

    // The write's own file lies beside the target under such a name.
    TempDir dir;
    std::filesystem::path seen;
    AtomicWriteSeam seam;
    seam.before_rename = [&](const std::filesystem::path& temp) { seen = temp; };
    ASSERT_TRUE(write_file_atomic(dir.path() / "slot7.sav", "game", &seam));
    EXPECT_EQ(seen.parent_path(), dir.path());
    EXPECT_TRUE(is_temporary_of(dir.path() / "slot7.sav", seen.filename())) << seen;
}

#ifdef _WIN32

// Windows keeps no lock past a process's end: a temporary untouched for kAbandonedAfter is taken
// as an ended writer's and goes with the next write; a newer one may be a live writer's and stays.
TEST(Files, NextWriteRemovesTemporariesUntouchedForLong) {
    TempDir dir;
    const auto long_ago = std::filesystem::file_time_type::clock::now() - kAbandonedAfter - std::chrono::minutes(1);
    const auto abandoned = dir.write("a.new.0123456789abcdef", "left by a killed writer");
    const auto recent = dir.write("a.new.fedcba9876543210", "being written");
    const std::filesystem::path kept[] = {recent, dir.write("a.new", "x"), dir.write("a.new.0123", "x"),
                                          dir.write("b.new.0123456789abcdef", "x")};
    for (const auto& file : {abandoned, kept[1], kept[2], kept[3]}) std::filesystem::last_write_time(file, long_ago);
    ASSERT_TRUE(write_file_atomic(dir.path() / "a.ini", "new"));
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(read_file_text(dir.path() / "a.ini"), "new");
}

#else

// Temporary files of an ended writer go with the next write; a live writer's file, and files that
// are not the target's temporaries, stay.
TEST(Files, NextWriteRemovesAbandonedTemporaries) {
    TempDir dir;
    const auto abandoned = dir.write("a.new.0123456789abcdef", "left by a killed writer");
    const auto live = dir.write("a.new.fedcba9876543210", "being written");
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::filesystem::path kept[] = {live, dir.write("a.new", "x"), dir.write("a.new.0123", "x"),
                                          dir.write("b.new.0123456789abcdef", "x")};
    ASSERT_TRUE(write_file_atomic(dir.path() / "a.ini", "new"));
    ::close(held);
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    for (const auto& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(read_file_text(dir.path() / "a.ini"), "new");
    // Once its writer has let go, the live one is abandoned too.
    ASSERT_TRUE(write_file_atomic(dir.path() / "a.ini", "newer"));
    EXPECT_FALSE(std::filesystem::exists(live));
}

#endif

// Two writers of one file at the same moment, many times: each renames exactly the bytes it wrote,
// both succeed, and the file is always the whole of one of them.
// Two threads meet here every round. A mutex and a condition variable rather than std::barrier:
// GCC 12's libstdc++ on Windows waits on atomics without a system wait and can miss a wake-up,
// which hung this test under Wine.
class Rendezvous {
public:
    explicit Rendezvous(int parties) : parties_(parties) {}
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        const unsigned generation = generation_;
        if (++arrived_ == parties_) {
            arrived_ = 0;
            ++generation_;
            everyone_.notify_all();
            return;
        }
        everyone_.wait(lock, [&] { return generation_ != generation; });
    }

private:
    std::mutex mutex_;
    std::condition_variable everyone_;
    int parties_;
    int arrived_ = 0;
    unsigned generation_ = 0;
};

TEST(Files, ConcurrentWritersNeverTearTheFile) {
    TempDir dir;
    const auto path = dir.write("Grey_3D.ini", "old");
    constexpr int kRounds = 300;
    const auto content = [](int writer, int round) {
        return std::string(static_cast<std::size_t>(20000 + 3000 * writer + round), static_cast<char>('a' + writer)) +
               std::to_string(round);
    };
    Rendezvous start(2);
    std::atomic<int> failures{0}, foreign{0};
    auto writer = [&](int id) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string mine = content(id, round);
            AtomicWriteSeam seam;
            seam.before_rename = [&](const std::filesystem::path& temp) {
                if (read_file_text(temp) != mine) ++foreign;
            };
            start.arrive_and_wait();
            if (!write_file_atomic(path, mine, &seam)) ++failures;
            start.arrive_and_wait();
            if (id == 0) {
                const std::string now = read_file_text(path);
                if (now != content(0, round) && now != content(1, round)) ++foreign;
            }
        }
    };
    std::thread other(writer, 1);
    writer(0);
    other.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_EQ(entries(dir.path()), 1u);
}

// The same with two processes, as two runs of the program sharing a user folder, unsynchronised.
TEST(Files, ConcurrentProcessesNeverTearTheFile) {
    TempDir dir;
    const auto path = dir.write("keys.man", "old");
    constexpr int kWrites = 200;
    const auto content = [](int writer, int n) { return std::string(30000 + 7 * n, static_cast<char>('p' + writer)); };
    test::Child children[2];
    for (int id = 0; id < 2; ++id) {
        children[id] = test::start_child([&, id] {
            int bad = 0;
            for (int n = 0; n < kWrites; ++n) {
                const std::string mine = content(id, n);
                AtomicWriteSeam seam;
                seam.before_rename = [&](const std::filesystem::path& temp) { bad += read_file_text(temp) != mine; };
                bad += !write_file_atomic(path, mine, &seam);
            }
            test::end_process(bad == 0 ? 0 : 1);
        });
    }
    for (const auto child : children) EXPECT_EQ(test::wait_child(child), 0);
    const std::string last = read_file_text(path);
    EXPECT_TRUE(last == content(0, kWrites - 1) || last == content(1, kWrites - 1)) << last.size();
    EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace
}  // namespace halvore::platform
