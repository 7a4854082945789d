#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicWriteSeam seam;
        auto die = [](const std::filesystem::path&) { ::_exit(7); };
        if (mid) seam.mid_write = die;
        else seam.before_rename = die;
        (void)write_file_atomic(path, fresh, &seam);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(read_file_text(path), "the old keys\n");
    // A later write replaces the file, and the temporary file left behind goes with it.
    ASSERT_TRUE(write_file_atomic(path, fresh));
    EXPECT_EQ(read_file_text(path), fresh);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Files, ProcessKilledMidWriteLeavesOldFile) { kill_during_write(true); }
TEST(Files, ProcessKilledBeforeRenameLeavesOldFile) { kill_during_write(false); }

}  // namespace
}  // namespace halvore::platform
