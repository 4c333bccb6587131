// The desktop window module (libguideapp_window.so): shows what the program
// draws and turns the mouse into a finger (press, move, lift; the wheel) and
// keys into typing, editing keys and the clipboard. Built as its own shared
// object so that only runs that open a window load SDL and what it pulls in;
// it knows the program only through the table in WindowModule.h.

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/WindowModule.h"
#include "platform/ui/WindowPresent.h"

// Last: on X11 it brings in Xlib and its macros.
#include <SDL_syswm.h>

namespace {

void setError(char* error, size_t size, const std::string& text) {
    if (!error || !size) return;
    std::snprintf(error, size, "%s", text.c_str());
}

// SDL falls back to drivers that show nothing to anyone (offscreen, a console
// framebuffer) when the display named cannot be reached; those are no window.
bool isDesktopDriver(const char* name) {
    if (!name) return false;
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) return true;  // asked for by name: trust it
    return !std::strcmp(name, "x11") || !std::strcmp(name, "wayland") || !std::strcmp(name, "cocoa") ||
           !std::strcmp(name, "windows");
}

struct Sdl {
    SDL_Window* win = nullptr;
    SDL_Surface* stretch = nullptr;  // the frame in the window's format, when it must be stretched
    bool video = false;
    ~Sdl() {
        if (stretch) SDL_FreeSurface(stretch);
        if (win) SDL_DestroyWindow(win);
        if (video) SDL_Quit();
    }
};

// The frame's pixels (straight RGBA) onto the window's surface: the plan's
// rectangles copied as they are, or the whole frame stretched with filtering
// when it is not the window's size. False when nothing could be put there.
bool putFrame(Sdl& sdl, SDL_Surface* surface, const unsigned char* pixels, int pw, int ph,
              const guidewindow::PresentPlan& plan) {
    const Uint32 format = surface->format->format;
    bool ok = true;
    if (plan.stretched) {
        if (sdl.stretch && (sdl.stretch->w != pw || sdl.stretch->h != ph || sdl.stretch->format->format != format)) {
            SDL_FreeSurface(sdl.stretch);
            sdl.stretch = nullptr;
        }
        if (!sdl.stretch) sdl.stretch = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, format);
        ok = sdl.stretch &&
             SDL_ConvertPixels(pw, ph, SDL_PIXELFORMAT_RGBA32, pixels, pw * 4, format, sdl.stretch->pixels,
                               sdl.stretch->pitch) == 0;
        if (ok && SDL_SoftStretchLinear(sdl.stretch, nullptr, surface, nullptr) != 0)
            ok = SDL_BlitScaled(sdl.stretch, nullptr, surface, nullptr) == 0;
        return ok;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    const int bpp = surface->format->BytesPerPixel;
    for (int i = 0; i < plan.count && ok; ++i) {
        const GuideRect& r = plan.rects[i];
        const unsigned char* from = pixels + (size_t(r.y) * size_t(pw) + size_t(r.x)) * 4;
        auto* to = static_cast<unsigned char*>(surface->pixels) + size_t(r.y) * size_t(surface->pitch) + size_t(r.x) * bpp;
        ok = SDL_ConvertPixels(r.width, r.height, SDL_PIXELFORMAT_RGBA32, from, pw * 4, format, to, surface->pitch) == 0;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return ok;
}

// Keys that are no text: editing, moving between fields, closing, scrolling.
int keyFor(const SDL_Keysym& k) {
    const bool ctrl = (k.mod & KMOD_CTRL) != 0;
    const bool shift = (k.mod & KMOD_SHIFT) != 0;
    if (ctrl) {
        switch (k.sym) {
            case SDLK_c: return kGuideKeyCopy;
            case SDLK_x: return kGuideKeyCut;
            case SDLK_v: return kGuideKeyPaste;
            case SDLK_a: return kGuideKeySelectAll;
            case SDLK_INSERT: return kGuideKeyCopy;
            default: return 0;
        }
    }
    switch (k.sym) {
        case SDLK_BACKSPACE: return kGuideKeyBackspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return kGuideKeyReturn;
        case SDLK_DELETE: return shift ? kGuideKeyCut : kGuideKeyDelete;
        case SDLK_INSERT: return shift ? kGuideKeyPaste : 0;
        case SDLK_TAB: return shift ? kGuideKeyBackTab : kGuideKeyTab;
        case SDLK_ESCAPE: return kGuideKeyEscape;
        case SDLK_UP: return shift ? kGuideKeyShiftUp : kGuideKeyUp;
        case SDLK_DOWN: return shift ? kGuideKeyShiftDown : kGuideKeyDown;
        case SDLK_LEFT: return shift ? kGuideKeyShiftLeft : kGuideKeyLeft;
        case SDLK_RIGHT: return shift ? kGuideKeyShiftRight : kGuideKeyRight;
        case SDLK_PAGEUP: return kGuideKeyPageUp;
        case SDLK_PAGEDOWN: return kGuideKeyPageDown;
        case SDLK_HOME: return shift ? kGuideKeyShiftHome : kGuideKeyHome;
        case SDLK_END: return shift ? kGuideKeyShiftEnd : kGuideKeyEnd;
        case SDLK_COPY: return kGuideKeyCopy;
        case SDLK_CUT: return kGuideKeyCut;
        case SDLK_PASTE: return kGuideKeyPaste;
        default: return 0;
    }
}

// Points of content one wheel notch moves.
constexpr double kWheelStep = 40;

// Wakes the event wait when the program posts work from another thread
// (an answer, a decoded picture); one wake queued at a time. On X11 the
// wake is a count on an eventfd the loop sleeps on beside the display's
// connection: no thread but the window's own ever speaks to the display (a
// wake event SDL sends from another thread may reach a window the loop has
// just destroyed, and Xlib ends the process over it). Elsewhere it is an
// SDL event, and SDL wakes its own wait.
struct Waker {
    Uint32 type = 0;
    int fd = -1;
    SDL_atomic_t queued{};
};

void wakeWindow(void* arg) {
    auto* w = static_cast<Waker*>(arg);
    if ((w->fd < 0 && !w->type) || !SDL_AtomicCAS(&w->queued, 0, 1)) return;
    if (w->fd >= 0) {
        const uint64_t one = 1;
        if (::write(w->fd, &one, sizeof one) != ssize_t(sizeof one)) SDL_AtomicSet(&w->queued, 0);
        return;
    }
    SDL_Event e{};
    e.type = w->type;
    if (SDL_PushEvent(&e) != 1) SDL_AtomicSet(&w->queued, 0);
}

// The X11 wait: events SDL has already read come first; else the loop
// sleeps on the display's connection and the wake for up to `ms` (-1: no
// bound), and takes what came.
bool waitX11(int displayFd, Waker& waker, int ms, SDL_Event& e) {
    if (SDL_PollEvent(&e)) return true;
    pollfd fds[2] = {{displayFd, POLLIN, 0}, {waker.fd, POLLIN, 0}};
    if (::poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count = 0;
        if (::read(waker.fd, &count, sizeof count) == ssize_t(sizeof count)) SDL_AtomicSet(&waker.queued, 0);
    }
    return SDL_PollEvent(&e) != 0;
}

// How long the loop may sleep: until the run loop's next work, or until the
// frame limit lets a pending change be drawn; -1 waits for input alone.
int sleepMs(const GuideWindowHost* host, bool dirty, Uint32 sinceDraw) {
    double work = host->secondsUntilWork(host->context);
    long long ms = work < 0 ? -1 : static_cast<long long>(work * 1000.0 + 0.999);
    if (dirty) {
        long long frame = sinceDraw >= 16 ? 0 : 16 - sinceDraw;
        ms = ms < 0 ? frame : std::min(ms, frame);
    }
    return ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int guideapp_run_window(const GuideWindowHost* host, char* error,
                                                                          size_t errorSize) {
    if (!host || host->version != kGuideWindowVersion) {
        setError(error, errorSize, "the window module does not match the program (rebuild both)");
        return kGuideWindowUnavailable;
    }
    Sdl sdl;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        setError(error, errorSize, SDL_GetError());
        return kGuideWindowUnavailable;
    }
    sdl.video = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!isDesktopDriver(driver)) {
        setError(error, errorSize, std::string("no X11 or Wayland display answers; SDL offers only \"") +
                                       (driver ? driver : "none") + "\"");
        return kGuideWindowUnavailable;
    }
    const int w = host->width, h = host->height;
    // The frame goes straight into the window's own pixels (shared memory on
    // X11), not through a GL texture: no GL driver to load, and only the
    // rectangles that changed are sent to the display.
    if (driver && !std::strcmp(driver, "x11")) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl.win = SDL_CreateWindow("guideapp", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Surface* surface = sdl.win ? SDL_GetWindowSurface(sdl.win) : nullptr;
    if (!surface) {
        setError(error, errorSize, SDL_GetError());
        return kGuideWindowUnavailable;
    }
    // Something other than black while the program starts.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    SDL_UpdateWindowSurface(sdl.win);

    if (!host->launch(host->context, error, errorSize)) return kGuideWindowLaunchFailed;

    void* ctx = host->context;
    int displayFd = -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    const bool x11 = SDL_GetWindowWMInfo(sdl.win, &wm) && wm.subsystem == SDL_SYSWM_X11;
    const Window xwindow = x11 ? wm.info.x11.window : 0;
    if (x11 && wm.info.x11.display) displayFd = ConnectionNumber(wm.info.x11.display);
#endif
    // Declared before the unwake below, so it outlives every wake: once the
    // waker is cleared no thread is still in wakeWindow (RunLoop waits them out).
    struct WakeFd {
        int fd = -1;
        ~WakeFd() {
            if (fd >= 0) ::close(fd);
        }
    } wakeFd;
    Waker waker;
    if (displayFd >= 0) wakeFd.fd = waker.fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (waker.fd < 0) {
        displayFd = -1;
        waker.type = SDL_RegisterEvents(1);
        if (waker.type == (Uint32)-1) waker.type = 0;
    }
    host->setWaker(ctx, wakeWindow, &waker);
    // Cleared before the window and the display go, whichever way the loop ends.
    struct Unwake {
        const GuideWindowHost* host;
        ~Unwake() { host->setWaker(host->context, nullptr, nullptr); }
    } unwake{host};
    SDL_StartTextInput();
    bool running = true;
    bool dirty = true;
    bool exposed = true;
    SDL_Surface* shown = nullptr;  // the window surface the frame was last put on
    Uint32 lastDraw = 0;
    bool away = false;             // minimised or hidden: the application is in the background
    bool pressed = false;          // the left button is down: a finger on the glass
    // SDL still counts the left button down from before the window hid (its
    // release went elsewhere), so it drops the next press: that press is
    // made out from the display's own event, or failing that from the
    // pointer's real state at the first move or the release.
    bool stale = false;
    auto staleNow = [] {
        return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) &&
               !(SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK);
    };
    // The display's events come through only while a press may be dropped.
    auto setStale = [&stale](bool on) {
        if (on == stale) return;
        stale = on;
        SDL_EventState(SDL_SYSWMEVENT, on ? SDL_ENABLE : SDL_DISABLE);
    };
    double pointerX = w / 2.0, pointerY = h / 2.0;  // where the pointer is, in points
    while (running) {
        // Sleep until input, a wake from another thread, the next timer or
        // the next frame of a pending change: an idle window takes no CPU.
        SDL_Event e;
        int ms = sleepMs(host, dirty, SDL_GetTicks() - lastDraw);
        bool have = displayFd >= 0 ? waitX11(displayFd, waker, ms, e)
                                   : (ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, ms)) != 0;
        while (have) {
            if (waker.type && e.type == waker.type) SDL_AtomicSet(&waker.queued, 0);
            switch (e.type) {
                case SDL_QUIT:
                    running = false;
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    pointerX = e.button.x;
                    pointerY = e.button.y;
                    if (e.button.button == SDL_BUTTON_LEFT) setStale(false);
                    if (e.button.button == SDL_BUTTON_LEFT && !pressed) {
                        pressed = true;
                        host->touch(ctx, kGuideTouchDown, pointerX, pointerY);
                    }
                    dirty = true;
                    break;
                case SDL_MOUSEMOTION:
                    pointerX = e.motion.x;
                    pointerY = e.motion.y;
                    if (!pressed && (e.motion.state & SDL_BUTTON_LMASK)) {
                        // A drag whose press SDL dropped begins here.
                        if (stale && (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK)) {
                            setStale(false);
                            pressed = true;
                            host->touch(ctx, kGuideTouchDown, pointerX, pointerY);
                        } else if (!stale) {
                            setStale(staleNow());
                        }
                    }
                    if (pressed) {
                        host->touch(ctx, kGuideTouchMove, pointerX, pointerY);
                        dirty = true;
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    pointerX = e.button.x;
                    pointerY = e.button.y;
                    if (e.button.button == SDL_BUTTON_LEFT && !pressed && stale) {
                        // A click whose press SDL dropped.
                        setStale(false);
                        host->touch(ctx, kGuideTouchDown, pointerX, pointerY);
                        pressed = true;
                    }
                    if (e.button.button == SDL_BUTTON_LEFT && pressed) {
                        pressed = false;
                        host->touch(ctx, kGuideTouchUp, pointerX, pointerY);
                    }
                    dirty = true;
                    break;
                case SDL_MOUSEWHEEL: {
                    // Away from the person moves the content down (the view up).
                    double sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
                    // With Ctrl held the wheel zooms, as picture viewers on the desktop do.
                    if ((SDL_GetModState() & KMOD_CTRL) != 0)
                        host->pinch(ctx, pointerX, pointerY, -sign * e.wheel.y * kWheelStep);
                    else
                        host->wheel(ctx, pointerX, pointerY, sign * e.wheel.x * kWheelStep, -sign * e.wheel.y * kWheelStep);
                    dirty = true;
                    break;
                }
                case SDL_TEXTINPUT:
                    host->typeText(ctx, e.text.text);
                    dirty = true;
                    break;
                case SDL_KEYDOWN: {
                    int key = keyFor(e.key.keysym);
                    if (key == kGuideKeyPaste) {
                        // The desktop's clipboard is what a person pastes.
                        if (SDL_HasClipboardText()) {
                            char* text = SDL_GetClipboardText();
                            if (text) host->setClipboard(ctx, text);
                            SDL_free(text);
                        }
                    }
                    if (key) host->pressKey(ctx, key, pointerX, pointerY);
                    dirty = true;
                    break;
                }
                case SDL_WINDOWEVENT:
                    dirty = true;
                    // Shown again or resized: present the frame even when nothing in it changed.
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_SHOWN:
                        case SDL_WINDOWEVENT_EXPOSED:
                        case SDL_WINDOWEVENT_RESIZED:
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_MAXIMIZED: exposed = true; break;
                        default: break;
                    }
                    // Minimised or hidden, the application is in the background
                    // as a phone's is when another takes the screen; shown,
                    // restored or given the focus again, it comes back.
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_MINIMIZED:
                        case SDL_WINDOWEVENT_HIDDEN:
                            if (!away) host->setForeground(ctx, 0);
                            away = true;
                            // The touch ended with the screen (the program cancels it);
                            // the button's release goes elsewhere while hidden.
                            pressed = false;
                            break;
                        case SDL_WINDOWEVENT_SHOWN:
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_MAXIMIZED:
                        case SDL_WINDOWEVENT_FOCUS_GAINED:
                            if (away && !(SDL_GetWindowFlags(sdl.win) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))) {
                                host->setForeground(ctx, 1), away = false;
                                setStale(staleNow());
                            }
                            break;
                        default: break;
                    }
                    break;
#if defined(SDL_VIDEO_DRIVER_X11)
                case SDL_SYSWMEVENT: {
                    // The press SDL is about to drop, seen as it happens: an
                    // ordinary press, held as long as the button is. Its
                    // release SDL does pass on.
                    if (!stale || !xwindow || e.syswm.msg->subsystem != SDL_SYSWM_X11) break;
                    const XEvent& x = e.syswm.msg->msg.x11.event;
                    if (x.type != ButtonPress || x.xbutton.window != xwindow || x.xbutton.button != Button1) break;
                    setStale(false);
                    if (!pressed && !away) {
                        pointerX = x.xbutton.x;
                        pointerY = x.xbutton.y;
                        pressed = true;
                        host->touch(ctx, kGuideTouchDown, pointerX, pointerY);
                        dirty = true;
                    }
                    break;
                }
#endif
                default:
                    break;
            }
            have = SDL_PollEvent(&e) != 0;
        }
        if (host->runOnce(ctx) > 0) dirty = true;
        // Asked to end (Ctrl+C, kill): closed as by the close button.
        if (host->ending(ctx)) break;
        // What the program copied goes to the desktop's clipboard.
        if (const char* copied = host->takeClipboard(ctx)) SDL_SetClipboardText(copied);

        // Drawing is the costly part: only after something happened (input,
        // the window shown again, run-loop work), at most once a display
        // frame; an idle window draws nothing.
        Uint32 now = SDL_GetTicks();
        if (!dirty || now - lastDraw < 16) continue;
        dirty = false;
        lastDraw = now;
        // The window's pixels may be new (resized, another display): then
        // the whole frame goes up, drawn at the scale they need.
        surface = SDL_GetWindowSurface(sdl.win);
        if (!surface) continue;
        const bool fresh = surface != shown;
        int pw = 0, ph = 0, count = 0;
        GuideRect damage[kGuideMaxDamageRects];
        const unsigned char* pixels =
            host->render(ctx, guidewindow::drawScale(w, surface->w), &pw, &ph, damage, &count);
        if (!pixels) continue;
        const auto plan = guidewindow::planPresent(pw, ph, surface->w, surface->h, damage, count, fresh);
        if (plan.count > 0 && putFrame(sdl, surface, pixels, pw, ph, plan)) {
            shown = surface;
            SDL_Rect sent[kGuideMaxDamageRects];
            for (int i = 0; i < plan.count; ++i)
                sent[i] = {plan.rects[i].x, plan.rects[i].y, plan.rects[i].width, plan.rects[i].height};
            // Only what changed goes to the display, unless it must show all again.
            if (exposed) SDL_UpdateWindowSurface(sdl.win);
            else SDL_UpdateWindowSurfaceRects(sdl.win, sent, plan.count);
        } else if (exposed && shown) {
            // Nothing new: the kept pixels are shown again.
            SDL_UpdateWindowSurface(sdl.win);
        }
        exposed = false;
    }
    SDL_StopTextInput();
    return kGuideWindowClosed;
}
