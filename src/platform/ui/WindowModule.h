#pragma once
// What the program and its desktop window module (libguideapp_window.so, SDL)
// share: plain C, so the module needs nothing of the program but this table
// and the program never links the window libraries.

#include <cstddef>

extern "C" {

// A rectangle of the frame, in pixels.
struct GuideRect {
    int x, y, width, height;
};

// The program's side, called by the module on the main thread.
struct GuideWindowHost {
    int version;        // kGuideWindowVersion
    int width, height;  // the window in points
    void* context;      // handed back to every call
    // Starts the application; nonzero when it did, else a reason in error.
    int (*launch)(void* context, char* error, size_t errorSize);
    // The mouse as a finger: phase kGuideTouchDown, Move (button held), Up.
    void (*touch)(void* context, int phase, double x, double y);
    // The wheel at (x, y) by (dx, dy) points of content.
    void (*wheel)(void* context, double x, double y, double dx, double dy);
    void (*typeText)(void* context, const char* utf8);
    // A kGuideKey* with where the pointer is (arrow and Page keys scroll the view under it).
    void (*pressKey)(void* context, int key, double pointerX, double pointerY);
    // The desktop's clipboard text, handed in before a paste.
    void (*setClipboard)(void* context, const char* utf8);
    // The program's clipboard text when it changed since the last call, else null.
    const char* (*takeClipboard)(void* context);
    // Runs what is due on the run loop; how many tasks and timers ran.
    size_t (*runOnce)(void* context);
    // Brings the window's frame up to date, drawn at scale pixels a point
    // (the window's own): the whole frame's RGBA pixels, valid until the next
    // call, null when it cannot. damage receives up to kGuideMaxDamageRects
    // rectangles of it that changed since the last call, damageCount how
    // many: 0 when nothing changed (nothing to upload).
    const unsigned char* (*render)(void* context, double scale, int* pixelWidth, int* pixelHeight,
                                   GuideRect* damage, int* damageCount);
    // Seconds until the run loop has work (0: now); negative when none is
    // scheduled, so the window may sleep until input or a wake.
    double (*secondsUntilWork)(void* context);
    // The program calls wake(arg), from any thread, when work is posted to
    // the run loop while the window sleeps.
    void (*setWaker)(void* context, void (*wake)(void* arg), void* arg);
    // The wheel with Ctrl held at (x, y): a pinch of dy points' worth, as
    // the wheel gives them (dy < 0, away from the person, zooms in).
    void (*pinch)(void* context, double x, double y, double dy);
    // The window minimised or hidden (0): the application goes to the
    // background; shown again (1): it comes back to the front. Repeats are
    // harmless.
    void (*setForeground)(void* context, int foreground);
    // Nonzero once the program is asked to end (SIGINT, SIGTERM): the window
    // then closes as it does by its close button.
    int (*ending)(void* context);
};

// The module's entry, "guideapp_run_window": shows the window until it is
// closed. Returns kGuideWindowClosed, or another status with a one-line
// reason in error.
typedef int (*GuideRunWindowFn)(const GuideWindowHost* host, char* error, size_t errorSize);
}

inline constexpr const char* kGuideWindowModuleFile = "libguideapp_window.so";
inline constexpr const char* kGuideWindowEntry = "guideapp_run_window";
inline constexpr int kGuideWindowVersion = 9;
inline constexpr int kGuideMaxDamageRects = 8;
inline constexpr int kGuideTouchDown = 0;
inline constexpr int kGuideTouchMove = 1;
inline constexpr int kGuideTouchUp = 2;
// Keys, named as the driver's "key" command names them (kGuideKeyNames).
enum GuideKey {
    kGuideKeyBackspace = 1,
    kGuideKeyReturn,
    kGuideKeyDelete,
    kGuideKeyTab,
    kGuideKeyBackTab,
    kGuideKeyEscape,
    kGuideKeyUp,
    kGuideKeyDown,
    kGuideKeyLeft,
    kGuideKeyRight,
    kGuideKeyPageUp,
    kGuideKeyPageDown,
    kGuideKeyHome,
    kGuideKeyEnd,
    kGuideKeyCopy,
    kGuideKeyCut,
    kGuideKeyPaste,
    kGuideKeySelectAll,
    kGuideKeyShiftLeft,
    kGuideKeyShiftRight,
    kGuideKeyShiftUp,
    kGuideKeyShiftDown,
    kGuideKeyShiftHome,
    kGuideKeyShiftEnd,
    kGuideKeyCount
};
inline constexpr const char* kGuideKeyNames[kGuideKeyCount] = {
    "",       "Backspace", "Return",   "Delete", "Tab",  "BackTab", "Escape", "Up",  "Down", "Left",
    "Right",  "PageUp",    "PageDown", "Home",   "End",  "Copy",    "Cut",    "Paste", "SelectAll",
    "Shift+Left", "Shift+Right", "Shift+Up", "Shift+Down", "Shift+Home", "Shift+End"};
inline constexpr int kGuideWindowClosed = 0;
inline constexpr int kGuideWindowUnavailable = 1;  // no window could be opened
inline constexpr int kGuideWindowLaunchFailed = 2;
