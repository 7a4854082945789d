#pragma once
// The program's window and its GPU surface: size choice, icon, full screen and its shortcuts, the
// held pointer, and a watch on the GPU that turns a lost device, exhausted GPU memory or a window
// that stops giving frames into one failure message. SDL2 gives the window and its events; the
// surface is made from the window's native handle (Xlib or Wayland here).
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "render/gpu.hpp"
#include "render/renderer.hpp"

namespace halvore::app {

namespace wgpu = render::wgpu;
using Clock = std::chrono::steady_clock;

struct WindowParams {
    bool has_size = false;
    uint32_t width = 0, height = 0;  // logical pixels
    bool fullscreen = false;
    bool throttle = true;
};

struct Size {
    uint32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// The fourteen window sizes in the order the video screen lists them.
inline constexpr Size kWindowSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},  {1152, 864},
                                        {1366, 768},  {1280, 960},  {1600, 900},  {1600, 1200}, {1920, 1080},
                                        {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160}};

// The starting size in logical pixels, for a monitor of this logical size (none: no monitor).
Size choose_window_size(const WindowParams& params, std::optional<Size> monitor);
// A physical rectangle's size at a scale factor, each side rounded to whole logical pixels.
Size logical_size(Size physical, double scale);
// The sizes of the table, in listing order, that fit a monitor (all fourteen without one).
std::vector<Size> display_modes_for(std::optional<Size> monitor);

// size × size RGBA from a square RGBA picture, each output pixel the alpha-weighted average of its
// block; none when the picture is not square or its side not a multiple of `size`.
std::optional<std::vector<uint8_t>> reduce_icon(const std::vector<uint8_t>& rgba, uint32_t side, uint32_t size);
// The program's own 1024×1024 icon picture, drawn in code.
std::vector<uint8_t> icon_picture();

// The loop's view of one window event.
enum class WindowEventKind : uint8_t {
    CloseRequested, Resized, Focused, KeyboardInput, ModifiersChanged, CursorMoved, CursorEntered, CursorLeft,
    MouseInput, Occluded, RedrawRequested, MouseWheel, Moved, Other
};

// Modifier bits, as the program's records keep them.
inline constexpr uint32_t kShift = 0x4, kControl = 0x20, kAlt = 0x100, kSuper = 0x800;

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Other;
    uint32_t width = 0, height = 0;  // Resized, physical pixels
    bool flag = false;               // Focused(f), Occluded(o), key or button pressed
    bool repeat = false;             // KeyboardInput
    SDL_Keycode key = SDLK_UNKNOWN;  // KeyboardInput
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;  // KeyboardInput: the physical key
    uint8_t button = 0;              // MouseInput: SDL_BUTTON_LEFT, _MIDDLE, _RIGHT or another
    double wheel = 0;                // MouseWheel: the vertical turn in lines, up positive
    uint32_t modifiers = 0;          // ModifiersChanged and with every key
    double x = 0, y = 0;             // CursorMoved, physical client pixels
};

enum class WindowEventUse : uint8_t { ToggleFullscreen, Consumed, PassOn };

// The watch on the GPU: the device's failure text (shared with its handlers) and the run of
// frames the surface refused.
struct GpuWatch {
    std::optional<Clock::time_point> since;
    uint32_t count = 0;
    std::shared_ptr<render::GpuEvents> events;
};

// Gives the device's faults to the log; the watch reads the failure text the handlers store.
GpuWatch install_gpu_watch(const std::shared_ptr<render::GpuEvents>& events);

// A surface status other than success. Polls, sleeps 15 ms and counts the miss; true when the
// surface must not be configured again.
bool note_missing_frame(GpuWatch& watch, const render::Gpu& gpu, wgpu::Enum status, bool counting);
// The counting of note_missing_frame at the time `now`, without the poll and the sleep.
bool count_missing_frame(GpuWatch& watch, wgpu::Enum status, bool counting, Clock::time_point now);
std::string surface_status_name(wgpu::Enum status);

class GameWindow {
public:
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The record without a window, surface or device: every operation on the window does
    // nothing or answers no; its client size is `size` (each side at least 1).
    static std::unique_ptr<GameWindow> detached(Size size = {1, 1});
    // The record for a run without a visible window: a headless device and an off-screen target
    // "unseen" of this size (each side at least 1), which draw_and_present renders into.
    static platform::Result<std::unique_ptr<GameWindow>> unseen(
        uint32_t width, uint32_t height, render::HeadlessBackend backend = render::HeadlessBackend::System);
    bool is_unseen() const { return static_cast<bool>(unseen_view_); }

    WindowEventUse handle_event(const WindowEvent& event);
    bool can_draw() const;
    void restore_windowed_size();
    // Frees the pointer and leaves full screen while `show` puts up the crash message.
    template <class F>
    void release_for_crash_message(F&& show) {
        release_for_message();
        const bool full = is_fullscreen();
        if (full) SDL_SetWindowFullscreen(window_, 0);
        show();
        if (full) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    bool set_grab(uint8_t mode);
    void apply_cursor(uint8_t mode);
    bool is_fullscreen() const;
    // Leaves or enters borderless full screen; the new state.
    bool flip_fullscreen();
    // Shows a display mode chosen in the shell: the windowed size to come back to (given to the
    // window at the next restore_windowed_size) and full screen or not. Writes no settings.
    void set_display_mode(bool fullscreen, uint32_t width, uint32_t height);
    // Whether the shell holds the pointer in the window: a throttled, focused full-screen window.
    bool wants_held_pointer() const;
    std::vector<Size> display_modes() const;
    // Client size in physical pixels, each side at least 1.
    Size client_size() const;
    double scale_factor() const;

    // Gets the surface's next texture, draws the frame into it and presents it.
    void draw_and_present(const render::Mat4& view_proj);

    SDL_Window* window() const { return window_; }
    render::Gpu& gpu() { return gpu_; }
    render::Renderer& renderer() { return *renderer_; }
    void set_renderer(render::Renderer renderer) { renderer_ = std::move(renderer); }

    std::optional<std::pair<double, double>> last_pointer;
    std::optional<std::pair<double, double>> pointer_return;
    bool hide_allowed = true;
    bool pointer_shown = true;
    bool return_set = false;
    bool pointer_warped = false;
    uint8_t grab = 0;
    Clock::time_point last_redraw;
    uint32_t modifiers = 0;
    SDL_Keycode toggle_key = SDLK_UNKNOWN;  // none
    Size windowed_size;
    bool saved_fullscreen = false;
    Size start_size;
    bool restore_pending = false;
    bool throttle = true;
    bool focused = false;
    bool super_down = false;
    bool occluded = false;
    Clock::duration acquire_time{};
    GpuWatch gpu_watch;

private:
    friend platform::Result<std::unique_ptr<GameWindow>> create_window(const std::string& title,
                                                                       const WindowParams& params);
    GameWindow() = default;
    void release_grab_to_return();
    void release_for_message();
    WindowEventUse handle_key(const WindowEvent& event);
    void configure_surface();
    bool lock_pointer();

    SDL_Window* window_ = nullptr;
    SDL_Cursor* hidden_pointer_ = nullptr;
    render::Gpu gpu_;
    wgpu::Surface surface_ = nullptr;
    wgpu::SurfaceConfiguration surface_config_{};
    wgpu::Enum view_format_ = 0;
    std::optional<render::Renderer> renderer_;
    render::Owned<wgpu::Texture> unseen_target_;
    render::Owned<wgpu::TextureView> unseen_view_;
};

// Starts SDL's video; "halvore found no screen to open its window on." with SDL's reason.
platform::Status create_event_loop();

// Opens the window and sets up its GPU surface, device and renderer. Logs the adapter and the
// window's mode and size.
platform::Result<std::unique_ptr<GameWindow>> create_window(const std::string& title, const WindowParams& params);

// The window's handle in the window system, for the GPU surface (kept apart from the X11
// headers, whose macros clash with ordinary names).
struct NativeHandle {
    enum class System : uint8_t { X11, Wayland } system = System::X11;
    void* display = nullptr;
    uint64_t window = 0;     // X11
    void* surface = nullptr;  // Wayland
};
std::optional<NativeHandle> native_handle(SDL_Window* window);

// Gives the window its title, a UTF-8 text, whatever the process's locale: the X11 title
// properties are converted through the character locale, which in a "C" locale would take each
// byte of a non-ASCII character for a character of its own.
void set_window_text(SDL_Window* window, const std::string& title);

// Translates one SDL event for the window; none for events that are not the window's.
std::optional<WindowEvent> window_event_of(const SDL_Event& event, const GameWindow* window);
// The ModifiersChanged event that goes before a key event, with the key's modifiers.
std::optional<WindowEvent> modifiers_event_of(const SDL_Event& event);

}  // namespace halvore::app
