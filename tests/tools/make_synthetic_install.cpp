// Writes the synthetic game folder into the folder given, for trying the program without the game:
//   make_synthetic_install DIR
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tests/support/synthetic_install.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_synthetic_install DIR\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = halvore::test::make_synthetic_install(argv[1]);
        std::printf("wrote a synthetic game folder to %s\n", folder.string().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    return 0;
}
