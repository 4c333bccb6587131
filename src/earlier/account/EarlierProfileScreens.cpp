/*
 * Makes four screens available by name in the ScreenDirectory, each through a factory that builds
 * a new controller whenever it is called. Registering builds no screen; it must have run before
 * one of these names can be looked up.
 */
#include "earlier/EarlierScreens.h"

#include "earlier/account/EarlierProfileScreens.h"
#include "platform/automation/ScreenDirectory.h"

namespace earlier {

void registerProfileScreens() {
    using plat::ScreenDirectory;
    using plat::Value;
    using plat::ViewControllerPtr;
    // None of these takes inputs: they read the signed-in user themselves.
    ScreenDirectory::add("YTCollectionViewController", [](const Value&, std::string&) -> ViewControllerPtr {
        return std::make_shared<YTCollectionViewController>();
    });
    ScreenDirectory::add("YTCommentViewController", [](const Value&, std::string&) -> ViewControllerPtr {
        return std::make_shared<YTCommentViewController>();
    });
    // Unlike the two screens above, this one passes its own way of being shown instead of the
    // directory's default.
    ScreenDirectory::add(
        "YTWelcomeViewController",
        [](const Value&, std::string&) -> ViewControllerPtr { return std::make_shared<YTWelcomeViewController>(); },
        ScreenDirectory::Shown::Presented);
    ScreenDirectory::add(
        "YTChooseLogViewController",
        [](const Value&, std::string&) -> ViewControllerPtr { return std::make_shared<YTChooseLogViewController>(); },
        ScreenDirectory::Shown::PresentedInOwnStack);
}

}  // namespace earlier
