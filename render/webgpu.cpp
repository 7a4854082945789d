#include "render/webgpu.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "platform/desktop.hpp"

namespace halvore::render::wgpu {
namespace {

// The build copies the library beside every program it makes, and the installed folder keeps it
// there; the npm package above the program is the fallback for a program copied out of the build.
#ifdef _WIN32
constexpr const char* kLibraryFile = "webgpu_wrapper.dll";
constexpr const char* kPackageFolder = "node_modules/bun-webgpu-win32-x64";
#else
constexpr const char* kLibraryFile = "libwebgpu_wrapper.so";
constexpr const char* kPackageFolder = "node_modules/bun-webgpu-linux-x64";
#endif

// The system's loader behind one face: open, look up, close.
#ifdef _WIN32
using Library = HMODULE;
Library open_library(const std::filesystem::path& path) {
    // The library's own folder is searched for what it needs in turn, not the program's.
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
std::string open_error() { return fmt::format("system error {}", ::GetLastError()); }
void* symbol(Library library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(library, name));
}
void close_library(Library library) { ::FreeLibrary(library); }
#else
using Library = void*;
Library open_library(const std::filesystem::path& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
std::string open_error() {
    const char* why = ::dlerror();
    return why ? why : "unknown error";
}
void* symbol(Library library, const char* name) { return ::dlsym(library, name); }
void close_library(Library library) { ::dlclose(library); }
#endif

std::string c_name(std::string_view member) {
    std::string name = "wgpu";
    name += member;
    return name;
}

platform::Result<Api> load() {
    const std::filesystem::path path = find_library();
    if (path.empty())
        return platform::fail(fmt::format("the WebGPU library is not installed (no {} beside the program, "
                                          "none in {} above it, and {} is not set)",
                                          kLibraryFile, kPackageFolder, kLibraryEnv));
    const Library library = open_library(path);
    if (!library) return platform::fail(fmt::format("cannot load {}: {}", platform::path_display(path), open_error()));
    Api table;
    std::string missing;
#define HALVORE_WGPU_LOOKUP(name, ret, ...)                                                      \
    table.name = reinterpret_cast<decltype(table.name)>(symbol(library, c_name(#name).c_str())); \
    if (!table.name) missing += (missing.empty() ? "" : ", ") + c_name(#name);
    HALVORE_WGPU_FUNCTIONS(HALVORE_WGPU_LOOKUP)
#undef HALVORE_WGPU_LOOKUP
    if (!missing.empty()) {
        close_library(library);
        return platform::fail(fmt::format("{} lacks {}", platform::path_display(path), missing));
    }
    // The library stays loaded for the life of the process: GPU objects may outlive any owner.
    return table;
}

}  // namespace

std::filesystem::path find_library() {
    if (auto named = platform::environment_value(kLibraryEnv); named && !named->empty())
        return platform::path_from_utf8(*named);
    const auto exe = platform::program_file_path();
    if (!exe) return {};
    std::error_code ec;
    const std::filesystem::path beside = exe->parent_path() / kLibraryFile;
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
    // A bounded walk: a path has few components.
    for (std::filesystem::path dir = exe->parent_path(); !dir.empty(); dir = dir.parent_path()) {
        const std::filesystem::path candidate = dir / kPackageFolder / kLibraryFile;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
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
