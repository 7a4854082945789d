#include "render/webgpu.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "platform/desktop.hpp"

namespace halvore::render::wgpu {
namespace {

// The build copies the library beside every program it makes, and the installed folder keeps it
// there; the npm package above the program is the fallback for a program copied out of the build.
constexpr const char* kLibraryFile = "libwebgpu_wrapper.so";
constexpr const char* kPackageFolder = "node_modules/bun-webgpu-linux-x64";

std::string c_name(std::string_view member) {
    std::string name = "wgpu";
    name += member;
    return name;
}

platform::Result<Api> load() {
    const std::string path = find_library();
    if (path.empty())
        return platform::fail(fmt::format("the WebGPU library is not installed (no {} beside the program, "
                                          "none in {} above it, and {} is not set)",
                                          kLibraryFile, kPackageFolder, kLibraryEnv));
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return platform::fail(fmt::format("cannot load {}: {}", path, why ? why : "unknown error"));
    }
    Api table;
    std::string missing;
#define HALVORE_WGPU_LOOKUP(name, ret, ...)                                                      \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(library, c_name(#name).c_str())); \
    if (!table.name) missing += (missing.empty() ? "" : ", ") + c_name(#name);
    HALVORE_WGPU_FUNCTIONS(HALVORE_WGPU_LOOKUP)
#undef HALVORE_WGPU_LOOKUP
    if (!missing.empty()) {
        dlclose(library);
        return platform::fail(fmt::format("{} lacks {}", path, missing));
    }
    // The library stays loaded for the life of the process: GPU objects may outlive any owner.
    return table;
}

}  // namespace

std::string find_library() {
    if (auto named = platform::environment_value(kLibraryEnv); named && !named->empty()) return *named;
    const auto exe = platform::program_file_path();
    if (!exe) return {};
    std::error_code ec;
    const std::filesystem::path beside = exe->parent_path() / kLibraryFile;
    if (std::filesystem::is_regular_file(beside, ec)) return beside.string();
    // A bounded walk: a path has few components.
    for (std::filesystem::path dir = exe->parent_path(); !dir.empty(); dir = dir.parent_path()) {
        const std::filesystem::path candidate = dir / kPackageFolder / kLibraryFile;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
        if (dir == dir.root_path()) break;
    }
    return {};
}

platform::Result<const Api*> api() {
    // Loaded once per process; the table never changes afterwards.
    static const platform::Result<Api> loaded = load();
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

}  // namespace halvore::render::wgpu
