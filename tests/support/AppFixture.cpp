/*
 * Puts the process-wide singletons back to a known start around each test. SetUp makes the folder,
 * clock and server first, since the reset needs the first two, and only then sets "baseUrl".
 * TearDown runs the other way: picture, drain, loop reset, then the server and the folder.
 */
#include "support/Waits.h"
#include "support/AppFixture.h"

#include <cstdlib>

#include "account/YTNewLogonViewController.h"
#include "net/DataInfo.h"
#include "net/RQHttpKit.h"
#include "net/WebSession.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/Reachability.h"
#include "platform/services/ServiceCommands.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "screenkit/YTloadingView.h"

namespace testsupport {

void resetPlatformState(const std::string& dataDirectory, std::shared_ptr<plat::Clock> clock) {
    auto& loop = plat::RunLoop::main();
    loop.reset();
    loop.setClock(std::move(clock));
    plat::NotificationCenter::defaultCenter().reset();
    plat::Application::shared().resetForTests();
    plat::resetServicesForTests();
    plat::AppDirs::setDataDirectory(dataDirectory);
    plat::Bundle::main().reload();
    net::AnswerCacheStore::setShared(nullptr);
    // As the launch does: the kit's loading overlay, and its log-in gate
    // opening the account feature's screen.
    installLoadingOverlay();
    net::sharePagesSession();
    YTBaseViewController::setLogonScreenMaker([] { return std::make_shared<YTNewLogonViewController>(); });
    plat::Reachability::setOverride(std::nullopt);
}

void AppFixture::SetUp() {
    dataDir = std::make_unique<TempDir>();
    clock = std::make_shared<plat::ManualClock>();
    server = std::make_unique<TestServer>();
    resetPlatformState(dataDir->path(), clock);
    // Comes after the reset, which reloads the Bundle, so the test's address is laid over the
    // reloaded values.
    plat::Bundle::main().set("baseUrl", server->hostPort());
}

void AppFixture::keepFixtureShot() {
    if (shotKept_) return;
    // Set before the checks below, so the first call uses up the test's one picture even when no
    // folder or window is found.
    shotKept_ = true;
    const char* dir = std::getenv("GUIDEAPP_FIXTURE_SHOTS");
    if (!dir || !*dir) return;
    auto window = plat::Window::keyWindow();
    if (!window) return;
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized names hold slashes: "Sizes/PageTest.Fits/0" becomes "Sizes_PageTest.Fits_0",
    // one file name rather than a path through subfolders.
    for (auto& c : name)
        if (c == '/') c = '_';
    plat::WebView::redrawAll();
    plat::writeWindowPng(*window, std::string(dir) + "/" + name + ".png");
}

void AppFixture::TearDown() {
    // Before the drain, as answers landing there could still change the screen.
    keepFixtureShot();
    // Let answers still in flight land before the server and folders go.
    plat::RunLoop::main().waitIdle(testsupport::kServerWait);
    plat::RunLoop::main().reset();
    net::AnswerCacheStore::setShared(nullptr);
    server.reset();
    dataDir.reset();
}

// A timeout fails the test, but ASSERT_TRUE returns only from this helper; the caller's next lines
// still run.
void AppFixture::idle(double realTimeout) { ASSERT_TRUE(plat::RunLoop::main().waitIdle(realTimeout)); }

}  // namespace testsupport
