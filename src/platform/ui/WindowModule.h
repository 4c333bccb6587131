#pragma once
// What the program and its desktop window module (libguideapp_window.so, SDL)
// share: plain C, so the module needs nothing of the program but this table
// and the program never links the window libraries.

#include <cstddef>

extern "C" {

// The program's side, called by the module on the main thread.
struct GuideWindowHost {
    int version;        // kGuideWindowVersion
    int width, height;  // the window in points
    void* context;      // handed back to every call
    // Starts the application; nonzero when it did, else a reason in error.
    int (*launch)(void* context, char* error, size_t errorSize);
    void (*tap)(void* context, double x, double y);
    void (*typeText)(void* context, const char* utf8);
    void (*pressKey)(void* context, int key);  // kGuideKeyBackspace, kGuideKeyReturn
    // Runs what is due on the run loop; how many tasks and timers ran.
    size_t (*runOnce)(void* context);
    // Draws the window: RGBA pixels, valid until the next call; null when it cannot.
    const unsigned char* (*render)(void* context, int* pixelWidth, int* pixelHeight);
    // Seconds until the run loop has work (0: now); negative when none is
    // scheduled, so the window may sleep until input or a wake.
    double (*secondsUntilWork)(void* context);
    // The program calls wake(arg), from any thread, when work is posted to
    // the run loop while the window sleeps.
    void (*setWaker)(void* context, void (*wake)(void* arg), void* arg);
};

// The module's entry, "guideapp_run_window": shows the window until it is
// closed. Returns kGuideWindowClosed, or another status with a one-line
// reason in error.
typedef int (*GuideRunWindowFn)(const GuideWindowHost* host, char* error, size_t errorSize);
}

inline constexpr const char* kGuideWindowModuleFile = "libguideapp_window.so";
inline constexpr const char* kGuideWindowEntry = "guideapp_run_window";
inline constexpr int kGuideWindowVersion = 2;
inline constexpr int kGuideKeyBackspace = 1;
inline constexpr int kGuideKeyReturn = 2;
inline constexpr int kGuideWindowClosed = 0;
inline constexpr int kGuideWindowUnavailable = 1;  // no window could be opened
inline constexpr int kGuideWindowLaunchFailed = 2;
