#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/AppDelegate.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/automation/Driver.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/services/ServiceCommands.h"
#include "platform/ui/Window.h"
#include "shell/Toast.h"

#ifdef GUIDEAPP_HAS_SAMPLE_SERVER
#include "SampleServer.h"
#endif

#ifdef GUIDEAPP_HAS_SDL
// main_sdl.cpp: the desktop window; returns the exit status.
int runSdlWindow(const std::function<bool(std::string&)>& launch);
#endif

namespace {

// The application's delegate, as the platform's main loop would keep it.
bool launchApplication(std::string& error) {
    auto& app = plat::Application::shared();
    if (!app.delegate()) app.setDelegate(std::make_shared<AppDelegate>());
    // Launch, then activation.
    if (!app.launch()) {
        error = "the application did not finish launching";
        return false;
    }
    return true;
}

void usage() {
    std::fprintf(stderr,
                 "usage: guideapp [--data-dir DIR] [--base-url HOST[:PORT]] [--clock manual]\n"
                 "                [--automation | --screenshot FILE]\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir = plat::AppDirs::defaultDataDirectory();
    std::string screenshot;
    bool automation = false;
    bool manualClock = false;
    bool baseUrlGiven = false;
    for (int i = 1; i < argc; ++i) {
        auto arg = [&](const char* name) { return !std::strcmp(argv[i], name) && i + 1 < argc; };
        if (arg("--data-dir")) {
            dataDir = argv[++i];
        } else if (arg("--base-url")) {
            plat::Bundle::main().set("baseUrl", argv[++i]);
            baseUrlGiven = true;
        } else if (arg("--clock")) {
            std::string kind = argv[++i];
            if (kind == "manual") {
                manualClock = true;
            } else if (kind != "steady") {
                std::fprintf(stderr, "guideapp: unknown clock \"%s\"\n", kind.c_str());
                return 2;
            }
        } else if (arg("--screenshot")) {
            screenshot = argv[++i];
        } else if (!std::strcmp(argv[i], "--automation")) {
            automation = true;
        } else {
            std::fprintf(stderr, "guideapp: unknown option \"%s\"\n", argv[i]);
            usage();
            return 2;
        }
    }

    if (dataDir.empty()) {
        // A fixed folder such as /tmp/guideapp could be made first by another user.
        std::fprintf(stderr, "guideapp: neither HOME nor XDG_DATA_HOME is set; give a data directory with "
                             "--data-dir DIR\n");
        return 2;
    }

    const char* envBase = std::getenv("GUIDEAPP_BASE_URL");
    if (envBase && *envBase) baseUrlGiven = true;
#ifdef GUIDEAPP_HAS_SAMPLE_SERVER
    // A newcomer sees screens with data: the sample server, for this run only.
    std::unique_ptr<sample::SampleServer> sampleServer;
    if (!baseUrlGiven) {
        try {
            sampleServer = std::make_unique<sample::SampleServer>(0);
            plat::Bundle::main().set("baseUrl", sampleServer->hostPort());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "guideapp: no sample server (%s)\n", e.what());
        }
    }
#endif

    plat::AppDirs::setDataDirectory(dataDir);
    plat::Application::shared().setDataDirectory(dataDir);
    // Real glyph metrics in the program; tests keep the fixed-advance measurer.
    plat::installDefaultTextMeasurer();
    auto& loop = plat::RunLoop::main();
    loop.adoptCurrentThread();
    if (manualClock) loop.setClock(std::make_shared<plat::ManualClock>());
    plat::Driver::setToastFinder([](plat::Window& w) { return toast::visibleTexts(w.self()); });

    if (automation) {
        std::ios::sync_with_stdio(false);
        plat::JsonProtocol protocol;
        protocol.setLauncher(launchApplication);
        plat::registerServiceCommands(protocol);
        protocol.run(std::cin, std::cout);
        return 0;
    }

    if (!screenshot.empty()) {
        std::string error;
        if (!launchApplication(error)) {
            std::fprintf(stderr, "guideapp: %s\n", error.c_str());
            return 1;
        }
        loop.waitIdle(10);
        auto r = plat::Driver().screenshot(screenshot);
        if (!r.ok) {
            std::fprintf(stderr, "guideapp: %s\n", r.error.c_str());
            return 1;
        }
        return 0;
    }

    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool display = (x11 && *x11) || (wayland && *wayland);
#ifdef GUIDEAPP_HAS_SDL
    if (display) return runSdlWindow(launchApplication);
#endif
    std::printf("guideapp: no %s; data in %s, server %s (try --screenshot FILE or --automation)\n",
                display ? "window support built in" : "display", dataDir.c_str(),
                plat::Bundle::main().string("baseUrl").c_str());
    std::string error;
    if (!launchApplication(error)) {
        std::fprintf(stderr, "guideapp: %s\n", error.c_str());
        return 1;
    }
    loop.waitIdle(10);
    return 0;
}
