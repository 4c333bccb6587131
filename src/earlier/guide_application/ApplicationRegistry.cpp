/*
 * Enters the seven pages of the guide application in the screen directory, so that each can be
 * made from its class name. Each name gets a factory that builds a fresh page on request.
 */
#include "earlier/guide_application/ApplicationRegistry.h"

#include <memory>
#include <string>

#include "earlier/guide_application/YTOriginViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneFourViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneOneViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneSubmitViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneThreeViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneTwoViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneViewController.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace earlier {

namespace {

template <class Screen>
void addBare(const char* name) {
    // The factory uses neither argument, so a page opened by name starts with its default field
    // values. Any page type with a default constructor fits.
    plat::ScreenDirectory::add(name, [](const plat::Value&, std::string&) -> std::shared_ptr<plat::ViewController> {
        return std::make_shared<Screen>();
    });
}

}  // namespace

// The type and its name are written separately, and the compiler does not check that they agree,
// so keep both in step when a page is renamed.
void registerApplicationScreens() {
    addBare<YTRegisteredIndigeneViewController>("YTRegisteredIndigeneViewController");
    addBare<YTRegisteredIndigeneOneViewController>("YTRegisteredIndigeneOneViewController");
    addBare<YTOriginViewController>("YTOriginViewController");
    addBare<YTRegisteredIndigeneTwoViewController>("YTRegisteredIndigeneTwoViewController");
    addBare<YTRegisteredIndigeneThreeViewController>("YTRegisteredIndigeneThreeViewController");
    addBare<YTRegisteredIndigeneFourViewController>("YTRegisteredIndigeneFourViewController");
    addBare<YTRegisteredIndigeneSubmitViewController>("YTRegisteredIndigeneSubmitViewController");
}

}  // namespace earlier
