#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/AppDelegate.h"
#include "net/ServerAddress.h"
#include "platform/automation/Driver.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/media/Location.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/EndSignals.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedModule.h"
#include "platform/http/HttpClient.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/ServiceCommands.h"
#include "platform/services/ShareClient.h"
#include "platform/services/ChatClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PangoText.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextWarmup.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WheelPinch.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowModule.h"
#include "screenkit/Toast.h"

#ifdef GUIDEAPP_HAS_SAMPLE_SERVER
#include "SampleServer.h"
#endif

namespace {

constexpr const char* kHeadless = "run headless with --screenshot FILE or --automation (guideapp --help)";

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

const char* kOptions =
    "usage: guideapp [OPTIONS]\n"
    "\n"
    "With a display, opens a phone-sized window used as a phone: a click is a tap (two quick\n"
    "ones a double tap), a drag scrolls, pages and pulls to refresh, a drag to the right that\n"
    "nothing scrolls goes back a screen, the wheel scrolls the view under the pointer and\n"
    "with Ctrl zooms a picture (the pinch), a held press is a long press; keys type into the\n"
    "focused field (Tab: next field, Escape: close an alert, sheet, the photo library, viewer,\n"
    "cropper or a city's cards; arrows and Page keys scroll; Shift with an arrow, Home or End\n"
    "selects; Ctrl+C/X/V/A), in server pages' fields too;\n"
    "in the cropper a drag moves the picture, the wheel and + / - scale it; minimising the\n"
    "window sends the application to the background, restoring it brings it back.\n"
    "Without one, use a headless mode:\n"
    "  --screenshot FILE        launch, wait until idle, write the screen as a PNG, exit\n"
    "  --automation             read one JSON command a line on standard input, answer\n"
    "                           one JSON line each on standard output (commands below)\n"
    "Options:\n"
    "  --data-dir DIR           where the run keeps its data (default: the user's data folder)\n"
    "  --base-url HOST[:PORT]   the server to talk to (default: the sample server started\n"
    "                           on the port of \"baseUrl\" in resources/config.json);\n"
    "                           \"http://\" may come first\n"
    "  --clock manual|steady    manual: time moves only by the \"advance\" command\n"
    "  -h, --help               this text\n"
    "Environment: GUIDEAPP_BASE_URL (like --base-url), GUIDEAPP_RESOURCES (resources folder),\n"
    "GUIDEAPP_WECHAT_API_BASE_URL (the WeChat open API; with a sample server, the sample server),\n"
    "GUIDEAPP_IM_SERVER_URL (HOST[:PORT]: the messaging service, in every mode),\n"
    "GUIDEAPP_SAMPLE_TODAY (yyyy-MM-dd: the day it is in the sample server this program starts).\n"
    "Log lines go to standard error.\n"
    "\n";

void usage(FILE* to) {
    std::fputs(kOptions, to);
    std::fputs(plat::JsonProtocol::commandHelp().c_str(), to);
    std::fputs("\n", to);
    std::fputs(plat::serviceEventHelp().c_str(), to);
}

// The window module calls back into the program through these.
struct WindowContext {
    plat::Driver driver;
    plat::FrameRenderer frame;
    int clipboardSeen = 0;
    std::string clipboard;
};

int hostLaunch(void*, char* error, size_t size) {
    std::string why;
    if (launchApplication(why)) return 1;
    std::snprintf(error, size, "%s", why.c_str());
    return 0;
}

void hostTouch(void* ctx, int phase, double x, double y) {
    auto window = static_cast<WindowContext*>(ctx)->driver.window();
    if (!window) return;
    plat::Point p{x, y};
    if (phase == kGuideTouchDown) window->touchBegin(p);
    else if (phase == kGuideTouchMove) window->touchMove(p);
    else window->touchEnd(p);
}

void hostWheel(void* ctx, double x, double y, double dx, double dy) {
    static_cast<WindowContext*>(ctx)->driver.wheel(plat::Point{x, y}, dx, dy);
}

void hostPinch(void* ctx, double x, double y, double dy) {
    if (auto window = static_cast<WindowContext*>(ctx)->driver.window()) plat::WheelPinch::apply(*window, plat::Point{x, y}, dy);
}

// Minimised or hidden, the application goes to the background; shown again,
// it comes back and becomes active. Repeats change nothing.
void hostSetForeground(void*, int foreground) {
    auto& app = plat::Application::shared();
    const bool away = app.applicationState() == plat::ApplicationState::Background;
    if (foreground && away) app.enterForeground();
    if (!foreground && !away) app.enterBackground();
}

int hostEnding(void*) { return plat::endsignals::requested() ? 1 : 0; }

void hostType(void* ctx, const char* utf8) {
    auto& driver = static_cast<WindowContext*>(ctx)->driver;
    // + and - (= is + without Shift) scale the cropper's picture when it is
    // in front; anywhere else they are typed.
    const std::string_view text = utf8 ? utf8 : "";
    if ((text == "+" || text == "=" || text == "-") && driver.key(text == "-" ? "-" : "+").ok) return;
    driver.type(utf8);
}

void hostKey(void* ctx, int key, double x, double y) {
    if (key <= 0 || key >= kGuideKeyCount) return;
    static_cast<WindowContext*>(ctx)->driver.key(kGuideKeyNames[key], plat::Point{x, y});
}

void hostSetClipboard(void*, const char* utf8) {
    auto& board = plat::Pasteboard::general();
    std::string text = utf8 ? utf8 : "";
    if (board.string() != text) board.setString(text);
}

const char* hostTakeClipboard(void* ctx) {
    auto* c = static_cast<WindowContext*>(ctx);
    auto& board = plat::Pasteboard::general();
    if (board.changeCount() == c->clipboardSeen) return nullptr;
    c->clipboardSeen = board.changeCount();
    c->clipboard = board.string().value_or("");
    return c->clipboard.c_str();
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The review page and other outside addresses open in the desktop's browser:
// only http(s) addresses, handed to xdg-open as one argument (no shell).
bool openInBrowser(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    if (!onPath("xdg-open")) return false;
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A grandchild runs the browser, so nothing is left to reap here.
        if (::fork() == 0) {
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) ::dup2(null, STDOUT_FILENO);
            ::execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return true;
}


// While a view is animated every frame is new, though no callback runs.
size_t hostRunOnce(void*) { return plat::runLoopTurnForFrames(); }

double hostSecondsUntilWork(void*) { return plat::secondsUntilFrameWork(); }

void hostSetWaker(void*, void (*wake)(void*), void* arg) {
    if (!wake) {
        plat::RunLoop::main().setWakeHandler(nullptr);
        return;
    }
    plat::RunLoop::main().setWakeHandler([wake, arg] { wake(arg); });
}

static_assert(plat::FrameRenderer::kMaxDamageRects == size_t(kGuideMaxDamageRects));

// Only what changed since the last frame is drawn, and only that is handed
// on; drawn at the window's scale (1 on an ordinary display), screenshots
// keep theirs.
const unsigned char* hostRender(void* ctx, double scale, int* w, int* h, GuideRect* damage, int* damageCount) {
    auto* c = static_cast<WindowContext*>(ctx);
    *damageCount = 0;
    auto window = c->driver.window();
    if (!window || !c->frame.update(*window, scale > 0 ? scale : plat::Screen::scale())) {
        c->frame.invalidate();
        return nullptr;
    }
    plat::textwarmup::firstFrameDrawn();
    *w = c->frame.pixelWidth();
    *h = c->frame.pixelHeight();
    for (const auto& r : c->frame.damage()) {
        if (*damageCount >= kGuideMaxDamageRects) break;
        damage[(*damageCount)++] = {r.x, r.y, r.width, r.height};
    }
    return c->frame.rgba();
}

int cannotOpenWindow(const std::string& why) {
    std::fprintf(stderr, "guideapp: cannot open a window (%s); %s\n", why.c_str(), kHeadless);
    return 1;
}

// Answers go to a private copy of standard output; whatever else writes to
// standard output (a library, a stray log line) lands on standard error, so
// the protocol's stream carries answer lines only.
int runAutomation() {
    std::fflush(stdout);
    int answers = ::dup(STDOUT_FILENO);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("guideapp: standard output");
        return 1;
    }
    __gnu_cxx::stdio_filebuf<char> buf(answers, std::ios::out);
    std::ostream out(&buf);
    std::ios::sync_with_stdio(false);
    plat::JsonProtocol protocol;
    protocol.setLauncher(launchApplication);
    plat::registerServiceCommands(protocol);
    protocol.setEndCheck(plat::endsignals::requested);
    protocol.run(std::cin, out);
    out.flush();
    // The input ended, or a signal asked the program to end.
    plat::Application::shared().terminate();
    return 0;
}

// "127.0.0.1:PORT" or "localhost:PORT", with or without "http://".
bool isLoopbackAddress(std::string_view address) {
    if (address.rfind("http://", 0) == 0) address.remove_prefix(7);
    auto colon = address.find(':');
    std::string_view host = address.substr(0, colon);
    return host == "127.0.0.1" || host == "localhost";
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataDir = plat::AppDirs::defaultDataDirectory();
    std::string screenshot;
    bool automation = false;
    bool manualClock = false;
    bool baseUrlGiven = false;
    std::string baseUrlOption;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            usage(stdout);
            return 0;
        }
        if (opt == "--automation") {
            automation = true;
            continue;
        }
        if (opt != "--data-dir" && opt != "--base-url" && opt != "--clock" && opt != "--screenshot") {
            std::fprintf(stderr, "guideapp: unknown option \"%s\" (guideapp --help lists them)\n", argv[i]);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "guideapp: %s needs a value (guideapp --help)\n", opt.c_str());
            return 2;
        }
        std::string value = argv[++i];
        if (opt == "--data-dir") {
            dataDir = value;
        } else if (opt == "--base-url") {
            auto address = net::checkServerAddress(value);
            if (!address.error.empty()) {
                std::fprintf(stderr, "guideapp: --base-url: %s\n", address.error.c_str());
                return 2;
            }
            baseUrlOption = address.hostPort;
            baseUrlGiven = true;
        } else if (opt == "--clock") {
            if (value == "manual") {
                manualClock = true;
            } else if (value != "steady") {
                std::fprintf(stderr, "guideapp: unknown clock \"%s\" (manual or steady)\n", value.c_str());
                return 2;
            }
        } else {
            screenshot = value;
        }
    }
    if (automation && !screenshot.empty()) {
        std::fprintf(stderr, "guideapp: choose one of --automation and --screenshot\n");
        return 2;
    }
    // A launch allocates and frees a great deal on several threads: the heaps
    // keep their freed room instead of giving it back and taking it again.
    plat::keepHeapRoom(size_t(4) << 20);

    // A window needs a display and the window module; say so before anything else.
    const bool windowed = !automation && screenshot.empty();
    std::shared_ptr<plat::SharedModule> windowModule;
    GuideRunWindowFn runWindow = nullptr;
    if (windowed) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (!(x11 && *x11) && !(wayland && *wayland)) return cannotOpenWindow("neither DISPLAY nor WAYLAND_DISPLAY is set");
        std::string error;
        windowModule = plat::SharedModule::openBesideExecutable(kGuideWindowModuleFile, error);
        if (windowModule) runWindow = windowModule->function<int(const GuideWindowHost*, char*, size_t)>(kGuideWindowEntry);
        if (!runWindow) return cannotOpenWindow(windowModule ? "the window module has no entry" : error);
    }

    if (dataDir.empty()) {
        // A fixed folder such as /tmp/guideapp could be made first by another user.
        std::fprintf(stderr, "guideapp: neither HOME nor XDG_DATA_HOME is set; give a data directory with "
                             "--data-dir DIR\n");
        return 2;
    }
    // Two programs on one data directory would each rewrite the sample
    // world and the stores from their own memory: a second one stops here,
    // before it starts a sample server or touches a store. The lock is the
    // process's until it ends.
    int dataDirLock = -1;
    std::string lockError;
    switch (plat::lockDirectory(dataDir, dataDirLock, &lockError)) {
        case plat::DirectoryLock::Taken: break;
        case plat::DirectoryLock::Held:
            std::fprintf(stderr,
                         "guideapp: the data directory %s is in use by another guideapp; close that one, or give "
                         "this one another directory with --data-dir DIR\n",
                         dataDir.c_str());
            return 1;
        case plat::DirectoryLock::Failed:
            // Without the lock another program on the directory would go unnoticed: stop as for one in use.
            std::fprintf(stderr,
                         "guideapp: cannot lock the data directory %s: %s; another guideapp on it could not be "
                         "noticed, so this one stops; mend that, or give it another directory with --data-dir DIR\n",
                         dataDir.c_str(), lockError.c_str());
            return 1;
    }
    // From here on Ctrl+C and kill end the run as closing the window does:
    // the loop ends, the application is told, and what it keeps is written.
    // The posted call only wakes the loop; each mode asks requested().
    plat::endsignals::install([] {});

    const char* envBase = std::getenv("GUIDEAPP_BASE_URL");
    if (envBase && *envBase && !baseUrlGiven) {
        auto address = net::checkServerAddress(envBase);
        if (!address.error.empty()) {
            std::fprintf(stderr, "guideapp: GUIDEAPP_BASE_URL: %s\n", address.error.c_str());
            return 2;
        }
        baseUrlOption = address.hostPort;
        baseUrlGiven = true;
    }
    if (baseUrlGiven) plat::Bundle::main().set("baseUrl", baseUrlOption);
    // A messaging service named in the environment is used in every mode.
    std::string imServer;
    if (const char* envIm = std::getenv("GUIDEAPP_IM_SERVER_URL"); envIm && *envIm) {
        auto address = net::checkServerAddress(envIm);
        if (!address.error.empty()) {
            std::fprintf(stderr, "guideapp: GUIDEAPP_IM_SERVER_URL: %s\n", address.error.c_str());
            return 2;
        }
        imServer = "http://" + address.hostPort;
    }
#ifdef GUIDEAPP_HAS_SAMPLE_SERVER
    // The sample world's day, for trying a trip's end without waiting for it:
    // the sample server's dates move by whole days, the program's clock not.
    int sampleDayShift = 0;
    if (const char* envToday = std::getenv("GUIDEAPP_SAMPLE_TODAY"); envToday && *envToday) {
        auto shift = sample::SampleServer::dayShiftTo(envToday);
        if (!shift) {
            std::fprintf(stderr, "guideapp: GUIDEAPP_SAMPLE_TODAY: \"%s\" is not a day; give one as yyyy-MM-dd (2027-01-20)\n",
                         envToday);
            return 2;
        }
        if (baseUrlGiven)
            std::fprintf(stderr, "guideapp: GUIDEAPP_SAMPLE_TODAY is not used: with a base URL no sample server is "
                                 "started here, and the server given keeps its own day\n");
        sampleDayShift = *shift;
    }
#endif
    const char* wechatEnv = std::getenv("GUIDEAPP_WECHAT_API_BASE_URL");
    const bool wechatNamed = wechatEnv && *wechatEnv;
    // Fontconfig reads the program's configuration before anything looks a font up.
    plat::pangotext::useOwnFontConfiguration();
    // Real glyph metrics in the program; tests keep the fixed-advance measurer.
    // Early: its fonts load while the sample server starts.
    plat::installDefaultTextMeasurer();
    // The first screen's text as the last run measured and drew it, warmed on
    // a thread meanwhile (with more than two cores: on fewer it would take the
    // main thread's time).
    if (!automation)
        plat::textwarmup::start(dataDir + "/Library/Caches/text-warm-up", plat::Screen::scale(),
                                dynamic_cast<plat::PangoTextMeasurer*>(&plat::textMeasurer()),
                                std::thread::hardware_concurrency() > 2);
    // Its thread uses the fonts and the measurer: it ends before they go.
    struct WarmupJoin {
        ~WarmupJoin() { plat::textwarmup::join(); }
    } warmupJoin;
    // libcurl and its libraries load on the HTTP client's I/O thread while the
    // first screen is laid out; the first requests wait for it there. Only
    // now: while a library loads no thread can start, and the fonts' threads
    // have started by here.
    plat::HttpClient::prepare();
#ifdef GUIDEAPP_HAS_SAMPLE_SERVER
    // A newcomer sees screens with data: the sample server, for this run only,
    // on the configured port when it is free, so addresses kept from an
    // earlier run (cached pictures) still answer.
    std::unique_ptr<sample::SampleServer> sampleServer;
    if (!baseUrlGiven) {
        std::string configured = plat::Bundle::main().string("baseUrl");
        int port = sample::SampleServer::loopbackPort(configured);
        try {
            // The sample's world (accounts, sessions, orders) lasts across runs beside the program's data.
            sample::SampleServer::Settings settings;
            settings.dayShift = sampleDayShift;
            sampleServer = std::make_unique<sample::SampleServer>(port, sample::SampleServer::PortPolicy::ElseAny,
                                                                  dataDir + "/sample-server", std::move(settings));
            plat::Bundle::main().set("baseUrl", sampleServer->hostPort());
            // Talking to its own sample server, the program sends WeChat's code
            // exchange there too, however it was started (its codes come from
            // the WeChat stand-in, which only the sample server knows). Only an
            // open API named in the environment, and not at the sample's
            // configured address, is left as it is.
            const std::string wechat = plat::Bundle::main().string("wechatApiBaseUrl");
            if (!wechatNamed || (port != 0 && sample::SampleServer::loopbackPort(wechat) == port))
                plat::Bundle::main().set("wechatApiBaseUrl", "http://" + sampleServer->hostPort());
            if (sampleServer->tookOtherPort())
                std::fprintf(stderr, "guideapp: port %d is taken; the sample server listens on %s for this run\n",
                             port, sampleServer->hostPort().c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "guideapp: no sample server (%s)\n", e.what());
        }
    }
#endif

    // A second program pointed at another's sample server on loopback sends
    // WeChat's open API calls (code exchange, payment notices) there as well,
    // as it does its messaging: WeChat's stand-in is known only to that server.
    if (baseUrlGiven && !wechatNamed && isLoopbackAddress(plat::Bundle::main().string("baseUrl")))
        plat::Bundle::main().set("wechatApiBaseUrl", "http://" + plat::Bundle::main().string("baseUrl"));

    // A sample server on loopback (this program's own or another's) also
    // serves the chat-history sync's attachments: the sync's host and port
    // are that server's.
    if (const std::string base = plat::Bundle::main().string("baseUrl"); isLoopbackAddress(base)) {
        std::string_view hostPort = base;
        if (hostPort.rfind("http://", 0) == 0) hostPort.remove_prefix(7);
        while (!hostPort.empty() && hostPort.back() == '/') hostPort.remove_suffix(1);
        if (const auto colon = hostPort.rfind(':'); colon != std::string_view::npos) {
            plat::Bundle::main().set("chatAttachmentHost", std::string(hostPort.substr(0, colon)));
            plat::Bundle::main().set("chatAttachmentPort", std::string(hostPort.substr(colon + 1)));
        }
    }

    // The window chats through a messaging service: the one "imServerUrl"
    // names, else the sample world's, which lives on the sample server (this
    // program's own, or another program's on loopback given by --base-url).
    // The driver and screenshots play the service's side themselves, unless
    // the environment names a service.
    if (imServer.empty() && windowed) {
        imServer = plat::Bundle::main().string("imServerUrl");
        if (imServer.empty() && isLoopbackAddress(plat::Bundle::main().string("baseUrl")))
            imServer = plat::Bundle::main().string("baseUrl");
        if (!imServer.empty() && imServer.rfind("http://", 0) != 0 && imServer.rfind("https://", 0) != 0)
            imServer = "http://" + imServer;
    }
    if (!imServer.empty()) {
        // The driver's "idle" waits for every request in flight: there the
        // client asks for news once a second (of its clock) instead of
        // holding a long poll open.
        if (windowed) plat::ChatClient::shared().setServiceUrl(imServer);
        else plat::ChatClient::shared().setServiceUrl(imServer, 0, 1);
    }

    plat::AppDirs::setDataDirectory(dataDir);
    plat::Application::shared().setDataDirectory(dataDir);
    // Server pages run in the browser engine (opened with the first web view).
    plat::WebView::setUsesBrowserEngine(true);
    auto& loop = plat::RunLoop::main();
    loop.adoptCurrentThread();
    if (manualClock) loop.setClock(std::make_shared<plat::ManualClock>());
    plat::Driver::setToastFinder([](plat::Window& w) { return toast::textsInSight(w); });
    // A person sees the share sheet and chooses on it (or the driver's "share").
    plat::ShareClient::shared().setShowsSheet(true);
    // Nothing here finds the device: locating fails as a phone's does without
    // a fix, and a place the driver reports still arrives.
    plat::LocationManager::setNoLocationSource(true);

    if (automation) return runAutomation();

    if (!screenshot.empty()) {
        std::string error;
        if (!launchApplication(error)) {
            std::fprintf(stderr, "guideapp: %s\n", error.c_str());
            return 1;
        }
        const bool idle = loop.waitIdle(10);
        auto r = plat::Driver().screenshot(screenshot);
        plat::textwarmup::firstFrameDrawn();
        plat::Application::shared().terminate();
        if (!r.ok) {
            std::fprintf(stderr, "guideapp: %s\n", r.error.c_str());
            return 1;
        }
        if (idle) {
            // Nothing is in flight: every request is answered and every write
            // that waited on it is done, so what the run keeps is on disk. The
            // process ends here instead of taking its screens, threads and the
            // sample server apart one by one.
            std::fflush(nullptr);
            std::_Exit(0);
        }
        return 0;
    }

    WindowContext context;
    plat::Size size = plat::Screen::size();
    // A desktop keyboard covers nothing of the screen; the share sheet and the
    // browser are the desktop's stand-ins.
    plat::Keyboard::setHeight(0);
    // A person plays WeChat and Alipay: their pages show and the person answers.
    plat::WeChatClient::shared().setShowsSheet(true);
    plat::AlipayClient::shared().setShowsSheet(true);
    plat::Application::shared().urlOpener = openInBrowser;
    context.clipboardSeen = plat::Pasteboard::general().changeCount();
    GuideWindowHost host{kGuideWindowVersion, int(size.width), int(size.height), &context, hostLaunch, hostTouch,
                         hostWheel, hostType, hostKey, hostSetClipboard, hostTakeClipboard, hostRunOnce, hostRender,
                         hostSecondsUntilWork, hostSetWaker, hostPinch, hostSetForeground, hostEnding};
    char error[512] = "";
    int status = runWindow(&host, error, sizeof error);
    loop.setWakeHandler(nullptr);  // the window's wake-up is gone with it
    if (status == kGuideWindowUnavailable) return cannotOpenWindow(error);
    if (status != kGuideWindowClosed) {
        std::fprintf(stderr, "guideapp: %s\n", *error ? error : "the window ended with an error");
        return 1;
    }
    // Closed, or asked to end.
    plat::Application::shared().terminate();
    return 0;
}
