/*
 * Makes the program's window on SDL, ties a GPU surface and renderer to it, and turns SDL events
 * into the window's own event type. create_event_loop must succeed first, because create_window
 * asks SDL for the monitor and the window. SDL events then pass through window_event_of and
 * handle_event, which keep the focus, size and pointer state and say whether the caller should act
 * on the event, ignore it or flip fullscreen. draw_and_present reads part of that state to decide
 * whether to draw, and reports frames that fail to come through the GPU watch. A window can also
 * exist without SDL, either drawing into a texture or holding nothing but a size, so most methods
 * test window_ first.
 */
#include "app/window.hpp"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "formats/log.hpp"

namespace halvore::app {
namespace {

using namespace render::wgpu;

// The largest size a caller may ask for when no monitor can be measured; a larger request becomes
// kFallback.
constexpr Size kNoMonitorLimit{1600, 900};
constexpr Size kFallback{1280, 720};
constexpr Size kMinimum{640, 480};

// Picks from the table by fitting 80% of the monitor, searching from the last entry back and
// taking the first that fits both ways. On a 1920x1080 monitor the limit is 1536x864. When no
// entry fits, the result is kMinimum, even on a monitor smaller than that.
Size table_choice(Size monitor) {
    const double w = 0.8 * monitor.width;
    const double h = 0.8 * monitor.height;
    for (auto it = std::rbegin(kWindowSizes); it != std::rend(kWindowSizes); ++it)
        if (it->width <= w && it->height <= h) return *it;
    return kMinimum;
}

// Gives SDL's display 0 with its bounds, or none when SDL lists no display or cannot measure it.
// The callers then go on without a monitor and leave the placing to SDL.
std::optional<std::pair<int, SDL_Rect>> primary_monitor() {
    const int count = SDL_GetNumVideoDisplays();
    if (count < 1) return std::nullopt;
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) return std::nullopt;
    return std::pair{0, bounds};
}

// Takes 96 dots per inch as scale 1, so 144 gives 1.5. The negated comparison also turns an
// undefined density into 1.0, and so keeps the divisions that follow away from zero.
double monitor_scale(int display) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) != 0 || !(hdpi > 0)) return 1.0;
    return hdpi / 96.0;
}

// The monitor's position and size in logical pixels.
std::pair<std::pair<int, int>, Size> monitor_logical_rect(int display, const SDL_Rect& bounds) {
    // A 2880x1620 monitor at scale 1.5 becomes 1920x1080. The position is divided by the same
    // scale as the size, so that centred can add the two together.
    const double scale = monitor_scale(display);
    const Size size = logical_size({static_cast<uint32_t>(std::max(bounds.w, 0)), static_cast<uint32_t>(std::max(bounds.h, 0))}, scale);
    return {{static_cast<int>(std::lround(bounds.x / scale)), static_cast<int>(std::lround(bounds.y / scale))}, size};
}

// Halves the room left over on each axis: 1280x720 on 1920x1080 is moved by 320 and 180. The sizes
// are unsigned, so the difference is taken in 64 signed bits; a window larger than the monitor
// then gets offset 0 and not a huge wrapped number.
std::pair<int, int> centred(std::pair<int, int> at, Size monitor, Size size) {
    const int dx = static_cast<int>(std::max<int64_t>(int64_t{monitor.width} - size.width, 0) / 2);
    const int dy = static_cast<int>(std::max<int64_t>(int64_t{monitor.height} - size.height, 0) / 2);
    return {at.first + dx, at.second + dy};
}

// Failing to make the icon is not an error: the window just keeps the icon it has.
void set_icon(SDL_Window* window) {
    // SDL 2 takes one picture and gives each place the size it needs; the larger one serves best.
    auto icon = reduce_icon(icon_picture(), 1024, 256);
    if (!icon) return;
    // The surface borrows the icon's bytes without copying them, so icon must outlive it.
    // SDL_SetWindowIcon keeps its own copy, which is why both can go at the end of the function.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->data(), 256, 256, 32, 256 * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// Makes the drawing surface from the window's native handle. The caller owns the surface it
// returns and must release it.
platform::Result<Surface> make_surface(const Api& api, Instance instance, SDL_Window* window) {
    const auto native = native_handle(window);
    if (!native) return platform::fail(fmt::format("the window has no X11 or Wayland handle: {}", SDL_GetError()));
    SurfaceDescriptor descriptor{};
    descriptor.label = view_of("zemvar");
    // Both sources are declared outside the branches because the descriptor only points at the
    // chosen one, which must still exist when InstanceCreateSurface reads the chain.
    SurfaceSourceXlibWindow xlib{};
    SurfaceSourceWaylandSurface wayland{};
    if (native->system == NativeHandle::System::X11) {
        xlib.display = native->display;
        xlib.window = native->window;
        descriptor.nextInChain = &xlib.chain;
    } else {
        wayland.display = native->display;
        wayland.surface = native->surface;
        descriptor.nextInChain = &wayland.chain;
    }
    Surface surface = api.InstanceCreateSurface(instance, &descriptor);
    if (!surface) return platform::fail("the GPU layer cannot draw on the window");
    return surface;
}

// A format counts as sRGB when its plain twin is a different format; a plain format is its own
// twin.
bool is_srgb(Enum format) { return render::non_srgb_twin(format) != format; }

}  // namespace

// Divides physical pixels by the scale and rounds to the nearest whole: 2560x1440 at 2.0 gives
// 1280x720. A zero, negative or undefined scale counts as 1.
Size logical_size(Size physical, double scale) {
    if (!(scale > 0)) scale = 1.0;
    return {static_cast<uint32_t>(std::lround(physical.width / scale)),
            static_cast<uint32_t>(std::lround(physical.height / scale))};
}

// Without an asked size the table decides, or kFallback when no monitor is known. An asked size is
// first raised to the minimum on each axis, so 320x200 becomes 640x480, and is kept if it fits the
// whole monitor, not just 80% of it. One that is too large on either axis is replaced and not
// clipped: with no monitor, 2560x1440 exceeds 1600x900 and becomes 1280x720.
Size choose_window_size(const WindowParams& params, std::optional<Size> monitor) {
    if (!params.has_size) return monitor ? table_choice(*monitor) : kFallback;
    const Size asked{std::max(params.width, kMinimum.width), std::max(params.height, kMinimum.height)};
    const Size limit = monitor.value_or(kNoMonitorLimit);
    if (asked.width <= limit.width && asked.height <= limit.height) return asked;
    return monitor ? table_choice(*monitor) : kFallback;
}

// Keeps the table's order. Without a monitor there is nothing to compare with, so the whole table
// is offered.
std::vector<Size> display_modes_for(std::optional<Size> monitor) {
    std::vector<Size> out;
    for (const Size& size : kWindowSizes)
        if (!monitor || (size.width <= monitor->width && size.height <= monitor->height)) out.push_back(size);
    return out;
}

// Shrinks a square RGBA picture by averaging blocks of g by g pixels. It returns none unless side
// is a whole multiple of size and the buffer holds exactly side * side pixels, which keeps the
// indexing below within bounds.
std::optional<std::vector<uint8_t>> reduce_icon(const std::vector<uint8_t>& rgba, uint32_t side, uint32_t size) {
    if (size == 0 || side == 0 || side % size != 0 || rgba.size() != size_t{side} * side * 4) return std::nullopt;
    const uint32_t g = side / size;
    std::vector<uint8_t> out(size_t{size} * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // Colours are summed weighted by their alpha, so clear pixels do not darken the edges.
            // At g = 4 the largest sum is 16 * 255 * 255 = 1040400, well within 32 bits.
            uint32_t a = 0, r = 0, gs = 0, b = 0;
            for (uint32_t by = 0; by < g; ++by)
                for (uint32_t bx = 0; bx < g; ++bx) {
                    const uint8_t* p = &rgba[((size_t{y} * g + by) * side + (size_t{x} * g + bx)) * 4];
                    a += p[3];
                    r += uint32_t{p[0]} * p[3];
                    gs += uint32_t{p[1]} * p[3];
                    b += uint32_t{p[2]} * p[3];
                }
            // A fully clear block has alpha sum 0; dividing by 1 instead leaves its colour at 0.
            // With 8 opaque pixels of red 224 and 8 clear ones, a is 2040 and r is 456960, so red
            // stays 224 while the alpha becomes 2040 / 16 = 127.
            const uint32_t d = a == 0 ? 1 : a;
            uint8_t* o = &out[(size_t{y} * size + x) * 4];
            o[0] = static_cast<uint8_t>(r / d);
            o[1] = static_cast<uint8_t>(gs / d);
            o[2] = static_cast<uint8_t>(b / d);
            o[3] = static_cast<uint8_t>(a / (g * g));
        }
    return out;
}

std::vector<uint8_t> icon_picture() {
    // A steel disc with an amber ring, on a clear ground.
    constexpr uint32_t side = 1024;
    std::vector<uint8_t> rgba(size_t{side} * side * 4, 0);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            // The half pixel measures from pixel centres, which keeps the disc symmetrical. r is 0
            // in the middle and 1 at the middle of each side, so the corners lie beyond 1 and stay
            // clear.
            const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy) / (side / 2.0);
            uint8_t* p = &rgba[(size_t{y} * side + x) * 4];
            if (r < 0.62) {
                // The grey darkens outwards from 150 to about 112 at the disc's edge, so adding 12
                // for the blue cannot overflow the byte.
                const auto shade = static_cast<uint8_t>(150 - 60 * r);
                p[0] = shade, p[1] = shade, p[2] = static_cast<uint8_t>(shade + 12), p[3] = 255;
            } else if (r < 0.94) {
                p[0] = 224, p[1] = 150, p[2] = 40, p[3] = 255;
            }
        }
    return rgba;
}

// Sends the GPU's fault lines to the log and starts a watch with no run of missing frames. The
// events object is shared with the Gpu, so a failure stored through the watch is seen by whoever
// holds either one.
GpuWatch install_gpu_watch(const std::shared_ptr<render::GpuEvents>& events) {
    events->set_fault_sink([](const std::string& line) { formats::log_fault(line); });
    return GpuWatch{std::nullopt, 0, events};
}

std::string surface_status_name(Enum status) {
    switch (status) {
        case surface_status::SuccessOptimal: return "Success";
        case surface_status::SuccessSuboptimal: return "Suboptimal";
        case surface_status::Timeout: return "Timeout";
        case surface_status::Outdated: return "Outdated";
        case surface_status::Lost: return "Lost";
        default: return "Validation";
    }
}

// Called when the surface gave no texture. Processing events lets waiting GPU callbacks run, and
// the 15 ms sleep keeps the caller from spinning while no frame is there to pace it.
bool note_missing_frame(GpuWatch& watch, const render::Gpu& gpu, Enum status, bool counting) {
    gpu.api->InstanceProcessEvents(gpu.instance);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    return count_missing_frame(watch, status, counting, Clock::now());
}

// Keeps the record of one unbroken run of missing frames and returns true only for a timeout,
// which tells draw_and_present to leave the surface configured as it is. The time is passed in, so
// the rule itself never reads the clock.
bool count_missing_frame(GpuWatch& watch, Enum status, bool counting, Clock::time_point now) {
    // The GPU layer has no "Occluded" status; a hidden window is not drawn at all (can_draw).
    const bool waiting = status == surface_status::Timeout;
    // A timeout, or a time when misses are not to be counted, ends the run, so the ten seconds
    // must start again from the next counted miss.
    if (waiting || !counting) {
        watch.since.reset();
        return waiting;
    }
    // Only the first miss of a run is logged; otherwise a lasting failure would write a line for
    // every frame tried.
    if (!watch.since) {
        formats::log_fault(fmt::format("the window gives no frame: {}", surface_status_name(status)));
        watch.since = now;
        watch.count = 1;
    } else {
        ++watch.count;
    }
    // Both limits must be passed: more than 100 misses and more than 10 s since the first. A few
    // misses spread over a long stall, or many in a quick burst, are therefore not enough to store
    // a failure.
    if (watch.count > 100 && now - *watch.since > std::chrono::seconds(10))
        watch.events->store_failure(fmt::format("The window has given nothing to draw on for 10 s ({}).",
                                                surface_status_name(status)));
    return false;
}

platform::Status create_event_loop() {
    constexpr const char* kNoScreen = "halvore found no screen to open its window on.";
#if defined(__linux__)
    // Only the window systems that the GPU surface can draw on, and only those that are there;
    // never the bare console. SDL_VIDEODRIVER, when set, still decides.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string drivers;
    // With both variables set the list is "x11,wayland", which SDL tries from left to right. A
    // variable that is set but empty counts as not there.
    if (x11 && *x11) drivers = "x11";
    if (wayland && *wayland) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty() && !std::getenv("SDL_VIDEODRIVER"))
        return std::unexpected(platform::Error("neither DISPLAY nor WAYLAND_DISPLAY is set").context(kNoScreen));
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return std::unexpected(platform::Error(SDL_GetError()).context(kNoScreen));
    if (SDL_GetNumVideoDisplays() < 1) {
        // The message is copied before SDL_Quit, since SDL owns the text that SDL_GetError points
        // to.
        std::string why = SDL_GetError();
        SDL_Quit();
        return std::unexpected(platform::Error(why.empty() ? "the window system lists no screen" : why).context(kNoScreen));
    }
    return {};
}

// Builds the window in a fixed order: SDL window, surface, device, surface format, renderer. Each
// step needs the one before it: the adapter is asked for with the surface it must draw on, and the
// renderer needs the format chosen from what that adapter offers.
platform::Result<std::unique_ptr<GameWindow>> create_window(const std::string& title, const WindowParams& params) {
    std::unique_ptr<GameWindow> w(new GameWindow());
    std::optional<Size> monitor;
    std::pair<int, int> monitor_at{0, 0};
    if (auto primary = primary_monitor()) {
        auto [at, size] = monitor_logical_rect(primary->first, primary->second);
        monitor = size;
        monitor_at = at;
    }
    const Size size = choose_window_size(params, monitor);
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    // Without a monitor x and y stay undefined and SDL places the window.
    if (monitor) std::tie(x, y) = centred(monitor_at, *monitor, size);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (params.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow(title.c_str(), x, y, static_cast<int>(size.width), static_cast<int>(size.height), flags);
    if (!w->window_) return platform::fail(fmt::format("the window cannot be made: {}", SDL_GetError()));
    SDL_SetWindowMinimumSize(w->window_, static_cast<int>(kMinimum.width), static_cast<int>(kMinimum.height));
    set_icon(w->window_);
    {
        std::vector<uint8_t> clear(32 * 32 * 4, 0);  // SDL copies the picture into the cursor
        if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(clear.data(), 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_RGBA32)) {
            w->hidden_pointer_ = SDL_CreateColorCursor(s, 0, 0);
            SDL_FreeSurface(s);
        }
    }
    w->windowed_size = size;
    w->start_size = size;
    // A window that starts fullscreen has not yet had its windowed size applied. restore_pending
    // remembers this until restore_windowed_size finds the window out of fullscreen.
    w->saved_fullscreen = params.fullscreen;
    w->restore_pending = params.fullscreen;
    w->throttle = params.throttle;
    w->last_redraw = Clock::now();

    HV_TRY_ASSIGN(const Api* api, render::wgpu::api());
    HV_TRY_ASSIGN(Instance instance, render::create_instance(*api));
    auto surface = make_surface(*api, instance, w->window_);
    if (!surface) {
        // At this point nothing else owns the instance, so it is released by hand.
        api->InstanceRelease(instance);
        return std::unexpected(surface.error());
    }
    w->surface_ = *surface;
    HV_TRY_ASSIGN(w->gpu_, render::request_device(*api, instance, w->surface_, nullptr));
    w->gpu_watch = install_gpu_watch(w->gpu_.events);

    SurfaceCapabilities caps{};
    if (api->SurfaceGetCapabilities(w->surface_, w->gpu_.adapter, &caps) != status::Success || caps.formatCount == 0) {
        api->SurfaceCapabilitiesFreeMembers(caps);
        return platform::fail("the surface does not suit the adapter");
    }
    // Takes the first sRGB format offered, or the first of all when there is none. The list
    // belongs to caps, so the choice is copied out before the members are freed.
    Enum format = caps.formats[0];
    for (size_t i = 0; i < caps.formatCount; ++i)
        if (is_srgb(caps.formats[i])) {
            format = caps.formats[i];
            break;
        }
    api->SurfaceCapabilitiesFreeMembers(caps);
    // The Compatibility level has no views in another format: the surface is configured in the
    // plain twin, through which the renderer draws display-space values as they are.
    w->view_format_ = render::non_srgb_twin(format);
    w->surface_config_.device = w->gpu_.device;
    w->surface_config_.format = w->view_format_;
    w->surface_config_.usage = texture_usage::RenderAttachment;
    // Fifo shows frames in step with the screen's refresh, so waiting for the next texture can
    // hold the loop back.
    w->surface_config_.presentMode = present_mode::Fifo;
    w->surface_config_.alphaMode = alpha_mode::Auto;
    w->configure_surface();

    formats::log_line("{}", render::describe_adapter(w->gpu_.adapter_info));
    const Size physical = w->client_size();
    formats::log_line("{}: {} x {}, at {} times the size", w->is_fullscreen() ? "fullscreen" : "a window",
                      physical.width, physical.height, w->scale_factor());
    // The renderer is given the format chosen above, not its plain twin, although the views it
    // draws into use the twin.
    w->renderer_ = render::Renderer::create(w->gpu_, format);
    return w;
}

// A window with neither an SDL window nor a GPU. surface_config_ serves only to carry the size
// that client_size reports, and draw_and_present returns without drawing.
std::unique_ptr<GameWindow> GameWindow::detached(Size size) {
    std::unique_ptr<GameWindow> w(new GameWindow());
    w->surface_config_.width = size.width;
    w->surface_config_.height = size.height;
    w->last_redraw = Clock::now();
    return w;
}

// Makes a target that is drawn to but never shown. It needs neither SDL nor a screen, and once
// unseen_view_ is set, client_size and draw_and_present take their other path.
platform::Result<std::unique_ptr<GameWindow>> GameWindow::unseen(uint32_t width, uint32_t height,
                                                                 render::HeadlessBackend backend) {
    std::unique_ptr<GameWindow> w(new GameWindow());
    HV_TRY_ASSIGN(w->gpu_, render::open_gpu_headless(backend));
    w->gpu_watch = install_gpu_watch(w->gpu_.events);
    const Api& api = *w->gpu_.api;
    // A plain RGBA texture: the Compatibility level has no view in another format, and the
    // renderer draws the sRGB format's display-space values through its plain twin anyway.
    TextureDescriptor texture{};
    texture.label = view_of("unseen");
    // A texture may not have a side of 0, so each is raised to at least 1; the surface size below
    // is read back from here to stay the same as the texture's.
    texture.size = {std::max(width, 1u), std::max(height, 1u), 1};
    texture.format = texture_format::RGBA8Unorm;
    // CopySrc allows the finished picture to be copied out of the texture.
    texture.usage = texture_usage::RenderAttachment | texture_usage::CopySrc;
    // Each handle is stored with the function that releases it.
    w->unseen_target_ = {api.DeviceCreateTexture(w->gpu_.device, &texture), api.TextureRelease};
    w->unseen_view_ = {api.TextureCreateView(w->unseen_target_.get(), nullptr), api.TextureViewRelease};
    w->surface_config_.format = texture_format::RGBA8Unorm;
    w->surface_config_.width = texture.size.width;
    w->surface_config_.height = texture.size.height;
    w->renderer_ = render::Renderer::create(w->gpu_, texture_format::RGBA8UnormSrgb);
    w->pointer_shown = false;
    w->hide_allowed = false;
    w->last_redraw = Clock::now();
    return w;
}

// Gives the pointer back first, while the window still exists, then takes the GPU objects down
// before the device and the surface before the window it draws on.
GameWindow::~GameWindow() {
    if (window_) {
        if (grab != 0) {
            SDL_SetRelativeMouseMode(SDL_FALSE);
            SDL_SetWindowGrab(window_, SDL_FALSE);
            grab = 0;
        }
        if (pointer_return) {
            SDL_WarpMouseInWindow(window_, static_cast<int>(std::lround(pointer_return->first)),
                                  static_cast<int>(std::lround(pointer_return->second)));
            last_pointer = pointer_return;
            pointer_return.reset();
            pointer_warped = true;
        }
        // pointer_shown is set so that apply_cursor shows the default cursor, which also takes the
        // transparent one out of use before it is freed.
        pointer_shown = true;
        apply_cursor(0);
    }
    renderer_.reset();
    unseen_view_.reset();
    unseen_target_.reset();
    if (surface_ && gpu_.api) {
        gpu_.api->SurfaceUnconfigure(surface_);
        gpu_.api->SurfaceRelease(surface_);
    }
    gpu_ = render::Gpu();
    if (hidden_pointer_) SDL_FreeCursor(hidden_pointer_);
    if (window_) SDL_DestroyWindow(window_);
}

// The size in physical pixels, never below 1 on either axis so that it can always configure a
// surface. For that reason it cannot tell an empty window; can_draw asks SDL itself.
Size GameWindow::client_size() const {
    if (unseen_view_ || !window_)
        return {std::max<uint32_t>(surface_config_.width, 1), std::max<uint32_t>(surface_config_.height, 1)};
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSizeInPixels(window_, &w, &h);
    return {static_cast<uint32_t>(std::max(w, 1)), static_cast<uint32_t>(std::max(h, 1))};
}

// Pixels per SDL window unit, from the widths alone: 3840 pixels across 1920 units is 2.0.
double GameWindow::scale_factor() const {
    if (!window_) return 1.0;
    int lw = 0, lh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &lw, &lh);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    return lw > 0 ? static_cast<double>(pw) / lw : 1.0;
}

bool GameWindow::is_fullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Must run again after the window's pixel size changes and when the surface stops giving textures.
void GameWindow::configure_surface() {
    const Size size = client_size();
    surface_config_.width = size.width;
    surface_config_.height = size.height;
    gpu_.api->SurfaceConfigure(surface_, &surface_config_);
}

// False for a window that is hidden, minimised or without area, where asking for a texture could
// wait or fail without anything being wrong.
bool GameWindow::can_draw() const {
    if (!window_ || occluded) return false;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    if (w == 0 || h == 0) return false;
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) == 0;
}

void GameWindow::draw_and_present(const render::Mat4& view_proj) {
    if (unseen_view_) {
        renderer_->render_frame(gpu_, unseen_view_.get(), surface_config_.width, surface_config_.height, view_proj);
        return;
    }
    // Not drawing on purpose is no missing frame, so any run under way is ended.
    if (!surface_ || !can_draw()) {
        gpu_watch.since.reset();
        return;
    }
    const Api& api = *gpu_.api;
    const Size size = client_size();
    if (size.width != surface_config_.width || size.height != surface_config_.height) configure_surface();
    const auto asked = Clock::now();
    SurfaceTexture next{};
    api.SurfaceGetCurrentTexture(surface_, &next);
    // Records how long the surface kept us waiting for a texture, apart from the time spent
    // drawing.
    acquire_time = Clock::now() - asked;
    if (next.status != surface_status::SuccessOptimal && next.status != surface_status::SuccessSuboptimal) {
        if (next.texture) api.TextureRelease(next.texture);
        // Misses count only while the window has the focus or throttling is off. Anything but a
        // timeout also has the surface configured anew, so that the next frame can try again.
        if (!note_missing_frame(gpu_watch, gpu_, next.status, !throttle || focused)) configure_surface();
        return;
    }
    gpu_watch.since.reset();
    TextureViewDescriptor view{};
    view.format = view_format_;
    TextureView target = api.TextureCreateView(next.texture, &view);
    renderer_->render_frame(gpu_, target, surface_config_.width, surface_config_.height, view_proj);
    // The frame is presented before the view and the texture are released; these releases give up
    // only our own references.
    api.SurfacePresent(surface_);
    api.TextureViewRelease(target);
    api.TextureRelease(next.texture);
    api.InstanceProcessEvents(gpu_.instance);
}

// Undoes either kind of hold. When pointer_return is set, the pointer is also put back there and
// last_pointer is made to agree. pointer_return is emptied as well, because handle_event swallows
// pointer moves for as long as it is set.
void GameWindow::release_grab_to_return() {
    if (grab != 0) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_SetWindowGrab(window_, SDL_FALSE);
        grab = 0;
    }
    if (pointer_return) {
        const auto at = *pointer_return;
        pointer_return.reset();
        if (window_)
            SDL_WarpMouseInWindow(window_, static_cast<int>(std::lround(at.first)), static_cast<int>(std::lround(at.second)));
        last_pointer = at;
        pointer_warped = true;
    }
}

void GameWindow::release_for_message() {
    if (grab != 0) release_grab_to_return();
    apply_cursor(0);
}

// Holds the pointer by SDL's relative mode and leaves last_pointer set, as set_grab copies it to
// know where the pointer goes back. If no position is known, relative mode is left, the pointer
// put in the middle and the mode entered again. In a window 1281 pixels wide the middle is 640.5,
// rounded to 641.
bool GameWindow::lock_pointer() {
    if (!window_) return false;
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) return false;
    if (last_pointer) return true;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    const Size size = client_size();
    const std::pair<double, double> centre{std::round(size.width / 2.0), std::round(size.height / 2.0)};
    SDL_WarpMouseInWindow(window_, static_cast<int>(centre.first), static_cast<int>(centre.second));
    last_pointer = centre;
    pointer_warped = true;
    return SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
}

// Mode 0 frees the pointer, 1 prefers relative mode and falls back on confining it to the window,
// and any other mode tries these the other way round. The old hold is always released first.
// Returns whether the mode asked for is in force; on failure grab is 0 and the cursor is that of a
// free pointer.
bool GameWindow::set_grab(uint8_t mode) {
    if (mode == grab) return true;
    release_grab_to_return();
    if (mode == 0) {
        apply_cursor(0);
        return true;
    }
    bool held = false;
    if (mode == 1) {
        held = lock_pointer();
        if (!held && window_) {
            SDL_SetWindowGrab(window_, SDL_TRUE);
            // SDL_SetWindowGrab returns nothing, so the result is read back.
            held = SDL_GetWindowGrab(window_) == SDL_TRUE;
        }
    } else {
        apply_cursor(2);
        if (window_) {
            SDL_SetWindowGrab(window_, SDL_TRUE);
            held = SDL_GetWindowGrab(window_) == SDL_TRUE;
        }
        if (!held && lock_pointer()) {
            held = true;
            // Relative mode gives no useful position, so the last one is kept for the release.
            // With the pointer last at (300, 200), release_grab_to_return puts it back at (300,
            // 200).
            pointer_return = last_pointer;
            return_set = true;
        }
    }
    grab = held ? mode : 0;
    apply_cursor(grab);
    return held;
}

// In mode 2 with hide_allowed the cursor stays enabled, and hiding it means swapping in the
// transparent picture. In the other modes it is switched off through SDL. With pointer_shown
// false, mode 2 thus gives an enabled clear cursor and mode 0 a disabled default one.
void GameWindow::apply_cursor(uint8_t mode) {
    if (!window_) return;
    const bool transparent_mode = mode == 2 && hide_allowed;
    if (transparent_mode && !pointer_shown && hidden_pointer_)
        SDL_SetCursor(hidden_pointer_);
    else
        SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(transparent_mode || pointer_shown ? SDL_ENABLE : SDL_DISABLE);
}

// A new size is only noted here; restore_windowed_size applies it. Fullscreen is flipped at once,
// but only if it differs from what SDL reports.
void GameWindow::set_display_mode(bool fullscreen, uint32_t width, uint32_t height) {
    if (!(Size{width, height} == windowed_size)) {
        windowed_size = {width, height};
        restore_pending = true;
    }
    if (!window_) {
        if (fullscreen) {
            saved_fullscreen = true;
            super_down = false;
        }
        return;
    }
    if (is_fullscreen() == fullscreen) return;
    flip_fullscreen();
    saved_fullscreen = fullscreen;
    super_down = false;
}

// True only for a focused, throttled fullscreen window with no super key noted, since that key
// usually calls up the desktop and needs a free pointer.
bool GameWindow::wants_held_pointer() const {
    return throttle && focused && !super_down && window_ && is_fullscreen();
}

void GameWindow::restore_windowed_size() {
    if (!restore_pending) return;
    if (!window_) {
        restore_pending = false;
        return;
    }
    // While fullscreen the request stays pending, so this can be called again and again until the
    // window has left it.
    if (is_fullscreen()) return;
    restore_pending = false;
    SDL_SetWindowSize(window_, static_cast<int>(windowed_size.width), static_cast<int>(windowed_size.height));
    // Centres on the display the window is on now, which need not be the one it was made on. A
    // failed lookup gives a negative index, taken as display 0.
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) == 0) {
        auto [at, monitor] = monitor_logical_rect(display, bounds);
        auto [x, y] = centred(at, monitor, windowed_size);
        SDL_SetWindowPosition(window_, x, y);
    }
}

// Returns the state asked of SDL, not one read back afterwards. Without a window it returns true
// and changes nothing.
bool GameWindow::flip_fullscreen() {
    if (!window_) return true;
    const bool now_full = !is_fullscreen();
    SDL_SetWindowFullscreen(window_, now_full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return now_full;
}

std::vector<Size> GameWindow::display_modes() const {
    if (!window_) return display_modes_for(std::nullopt);
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) != 0) return display_modes_for(std::nullopt);
    return display_modes_for(monitor_logical_rect(display, bounds).second);
}

// Finds the fullscreen keys, Alt with Enter or F11 alone, and hides the rest of such a keystroke
// from the program. Enter pressed with Alt returns ToggleFullscreen and is kept in toggle_key; its
// repeats and its release are then consumed, and the release clears toggle_key, so the next press
// is judged anew.
WindowEventUse GameWindow::handle_key(const WindowEvent& e) {
    if (e.key == SDLK_UNKNOWN) return WindowEventUse::PassOn;
    // A key press can only reach a window that has the focus, so it corrects a focus event that
    // was missed.
    if (e.flag) focused = true;
    if (e.flag && (e.key == SDLK_LGUI || e.key == SDLK_RGUI)) {
        // The release of the key does not clear super_down; a mouse press, a focus change or a
        // change of display mode does.
        super_down = true;
        if (grab != 0) {
            release_grab_to_return();
            apply_cursor(0);
        }
    }
    // A fresh press of toggle_key, its release having been missed, matches neither test inside and
    // goes on to be judged as a new keystroke.
    if (toggle_key != SDLK_UNKNOWN && e.key == toggle_key) {
        if (e.repeat) {
            if (!e.flag) toggle_key = SDLK_UNKNOWN;
            return WindowEventUse::Consumed;
        }
        if (!e.flag) {
            toggle_key = SDLK_UNKNOWN;
            return WindowEventUse::Consumed;
        }
    } else if (!e.flag || e.repeat) {
        return WindowEventUse::PassOn;
    }
    // Reads the stored modifiers and not those in the event, so the ModifiersChanged event made
    // from the same key must be handled before it.
    const bool alt = (modifiers & kAlt) != 0;
    const bool super = (modifiers & kSuper) != 0 || super_down;
    const bool enter = e.key == SDLK_RETURN || e.key == SDLK_KP_ENTER;
    if ((enter && alt && !super) || (e.key == SDLK_F11 && !alt && !super)) {
        toggle_key = e.key;
        return WindowEventUse::ToggleFullscreen;
    }
    return WindowEventUse::PassOn;
}

// Updates the window's state from one event. Consumed means the caller should drop the event, as
// with pointer moves while relative mode stands in for a confined pointer.
WindowEventUse GameWindow::handle_event(const WindowEvent& e) {
    switch (e.kind) {
        case WindowEventKind::Resized: {
            // Width 0 is how a minimised window is told; it must change neither the hold nor the
            // remembered size.
            if (e.width == 0) return WindowEventUse::PassOn;
            // A return position outside the new size is forgotten: (1500, 400) no longer fits a
            // window 1280 wide. last_pointer goes too, so that lock_pointer picks the middle
            // afresh.
            if (pointer_return && !(window_ && pointer_return->first < e.width && pointer_return->second < e.height)) {
                pointer_return.reset();
                last_pointer.reset();
            }
            // The hold is dropped and taken again for the new size. Releasing comes first because
            // set_grab does nothing when the mode is already in force.
            const uint8_t held = grab;
            release_grab_to_return();
            set_grab(held);
            const bool maximised = window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
            // Only a size of the plain window is remembered. Fullscreen and maximised sizes are
            // left out, and so are those that arrive while a restore is pending, which would
            // otherwise overwrite the size about to be restored.
            if (window_ && !restore_pending && !is_fullscreen() && !maximised) {
                const double s = scale_factor();
                windowed_size = logical_size({e.width, e.height}, s);
            }
            return WindowEventUse::PassOn;
        }
        case WindowEventKind::Focused:
            focused = e.flag;
            super_down = false;
            // The release of a held toggle key may go to another window, so it is no longer waited
            // for.
            toggle_key = SDLK_UNKNOWN;
            if (!e.flag && grab != 0) {
                release_grab_to_return();
                apply_cursor(0);
            }
            return WindowEventUse::PassOn;
        case WindowEventKind::KeyboardInput:
            return handle_key(e);
        case WindowEventKind::ModifiersChanged:
            modifiers = e.modifiers;
            return WindowEventUse::PassOn;
        case WindowEventKind::CursorMoved:
            if (pointer_return) return WindowEventUse::Consumed;
            last_pointer = std::pair{e.x, e.y};
            return WindowEventUse::PassOn;
        case WindowEventKind::CursorEntered:
            return pointer_return ? WindowEventUse::Consumed : WindowEventUse::PassOn;
        case WindowEventKind::CursorLeft:
            if (pointer_return) return WindowEventUse::Consumed;
            // A pointer that left freely has no known position. While it is held, the last one is
            // kept for the return.
            if (grab == 0) last_pointer.reset();
            return WindowEventUse::PassOn;
        case WindowEventKind::MouseInput:
            if (e.flag) super_down = false;
            return WindowEventUse::PassOn;
        case WindowEventKind::Occluded:
            occluded = e.flag;
            return WindowEventUse::PassOn;
        case WindowEventKind::RedrawRequested:
            last_redraw = Clock::now();
            return WindowEventUse::PassOn;
        case WindowEventKind::CloseRequested:
        case WindowEventKind::MouseWheel:
        case WindowEventKind::Moved:
        case WindowEventKind::Other:
            return WindowEventUse::PassOn;
    }
    return WindowEventUse::PassOn;
}

namespace {

uint32_t modifier_bits(Uint16 mod) {
    uint32_t bits = 0;
    if (mod & KMOD_SHIFT) bits |= kShift;
    if (mod & KMOD_CTRL) bits |= kControl;
    if (mod & KMOD_ALT) bits |= kAlt;
    if (mod & KMOD_GUI) bits |= kSuper;
    return bits;
}

}  // namespace

// Makes the modifiers event that goes with a key event; other events give none. One SDL key event
// thus yields two window events, this one and the one from window_event_of.
std::optional<WindowEvent> modifiers_event_of(const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return std::nullopt;
    WindowEvent out{WindowEventKind::ModifiersChanged};
    out.modifiers = modifier_bits(event.key.keysym.mod);
    return out;
}

// Translates one SDL event, or returns none for kinds the program does not use. window may be
// null: the scale is then 1 and a resize carries the default size.
std::optional<WindowEvent> window_event_of(const SDL_Event& event, const GameWindow* window) {
    WindowEvent out;
    const double s = window ? window->scale_factor() : 1.0;
    switch (event.type) {
        case SDL_QUIT: out.kind = WindowEventKind::CloseRequested; return out;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: out.kind = WindowEventKind::CloseRequested; return out;
                // SIZE_CHANGED comes for changes made by the program as well as by the user, so
                // the surface and the hold follow both.
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    out.kind = WindowEventKind::Resized;
                    const Size size = window ? window->client_size() : Size{};
                    out.width = size.width;
                    out.height = size.height;
                    return out;
                }
                // No size is filled in, and handle_event passes over a resize of width 0.
                case SDL_WINDOWEVENT_MINIMIZED: out.kind = WindowEventKind::Resized; return out;  // width 0
                case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = WindowEventKind::Focused; out.flag = true; return out;
                case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = WindowEventKind::Focused; return out;
                case SDL_WINDOWEVENT_MOVED: out.kind = WindowEventKind::Moved; return out;
                case SDL_WINDOWEVENT_ENTER: out.kind = WindowEventKind::CursorEntered; return out;
                case SDL_WINDOWEVENT_LEAVE: out.kind = WindowEventKind::CursorLeft; return out;
                case SDL_WINDOWEVENT_HIDDEN: out.kind = WindowEventKind::Occluded; out.flag = true; return out;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED: out.kind = WindowEventKind::Occluded; return out;
                default: return std::nullopt;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.kind = WindowEventKind::KeyboardInput;
            out.flag = event.type == SDL_KEYDOWN;
            out.repeat = event.key.repeat != 0;
            out.key = event.key.keysym.sym;
            out.scancode = event.key.keysym.scancode;
            out.modifiers = modifier_bits(event.key.keysym.mod);
            return out;
        case SDL_MOUSEMOTION:
            out.kind = WindowEventKind::CursorMoved;
            // SDL gives the position in window units; the scale turns it into pixels, so 400 at
            // 1.5 becomes 600.
            out.x = event.motion.x * s;
            out.y = event.motion.y * s;
            return out;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.kind = WindowEventKind::MouseInput;
            out.flag = event.type == SDL_MOUSEBUTTONDOWN;
            out.button = event.button.button;
            return out;
        case SDL_MOUSEWHEEL:
            out.kind = WindowEventKind::MouseWheel;
            // Some systems report the wheel reversed for natural scrolling; the sign is turned
            // back so that one direction means the same everywhere. The precise value keeps
            // fractions of a notch.
            out.wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY : event.wheel.preciseY;
            return out;
        default: return std::nullopt;
    }
}

// Sets the title under a UTF-8 locale where one can be had, since the window system's text
// conversion may depend on the locale, and then puts the old one back. The locale belongs to the
// whole process, so no other thread should depend on it meanwhile.
void set_window_text(SDL_Window* window, const std::string& title) {
#if defined(_WIN32)
    SDL_SetWindowTitle(window, title.c_str());
#else
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    // Copied, because a later setlocale may overwrite the text that now points to.
    const std::string before = now ? now : "C";
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") || std::setlocale(LC_CTYPE, "en_US.UTF-8");
    SDL_SetWindowTitle(window, title.c_str());
    // If neither locale could be set, nothing was changed and there is nothing to put back.
    if (utf8) std::setlocale(LC_CTYPE, before.c_str());
#endif
}

}  // namespace halvore::app
