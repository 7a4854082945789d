// The window system's handle of an SDL window. Alone in its file: the X11 headers that
// SDL_syswm.h brings define macros (Status, None, Bool) that clash with names elsewhere.
#include "app/window.hpp"

#include <SDL_syswm.h>

namespace halvore::app {

std::optional<NativeHandle> native_handle(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return std::nullopt;
    NativeHandle out;
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
        case SDL_SYSWM_X11:
            out.system = NativeHandle::System::X11;
            out.display = info.info.x11.display;
            out.window = static_cast<uint64_t>(info.info.x11.window);
            return out;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
        case SDL_SYSWM_WAYLAND:
            out.system = NativeHandle::System::Wayland;
            out.display = info.info.wl.display;
            out.surface = info.info.wl.surface;
            return out;
#endif
        default: return std::nullopt;
    }
}

}  // namespace halvore::app
