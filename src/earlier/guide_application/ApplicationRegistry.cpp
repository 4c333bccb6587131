#include "earlier/guide_application/ApplicationScreens.h"
#include "platform/automation/ScreenDirectory.h"

namespace earlier {

namespace {
template <class Screen>
void addBare(const char* name) {
    plat::ScreenDirectory::add(name, [](const plat::Value&, std::string&) -> std::shared_ptr<plat::ViewController> {
        return std::make_shared<Screen>();
    });
}
}  // namespace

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
