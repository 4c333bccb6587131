/*
 * Gives the screen directory a factory for each guide centre screen under its class name, so that
 * a screen can be built from a name and a Value of inputs. Screens that need no inputs share one
 * template; the line editor and the calendar have factories of their own, which fill in a field
 * before the screen is returned. Inputs are looked at when a screen is requested, not when it is
 * registered.
 */
#include "earlier/guide_centre/GuideCentreRegistry.h"

#include <memory>
#include <string>

#include "earlier/guide_application/ApplicationRegistry.h"
#include "earlier/guide_centre/YTFreeManagementViewController.h"
#include "earlier/guide_centre/YTFree_IncreaseViewController.h"
#include "earlier/guide_centre/YTGuidePayViewController.h"
#include "earlier/guide_centre/YTGuideProvideViewController.h"
#include "earlier/guide_centre/YTGuideUnsubscribeuideViewController.h"
#include "earlier/guide_centre/YTGuideViewController.h"
#include "earlier/guide_centre/YTGuideWonderfulViewController.h"
#include "earlier/guide_centre/YTGuideZhiFuBaoTwoViewController.h"
#include "earlier/guide_centre/YTGuideZhiFuBaoViewController.h"
#include "earlier/guide_centre/YTLiangdianViewController.h"
#include "earlier/guide_centre/YTScheduleViewController.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using plat::Value;

namespace earlier {

// Registers the application's steps as well, so a caller needs just this call for both groups.
void registerGuideScreens() {
    registerApplicationScreens();
    registerGuideCentreScreens();
}

namespace {

// Makes a factory for a screen without inputs. It ignores the inputs and leaves the error text
// untouched, and a new screen is made on each request, so no state carries over from an earlier
// one.
template <class Screen>
void addBare(const char* name) {
    plat::ScreenDirectory::add(name, [](const Value&, std::string&) -> std::shared_ptr<plat::ViewController> {
        return std::make_shared<Screen>();
    });
}

}  // namespace

void registerGuideCentreScreens() {
    addBare<YTGuideViewController>("YTGuideViewController");
    addBare<YTGuideProvideViewController>("YTGuideProvideViewController");
    addBare<YTGuideUnsubscribeuideViewController>("YTGuideUnsubscribeuideViewController");
    addBare<YTGuidePayViewController>("YTGuidePayViewController");
    addBare<YTGuideZhiFuBaoViewController>("YTGuideZhiFuBaoViewController");
    addBare<YTGuideZhiFuBaoTwoViewController>("YTGuideZhiFuBaoTwoViewController");
    addBare<YTFreeManagementViewController>("YTFreeManagementViewController");
    addBare<YTGuideWonderfulViewController>("YTGuideWonderfulViewController");
    addBare<YTLiangdianViewController>("YTLiangdianViewController");
    // {"freeID": the line's id, absent or empty for a new line}.
    plat::ScreenDirectory::add("YTFree_IncreaseViewController",
                               [](const Value& inputs, std::string&) -> std::shared_ptr<plat::ViewController> {
                                   auto s = std::make_shared<YTFree_IncreaseViewController>();
                                   // Set before the screen is handed out, because an empty freeID
                                   // is what marks a new line.
                                   s->freeID = inputs["freeID"].stringValue();
                                   return s;
                               });
    // {"guideDic": a guide record with its "uid"}.
    plat::ScreenDirectory::add("YTScheduleViewController",
                               [](const Value& inputs, std::string& error) -> std::shared_ptr<plat::ViewController> {
                                   const Value guide = inputs["guideDic"];
                                   // The calendar sends this uid with its request for booked days,
                                   // so a guide without one is turned down here, with the reason
                                   // in error and null as the result. A guideDic that is no object
                                   // is refused the same way.
                                   if (!guide.isObject() || guide["uid"].stringValue().empty()) {
                                       error = "YTScheduleViewController needs guideDic with a uid";
                                       return nullptr;
                                   }
                                   auto s = std::make_shared<YTScheduleViewController>();
                                   // The whole record is passed on, not just the uid, and it must
                                   // be in place before the view loads, as viewDidLoad starts the
                                   // request.
                                   s->guideDic = guide;
                                   return s;
                               });
}

}  // namespace earlier
