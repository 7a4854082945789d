#pragma once
// The GPU handle set: one WebGPU instance, adapter, device and queue, opened with or without a
// window surface, and the device's error and device-lost handlers. Every back end runs at the
// Compatibility feature level, so what runs on this machine's OpenGL ES runs everywhere.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "render/webgpu.hpp"

namespace halvore::render {

// What the device reports on the GPU layer's own threads. Shared between the device's handlers
// and the program: a write-once failure text and the errors that nobody caught.
class GpuEvents {
public:
    // Where faults go (the log's fault lines); standard error until the program sets it.
    void set_fault_sink(std::function<void(const std::string&)> sink);

    // A fault line of the drawing that is no device error (what the renderer was given but does
    // not draw); never counted in errors().
    void report(const std::string& line) { fault(line); }

    void on_error(wgpu::Enum type, const std::string& message);
    void on_lost(wgpu::Enum reason, const std::string& message);
    // Stores `message` unless a failure is stored already.
    void store_failure(const std::string& message);

    std::optional<std::string> failure() const;
    // Every uncaught error so far (validation, out of memory, internal), as logged.
    std::vector<std::string> errors() const;
    // Set before the device is released on purpose, so that its loss is not a failure.
    void closing() { closing_ = true; }

private:
    void fault(const std::string& line);

    mutable std::mutex mutex_;
    std::function<void(const std::string&)> sink_;
    std::optional<std::string> failure_;
    std::vector<std::string> errors_;
    std::atomic<bool> closing_{false};
};

struct AdapterDescription {
    std::string name;
    wgpu::Enum kind = 0;     // adapter_type
    wgpu::Enum backend = 0;  // backend
    std::string driver;      // the driver's name and information
};

// "graphics: {name} ({kind}), through {back end}, driver {driver}".
std::string describe_adapter(const AdapterDescription& adapter);
std::string adapter_kind_name(wgpu::Enum kind);
std::string backend_name(wgpu::Enum backend);

// The handle set. Move-only; releases its objects in reverse order of creation.
class Gpu {
public:
    Gpu() = default;
    Gpu(Gpu&& other) noexcept;
    Gpu& operator=(Gpu&& other) noexcept;
    Gpu(const Gpu&) = delete;
    Gpu& operator=(const Gpu&) = delete;
    ~Gpu();

    const wgpu::Api* api = nullptr;
    wgpu::Instance instance = nullptr;
    wgpu::Adapter adapter = nullptr;
    wgpu::Device device = nullptr;
    wgpu::Queue queue = nullptr;
    AdapterDescription adapter_info;
    wgpu::Limits limits{};  // the device's, as requested from the adapter
    std::shared_ptr<GpuEvents> events;

    // Lets the GPU layer run its callbacks and waits up to `timeout` for `future`.
    platform::Status wait(wgpu::Future future, std::chrono::milliseconds timeout) const;
    // Blocks until all work submitted so far is finished, however long that takes.
    platform::Status wait_for_submitted_work() const;

private:
    void release();
};

// How long an adapter, device or read-back request may take before it counts as failed.
inline constexpr std::chrono::milliseconds kGpuWaitLimit{20000};

// Creates the instance that every GPU request goes through (timed waits enabled).
platform::Result<wgpu::Instance> create_instance(const wgpu::Api& api);

// Picks an adapter (high performance, able to present to `surface` when one is given) and opens
// its device "zemvar" with the adapter's own limits. Takes over `instance`. Errors: "no graphics
// adapter" and "no graphics device", each with the GPU layer's reason. `backend` undefined is
// the system's own back end.
platform::Result<Gpu> request_device(const wgpu::Api& api, wgpu::Instance instance, wgpu::Surface surface,
                                     std::shared_ptr<GpuEvents> events, wgpu::Enum backend = wgpu::backend::Undefined);

// The back end of a device without a window. Null validates and takes every command as a GPU
// would but draws nothing, so that timing a frame on it measures the processor's side alone.
enum class HeadlessBackend : uint8_t { System, Null };

// A device without a window: on Linux the OpenGL ES back end on a surfaceless EGL display.
platform::Result<Gpu> open_gpu_headless(HeadlessBackend backend = HeadlessBackend::System);

}  // namespace halvore::render
