/*
 * Checks how the game window picks its size, shrinks its icon, turns key and pointer events into
 * actions, and reports a graphics device that fails. Most tests use a detached window or plain
 * functions, so they need no display; events go straight into handle_event, whose result says
 * whether the program acts on the event, swallows it or passes it on. That window keeps state
 * between events, such as modifiers, the held shortcut key and the pointer, so the order of the
 * calls matters. One test does draw, into a target of its own.
 */
#include "app/window.hpp"

#include <gtest/gtest.h>

namespace halvore::app {
namespace {

TEST(WindowSize, ChosenFromTheMonitorOrTheAskedSize) {
    struct Case {
        bool has_size;
        Size asked;
        // Empty when no monitor is known; the choice then cannot be limited by a screen.
        std::optional<Size> monitor;
        Size want;
    };
    // With a monitor and no asked size, the result is smaller than the monitor in both directions:
    // 1366×768 gives 800×600. An asked 600×400 is raised to 640×480, and 2000×1000, wider than its
    // 1920×1080 monitor, gives the same 1366×768 as no request at all. Without a monitor 1600×900
    // is kept, but 1700×800 falls back to 1280×720.
    const Case cases[] = {
        {false, {}, Size{1920, 1080}, {1366, 768}},
        {false, {}, Size{2560, 1440}, {1920, 1080}},
        {false, {}, Size{1366, 768}, {800, 600}},
        {false, {}, Size{1280, 720}, {640, 480}},
        {false, {}, std::nullopt, {1280, 720}},
        {true, {600, 400}, Size{1920, 1080}, {640, 480}},
        {true, {2000, 1000}, Size{1920, 1080}, {1366, 768}},
        {true, {1700, 800}, std::nullopt, {1280, 720}},
        {true, {1600, 900}, std::nullopt, {1600, 900}},
    };
    for (const Case& c : cases) {
        WindowParams params;
        params.has_size = c.has_size;
        params.width = c.asked.width;
        params.height = c.asked.height;
        const Size got = choose_window_size(params, c.monitor);
        EXPECT_EQ(got, c.want) << c.asked.width << "x" << c.asked.height << " on "
                               << (c.monitor ? c.monitor->width : 0) << "x" << (c.monitor ? c.monitor->height : 0);
    }
    // Physical pixels are divided by the display scale: 2880 / 1.5 = 1920 and 1620 / 1.5 = 1080.
    // The choice is then made from that logical size and agrees with the first row of the table.
    EXPECT_EQ(logical_size({2880, 1620}, 1.5), (Size{1920, 1080}));
    EXPECT_EQ(choose_window_size({}, logical_size({2880, 1620}, 1.5)), (Size{1366, 768}));
}

TEST(WindowSize, DisplayModesFitTheMonitor) {
    // The monitor's own size counts as fitting, so 1366×768 ends the list; with no monitor nothing
    // is filtered out and the full list of 14 comes back.
    EXPECT_EQ(display_modes_for(Size{1366, 768}),
              (std::vector<Size>{{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1366, 768}}));
    EXPECT_EQ(display_modes_for(std::nullopt).size(), 14u);
}

TEST(WindowIcon, AveragesBlocksWeightedByAlpha) {
    // A 2×2 picture into one pixel: red at alpha 255, blue at alpha 85, two clear pixels.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 85, 9, 9, 9, 0, 9, 9, 9, 0};
    auto icon = reduce_icon(rgba, 2, 1);
    ASSERT_TRUE(icon);
    // Colours are weighted by alpha and rounded down: red is 255 × 255 / 340 = 191.25, blue 255 ×
    // 85 / 340 = 63.75. The 9s of the clear pixels weigh nothing, so green stays 0. Alpha is a
    // plain mean over all four pixels, 340 / 4 = 85.
    EXPECT_EQ(*icon, (std::vector<uint8_t>{191, 0, 63, 85}));
    // A target larger than the source has no blocks to average, so the result is empty.
    EXPECT_FALSE(reduce_icon(rgba, 2, 3));
    const auto big = icon_picture();
    // The icon picture is 1024 pixels a side, which gives blocks of 32×32 here and 4×4 for the 256
    // pixel icon.
    EXPECT_EQ(reduce_icon(big, 1024, 32)->size(), 32u * 32 * 4);
    EXPECT_EQ(reduce_icon(big, 1024, 256)->size(), 256u * 256 * 4);
}

// Key events for the full-screen shortcut: one toggle per press however long it is held.
TEST(WindowShortcuts, AltEnterAndF11) {
    struct Step {
        SDL_Keycode key;
        bool pressed, repeat;
        uint32_t modifiers;
        WindowEventUse want;
    };
    // The steps share one window, so each depends on those before it. A repeat or release of the
    // key that toggled is swallowed, so the rest of the program never sees half a key press.
    // Return needs Alt, while F11 is passed on when Alt is down; an extra Control does not stop
    // Alt with keypad Enter.
    const Step steps[] = {
        {SDLK_RETURN, true, false, kAlt, WindowEventUse::ToggleFullscreen},
        {SDLK_RETURN, true, true, kAlt, WindowEventUse::Consumed},
        {SDLK_RETURN, false, false, kAlt, WindowEventUse::Consumed},
        {SDLK_RETURN, true, false, 0, WindowEventUse::PassOn},
        {SDLK_F11, true, false, kAlt, WindowEventUse::PassOn},
        {SDLK_F11, true, false, 0, WindowEventUse::ToggleFullscreen},
        {SDLK_F11, false, false, 0, WindowEventUse::Consumed},
        {SDLK_KP_ENTER, true, false, kAlt | kControl, WindowEventUse::ToggleFullscreen},
    };
    auto window = GameWindow::detached();
    for (const Step& s : steps) {
        WindowEvent mods{WindowEventKind::ModifiersChanged};
        mods.modifiers = s.modifiers;
        // Modifiers arrive as an event of their own and must be handled before the key they apply
        // to.
        window->handle_event(mods);
        WindowEvent key{WindowEventKind::KeyboardInput};
        key.key = s.key;
        key.flag = s.pressed;
        key.repeat = s.repeat;
        EXPECT_EQ(window->handle_event(key), s.want) << SDL_GetKeyName(s.key) << " " << s.pressed << s.repeat;
    }
}

}  // namespace
}  // namespace halvore::app

namespace halvore::app {
namespace {

TEST(GpuWatchTest, OnlyALongRunOfCountedMissesFails) {
    using namespace std::chrono_literals;
    GpuWatch watch{std::nullopt, 0, std::make_shared<render::GpuEvents>()};
    watch.events->set_fault_sink([](const std::string&) {});
    // Times are passed in as offsets from t0, so the test covers half a minute without waiting.
    const auto t0 = Clock::now();
    // 100 misses over a long time do not fail; the 101st after more than 10 s does.
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(count_missing_frame(watch, wgpu::surface_status::Outdated, true, t0 + i * 200ms));
    EXPECT_FALSE(watch.events->failure());
    // The first 100 misses already span 19.8 s, so time alone is not enough; this one passes the
    // count as well. The message names the status of the last miss, Lost, not the earlier
    // Outdated.
    count_missing_frame(watch, wgpu::surface_status::Lost, true, t0 + 30s);
    EXPECT_EQ(watch.events->failure(), "The window has given nothing to draw on for 10 s (Lost).");

    // Timeouts and uncounted misses never count, and they end the run of misses.
    GpuWatch calm{std::nullopt, 0, std::make_shared<render::GpuEvents>()};
    calm.events->set_fault_sink([](const std::string&) {});
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(count_missing_frame(calm, wgpu::surface_status::Timeout, true, t0 + i * 1s));
        EXPECT_FALSE(count_missing_frame(calm, wgpu::surface_status::Lost, false, t0 + i * 1s));
    }
    // An empty start time means no run of misses is open, so the next counted miss begins a new
    // one.
    EXPECT_FALSE(calm.since);
    // Many fast misses are not enough either.
    for (int i = 0; i < 500; ++i) count_missing_frame(calm, wgpu::surface_status::Outdated, true, t0 + i * 1ms);
    // These 500 misses exceed the count but span only 499 ms, far below 10 s.
    EXPECT_FALSE(calm.events->failure());
}

TEST(GpuWatchTest, DeviceHandlersStoreTheFirstFailure) {
    render::GpuEvents events;
    std::vector<std::string> faults;
    events.set_fault_sink([&](const std::string& line) { faults.push_back(line); });
    events.on_error(wgpu::error_type::Validation, "bad pipeline");
    EXPECT_FALSE(events.failure());  // validation errors are only logged
    events.on_error(wgpu::error_type::OutOfMemory, "heap");
    events.on_lost(wgpu::lost_reason::Unknown, "gone");
    // The later loss of the device does not replace the stored message, though all three events
    // still reach the sink.
    EXPECT_EQ(events.failure(), "The graphics card has no memory left.");
    EXPECT_EQ(faults, (std::vector<std::string>{"graphics: validation error: bad pipeline",
                                                "graphics: out of memory: heap",
                                                "the graphics card is lost (Unknown): gone"}));
    render::GpuEvents lost;
    lost.set_fault_sink([](const std::string&) {});
    // A destroyed device counts as a failure unless closing() was called first, as the next case
    // shows.
    lost.on_lost(wgpu::lost_reason::Destroyed, "Device was destroyed.");
    EXPECT_EQ(lost.failure(), "The graphics card stopped answering. Device was destroyed.");
    render::GpuEvents closing;
    closing.closing();
    closing.on_lost(wgpu::lost_reason::Destroyed, "released");
    EXPECT_FALSE(closing.failure());
}

TEST(GpuWatchTest, AdapterDescription) {
    render::AdapterDescription a{"llvmpipe", wgpu::adapter_type::CPU, wgpu::backend::OpenGLES, ""};
    // An empty driver string is written out as the system's driver, so the line never ends in a
    // blank.
    EXPECT_EQ(render::describe_adapter(a), "graphics: llvmpipe (processor), through OpenGL ES, driver the system's");
    a.driver = "Mesa 22";
    a.kind = wgpu::adapter_type::DiscreteGPU;
    a.backend = wgpu::backend::D3D12;
    EXPECT_EQ(render::describe_adapter(a), "graphics: llvmpipe (discrete), through Direct3D 12, driver Mesa 22");
}

}  // namespace
}  // namespace halvore::app

namespace halvore::app {
namespace {

TEST(WindowEvents, PointerFocusAndResizeWithoutAWindow) {
    auto w = GameWindow::detached();
    w->windowed_size = {800, 600};
    WindowEvent moved{WindowEventKind::CursorMoved};
    moved.x = 10;
    moved.y = 20;
    EXPECT_EQ(w->handle_event(moved), WindowEventUse::PassOn);
    EXPECT_EQ(w->last_pointer, (std::pair{10.0, 20.0}));
    EXPECT_EQ(w->handle_event(WindowEvent{WindowEventKind::CursorLeft}), WindowEventUse::PassOn);
    EXPECT_FALSE(w->last_pointer);
    // A held pointer's moves and crossings are the program's own.
    w->pointer_return = std::pair{5.0, 5.0};
    EXPECT_EQ(w->handle_event(moved), WindowEventUse::Consumed);
    EXPECT_EQ(w->handle_event(WindowEvent{WindowEventKind::CursorEntered}), WindowEventUse::Consumed);
    EXPECT_EQ(w->handle_event(WindowEvent{WindowEventKind::CursorLeft}), WindowEventUse::Consumed);
    // Without a window nothing lies inside the client area: a resize forgets the held pointer,
    // and the windowed size is not touched.
    WindowEvent resized{WindowEventKind::Resized};
    resized.width = 1024;
    resized.height = 768;
    EXPECT_EQ(w->handle_event(resized), WindowEventUse::PassOn);
    EXPECT_FALSE(w->pointer_return);
    EXPECT_EQ(w->windowed_size, (Size{800, 600}));
    WindowEvent focus{WindowEventKind::Focused};
    focus.flag = true;
    w->super_down = true;
    w->toggle_key = SDLK_F11;
    // Gaining focus drops the remembered keys, because their release may have gone to another
    // window and would otherwise be waited for in vain.
    w->handle_event(focus);
    EXPECT_TRUE(w->focused);
    EXPECT_FALSE(w->super_down);
    EXPECT_EQ(w->toggle_key, SDLK_UNKNOWN);
    // A pressed Super key blocks the shortcut until the next mouse press.
    WindowEvent super{WindowEventKind::KeyboardInput};
    super.key = SDLK_LGUI;
    super.flag = true;
    w->handle_event(super);
    WindowEvent f11{WindowEventKind::KeyboardInput};
    f11.key = SDLK_F11;
    f11.flag = true;
    EXPECT_EQ(w->handle_event(f11), WindowEventUse::PassOn);
    WindowEvent press{WindowEventKind::MouseInput};
    press.flag = true;
    // The mouse press clears the Super state, so the very same F11 event that was just passed on
    // now toggles.
    w->handle_event(press);
    EXPECT_EQ(w->handle_event(f11), WindowEventUse::ToggleFullscreen);
    EXPECT_FALSE(w->can_draw());
    EXPECT_EQ(w->display_modes().size(), 14u);
}

}  // namespace
}  // namespace halvore::app

namespace halvore::app {
namespace {

TEST(UnseenWindow, DrawsIntoItsOwnTargetWithoutErrors) {
    auto w = GameWindow::unseen(320, 0);
    ASSERT_TRUE(w) << w.error().report();
    EXPECT_TRUE((*w)->is_unseen());
    // A height of 0 is raised to 1, so the target has at least one row.
    EXPECT_EQ((*w)->client_size(), (Size{320, 1}));
    EXPECT_FALSE((*w)->can_draw());
    const uint64_t before = (*w)->renderer().submissions();
    (*w)->draw_and_present(render::kIdentity);
    (*w)->draw_and_present(render::kIdentity);
    // Each draw submits work exactly once, even though can_draw() is false for a window that is
    // not shown.
    EXPECT_EQ((*w)->renderer().submissions(), before + 2);
    (*w)->gpu().api->InstanceProcessEvents((*w)->gpu().instance);
    EXPECT_TRUE((*w)->gpu().events->errors().empty());
}

}  // namespace
}  // namespace halvore::app

namespace halvore::app {
namespace {

TEST(WindowEvents, AltEnterFromSdlEvents) {
    auto w = GameWindow::detached();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    key.key.keysym.mod = KMOD_LALT;
    // One SDL key event yields two window events. The modifiers one goes first, since Return
    // without a known Alt would be passed on.
    const auto mods = modifiers_event_of(key);
    ASSERT_TRUE(mods);
    EXPECT_EQ(mods->modifiers, kAlt);
    w->handle_event(*mods);
    const auto e = window_event_of(key, nullptr);
    ASSERT_TRUE(e);
    EXPECT_EQ(w->handle_event(*e), WindowEventUse::ToggleFullscreen);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // Mouse motion yields no modifiers event, so it cannot disturb the stored modifiers.
    EXPECT_FALSE(modifiers_event_of(motion));
}

}  // namespace
}  // namespace halvore::app
