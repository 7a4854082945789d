/*
 * Opens a WebGPU device, owns its handles and records what goes wrong with it. open_gpu_headless
 * loads the function table, creates the instance and passes it to request_device, which asks for
 * an adapter and then a device, blocking on each answer. Those answers come back through callbacks
 * that fill small structs on the caller's stack. Later errors and the loss of the device go to
 * GpuEvents, which may be called from other threads and therefore guards its texts with a mutex.
 * Gpu releases the handles when it is destroyed or assigned over.
 */
#include "render/gpu.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

namespace halvore::render {
namespace {

using namespace wgpu;

std::string trimmed(std::string text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks becomes empty, which lets describe treat a blank vendor or
    // description as absent.
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string error_type_name(Enum type) {
    switch (type) {
        case error_type::Validation: return "validation error";
        case error_type::OutOfMemory: return "out of memory";
        case error_type::Internal: return "internal error";
        default: return "error";
    }
}

void uncaptured_error(const Device*, Enum type, StringView message, void* events, void*) {
    // The user pointer is the raw GpuEvents address that request_device registered; it stays valid
    // only while some shared_ptr keeps that object alive.
    static_cast<GpuEvents*>(events)->on_error(type, string_of(message));
}

void device_lost(const Device*, Enum reason, StringView message, void* events, void*) {
    if (!events) return;
    static_cast<GpuEvents*>(events)->on_lost(reason, string_of(message));
}

// Filled by adapter_answer through the callback's first user pointer, and read by request_device
// only after its wait has succeeded. The defaults count as no adapter.
struct AdapterAnswer {
    Enum status = 0;
    Adapter adapter = nullptr;
    std::string message;
};

void adapter_answer(Enum status, Adapter adapter, StringView message, void* answer, void*) {
    auto* out = static_cast<AdapterAnswer*>(answer);
    out->status = status;
    out->adapter = adapter;
    out->message = string_of(message);
}

struct DeviceAnswer {
    Enum status = 0;
    Device device = nullptr;
    std::string message;
};

void device_answer(Enum status, Device device, StringView message, void* answer, void*) {
    auto* out = static_cast<DeviceAnswer*>(answer);
    out->status = status;
    out->device = device;
    out->message = string_of(message);
}

// Used by request_device when the caller leaves the back end undefined.
Enum preferred_backend() {
#if defined(_WIN32)
    return backend::D3D12;
#else
    return backend::OpenGLES;
#endif
}

bool is_software_renderer(const std::string& name) {
    std::string lower = name;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Matches anywhere in the name, so "LLVMpipe (256 bits)" is recognised too.
    for (const char* known : {"llvmpipe", "softpipe", "swiftshader", "swrast"})
        if (lower.find(known) != std::string::npos) return true;
    return false;
}

AdapterDescription describe(const Api& api, Adapter adapter) {
    AdapterInfo info{};
    AdapterDescription out;
    // A failed query is not an error for the caller: it gets an empty name and driver and kind 0.
    if (api.AdapterGetInfo(adapter, &info) != status::Success) return out;
    out.name = string_of(info.device);
    out.kind = info.adapterType;
    // The OpenGL back end cannot tell the kind and says "unknown"; Mesa's and Google's software
    // rasterisers are known by name, so a run drawn by the processor is still told so.
    if (out.kind == adapter_type::Unknown && is_software_renderer(out.name)) out.kind = adapter_type::CPU;
    out.backend = info.backendType;
    // The layer reports the driver's name as the vendor's and its details as the description.
    std::string name = trimmed(string_of(info.vendor));
    std::string detail = trimmed(string_of(info.description));
    // Joins the two with a space only when both are present; if both are empty the driver stays
    // empty and describe_adapter prints "the system's".
    out.driver = name.empty() ? detail : (detail.empty() ? name : name + " " + detail);
    // Frees the strings the layer allocated for info, so it has to follow the last read of them.
    api.AdapterInfoFreeMembers(info);
    return out;
}

}  // namespace

void GpuEvents::set_fault_sink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void GpuEvents::fault(const std::string& line) {
    std::function<void(const std::string&)> sink;
    {
        // The sink is copied under the lock and called after it is released. Calling it inside
        // would deadlock if the sink came back to this object, for instance through failure(),
        // since the mutex is not recursive.
        std::lock_guard lock(mutex_);
        sink = sink_;
    }
    if (sink)
        sink(line);
    else
        fmt::print(stderr, "fault: {}\n", line);
}

void GpuEvents::on_error(Enum type, const std::string& message) {
    const std::string line = fmt::format("graphics: {}: {}", error_type_name(type), message);
    {
        // The lock ends with this block because fault and store_failure each take the same mutex.
        std::lock_guard lock(mutex_);
        errors_.push_back(line);
    }
    fault(line);
    // Running out of memory is the one error type that also becomes a failure; the others are only
    // logged and listed.
    if (type == error_type::OutOfMemory) store_failure("The graphics card has no memory left.");
}

void GpuEvents::on_lost(Enum reason, const std::string& message) {
    // A device released or destroyed by its owner at the end is no failure; nor is one whose
    // creation failed (request_device reports that itself).
    if (reason == lost_reason::CallbackCancelled || reason == lost_reason::FailedCreation) return;
    // Only a loss marked Destroyed is excused after closing(); any other reason still counts as a
    // failure.
    if (closing_ && reason == lost_reason::Destroyed) return;
    const char* why = reason == lost_reason::Destroyed ? "Destroyed" : "Unknown";
    fault(fmt::format("the graphics card is lost ({}): {}", why, message));
    store_failure(fmt::format("The graphics card stopped answering. {}", message));
}

void GpuEvents::store_failure(const std::string& message) {
    std::lock_guard lock(mutex_);
    // The first failure wins. If memory runs out and the device is then lost, the text about
    // memory is kept, as it lies closer to the cause.
    if (!failure_) failure_ = message;
}

std::optional<std::string> GpuEvents::failure() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can use it while other threads go on
    // reporting.
    return failure_;
}

std::vector<std::string> GpuEvents::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

std::string adapter_kind_name(Enum kind) {
    switch (kind) {
        case adapter_type::DiscreteGPU: return "discrete";
        case adapter_type::IntegratedGPU: return "integrated";
        case adapter_type::CPU: return "processor";
        default: return "other";
    }
}

std::string backend_name(Enum which) {
    switch (which) {
        case backend::D3D11: return "Direct3D 11";
        case backend::D3D12: return "Direct3D 12";
        case backend::Metal: return "Metal";
        case backend::Vulkan: return "Vulkan";
        case backend::OpenGL: return "OpenGL";
        case backend::OpenGLES: return "OpenGL ES";
        case backend::Null: return "no back end";
        default: return "an unknown back end";
    }
}

std::string describe_adapter(const AdapterDescription& adapter) {
    return fmt::format("graphics: {} ({}), through {}, driver {}", adapter.name, adapter_kind_name(adapter.kind),
                       backend_name(adapter.backend), adapter.driver.empty() ? "the system's" : adapter.driver);
}

// The members start as null, so the release() inside the assignment finds no api and returns at
// once.
Gpu::Gpu(Gpu&& other) noexcept { *this = std::move(other); }

Gpu& Gpu::operator=(Gpu&& other) noexcept {
    if (this != &other) {
        // The handles held so far are released first, or they would leak when overwritten; the
        // self-assignment test above keeps this from destroying the very handles about to be
        // moved.
        release();
        // With its api null, the moved-from object releases nothing in its destructor.
        api = std::exchange(other.api, nullptr);
        instance = std::exchange(other.instance, nullptr);
        adapter = std::exchange(other.adapter, nullptr);
        device = std::exchange(other.device, nullptr);
        queue = std::exchange(other.queue, nullptr);
        adapter_info = std::move(other.adapter_info);
        limits = other.limits;
        events = std::move(other.events);
    }
    return *this;
}

Gpu::~Gpu() { release(); }

void Gpu::release() {
    if (!api) return;
    // Must come before the device goes: on_lost would otherwise store the deliberate loss as a
    // failure.
    if (events) events->closing();
    if (queue) api->QueueRelease(queue);
    if (device) api->DeviceRelease(device);
    if (adapter) api->AdapterRelease(adapter);
    if (instance) {
        // Gives callbacks still pending on the instance a chance to run before it is released.
        api->InstanceProcessEvents(instance);
        api->InstanceRelease(instance);
    }
    // The null handles make a second release() harmless, since api itself stays set.
    queue = nullptr;
    device = nullptr;
    adapter = nullptr;
    instance = nullptr;
}

platform::Status Gpu::wait(Future future, std::chrono::milliseconds timeout) const {
    FutureWaitInfo info{future, 0};
    // The layer counts in nanoseconds: 20000 ms become 20,000,000,000, which needs 64 bits.
    const auto ns = static_cast<uint64_t>(std::chrono::nanoseconds(timeout).count());
    // Callbacks registered as WaitAnyOnly run inside this call, so the answer struct is filled by
    // the time it returns success.
    const Enum result = api->InstanceWaitAny(instance, 1, &info, ns);
    if (result == wait_status::Success && info.completed) return {};
    if (result == wait_status::TimedOut)
        return platform::fail(fmt::format("the GPU did not finish within {} ms", timeout.count()));
    return platform::fail("the GPU layer could not wait for its work");
}

namespace {
// Completion is read from the future itself, so this callback has nothing to do.
void work_done(Enum, StringView, void*, void*) {}
}  // namespace

platform::Status Gpu::wait_for_submitted_work() const {
    CallbackInfo callback{nullptr, callback_mode::WaitAnyOnly, reinterpret_cast<void*>(&work_done), nullptr, nullptr};
    const Future done = api->QueueOnSubmittedWorkDone(queue, callback);
    // No time limit: a slow card is waited for, in rounds of a second.
    for (;;) {
        // The same future is waited on again in each round, with a fresh record whose completed
        // flag starts at 0.
        FutureWaitInfo info{done, 0};
        const Enum result = api->InstanceWaitAny(instance, 1, &info, 1'000'000'000u);
        if (result == wait_status::Success && info.completed) return {};
        // Only a timeout leads to another round; repeating after any other result could loop
        // forever.
        if (result != wait_status::TimedOut) return platform::fail("the GPU layer could not wait for its work");
    }
}

platform::Result<Instance> create_instance(const Api& api) {
#if !defined(_WIN32)
    // Where Mesa falls back to drawing on the processor it then takes llvmpipe, so every such
    // machine draws through one rasteriser, in a window as in a capture (a hardware driver ignores
    // the name). A value set by the user is kept.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
#endif
    InstanceDescriptor descriptor{};
    // Gpu::wait and wait_for_submitted_work pass nonzero timeouts, which WebGPU accepts only with
    // this capability. A count of 1 is enough because each waits on a single future.
    descriptor.capabilities.timedWaitAnyEnable = 1;
    descriptor.capabilities.timedWaitAnyMaxCount = 1;
    Instance instance = api.CreateInstance(&descriptor);
    if (!instance) return platform::fail("the GPU layer cannot start");
    return instance;
}

platform::Result<Gpu> request_device(const Api& api, Instance instance, Surface surface,
                                     std::shared_ptr<GpuEvents> events, Enum backend) {
    Gpu gpu;
    gpu.api = &api;
    // From here gpu owns the instance, so each early return below releases it through the
    // destructor, along with whatever has been added by then.
    gpu.instance = instance;
    // Events are made when the caller brings none, because the device's handlers below need a
    // target.
    gpu.events = events ? std::move(events) : std::make_shared<GpuEvents>();

    RequestAdapterOptions options{};
    options.featureLevel = feature_level::Compatibility;
    options.powerPreference = power_preference::HighPerformance;
    options.backendType = backend == backend::Undefined ? preferred_backend() : backend;
    // A null surface puts no condition on the adapter; this is the case for a device without a
    // window.
    options.compatibleSurface = surface;
    AdapterAnswer adapter;
    CallbackInfo adapter_callback{nullptr, callback_mode::WaitAnyOnly, reinterpret_cast<void*>(&adapter_answer),
                                  &adapter, nullptr};
    Future asked = api.InstanceRequestAdapter(instance, &options, adapter_callback);
    if (auto waited = gpu.wait(asked, kGpuWaitLimit); !waited)
        return std::unexpected(std::move(waited.error()).context("no graphics adapter"));
    if (adapter.status != request_status::Success || !adapter.adapter) {
        // An adapter that arrives with a failed status is not yet in gpu, so it has to be released
        // by hand.
        if (adapter.adapter) api.AdapterRelease(adapter.adapter);
        return std::unexpected(
            platform::Error(adapter.message.empty() ? "the GPU layer offers none" : adapter.message)
                .context("no graphics adapter"));
    }
    gpu.adapter = adapter.adapter;
    gpu.adapter_info = describe(api, gpu.adapter);

    // The adapter's own limits: Compatibility adapters offer less than Core's defaults.
    Limits limits{};
    if (api.AdapterGetLimits(gpu.adapter, &limits) != status::Success)
        return std::unexpected(platform::Error("the adapter tells no limits").context("no graphics device"));
    DeviceDescriptor descriptor{};
    descriptor.label = view_of("zemvar");
    descriptor.requiredLimits = &limits;
    descriptor.defaultQueue.label = view_of("zemvar");
    // The loss may be reported at any moment, not just during a wait. The handlers hold the
    // address of the shared GpuEvents, not of gpu, so moving the returned Gpu does not invalidate
    // it.
    descriptor.deviceLostCallbackInfo = {nullptr, callback_mode::AllowSpontaneous,
                                         reinterpret_cast<void*>(&device_lost), gpu.events.get(), nullptr};
    descriptor.uncapturedErrorCallbackInfo = {nullptr, reinterpret_cast<void*>(&uncaptured_error),
                                              gpu.events.get(), nullptr};
    DeviceAnswer device;
    CallbackInfo device_callback{nullptr, callback_mode::WaitAnyOnly, reinterpret_cast<void*>(&device_answer),
                                 &device, nullptr};
    Future requested = api.AdapterRequestDevice(gpu.adapter, &descriptor, device_callback);
    if (auto waited = gpu.wait(requested, kGpuWaitLimit); !waited)
        return std::unexpected(std::move(waited.error()).context("no graphics device"));
    if (device.status != request_status::Success || !device.device) {
        if (device.device) api.DeviceRelease(device.device);
        return std::unexpected(
            platform::Error(device.message.empty() ? "the adapter refused" : device.message)
                .context("no graphics device"));
    }
    gpu.device = device.device;
    gpu.queue = api.DeviceGetQueue(gpu.device);
    gpu.limits = limits;
    // Drops the chain pointer so that the stored copy does not refer to structures outside itself.
    gpu.limits.nextInChain = nullptr;
    return gpu;
}

platform::Result<Gpu> open_gpu_headless(HeadlessBackend backend) {
    // Mesa's EGL then needs no display server; a value set by the user is kept.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    HV_TRY_ASSIGN(const Api* api, wgpu::api());
    HV_TRY_ASSIGN(Instance instance, create_instance(*api));
    // Passing no events makes request_device create its own, reachable through the returned Gpu;
    // Undefined selects preferred_backend().
    return request_device(*api, instance, nullptr, nullptr,
                          backend == HeadlessBackend::Null ? backend::Null : backend::Undefined);
}

}  // namespace halvore::render
