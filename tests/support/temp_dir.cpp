/*
 * Creates a uniquely named folder for a test, writes files below it and deletes the tree on
 * destruction; two free functions read whole files back as bytes or text.
 */
#include "tests/support/temp_dir.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <unistd.h>

#include "platform/desktop.hpp"

namespace halvore::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    // The process id separates test programs running side by side, the counter separates folders
    // within one of them.
    path_ = std::filesystem::temp_directory_path() /
            ("halvore-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, since an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view contents) const {
    // In the system's own separators, as paths that the program finds come.
    const auto target = (path_ / platform::path_from_utf8(relative)).make_preferred();
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return target;
}

std::filesystem::path TempDir::write(std::string_view relative, const std::vector<std::uint8_t>& bytes) const {
    // The explicit length keeps zero bytes in the data from ending it early.
    return write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators skip no whitespace; a file that cannot be opened gives an empty
    // result.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace halvore::test
