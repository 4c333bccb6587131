/*
 * Registers the screens of this area with the screen directory, each under its class name with a
 * factory that builds it from a dictionary of inputs. Screens that show one particular order go
 * through withRecord, which demands an order record in the input and stores it in the new screen
 * before returning it. A factory reports a bad record by filling the error text and returning
 * null. Plain settings such as flags and row numbers are copied afterwards, and only onto a screen
 * that was really made.
 */
#include "earlier/orders/OrderRegistry.h"

#include <memory>
#include <string>

#include "earlier/orders/DetailScreen.h"
#include "earlier/orders/YTGuidOrderDetailsViewController.h"
#include "earlier/orders/YTGuidOrderTwoViewController.h"
#include "earlier/orders/YTGuidOrderViewController.h"
#include "earlier/orders/YTGuideGuestViewController.h"
#include "earlier/orders/YTGuideMakeTravelViewController.h"
#include "earlier/orders/YTOrderDetailsThreeViewController.h"
#include "earlier/orders/YTOrderDetailsTwoViewController.h"
#include "earlier/orders/YTOrderDetailsViewController.h"
#include "earlier/orders/YTOrderSuccessViewController.h"
#include "earlier/orders/YTOrderThreeViewController.h"
#include "earlier/orders/YTOrderTwoViewController.h"
#include "earlier/orders/YTOrderViewController.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

using plat::Value;
using plat::ViewControllerPtr;

namespace earlier {

namespace {

using plat::Value;

using plat::ViewControllerPtr;

// A screen that takes an order record under `key`.
template <class Screen>
ViewControllerPtr withRecord(const Value& in, std::string& error, const char* key, plat::Value Screen::*field) {
    const Value& record = in[key];
    // Anything but an object, a missing key included, ends here, so the screen is not even
    // constructed. For the key "guideDic" the error reads: "guideDic" must be an order record,
    // with the key in quotes.
    if (!record.isObject()) {
        error = std::string("\"") + key + "\" must be an order record";
        return nullptr;
    }
    // The caller has to name Screen explicitly. Several callers pass a member pointer of the base
    // class EarlierDetailScreen, which converts to the derived screen's type only because the
    // template argument is not left to deduction.
    auto screen = std::make_shared<Screen>();
    (*screen).*field = record;
    return screen;
}

}  // namespace

// The directory keys are plain strings that match the class names by hand only, so renaming a
// class does not rename its entry. Factories without a record ignore the error argument, as they
// have nothing to refuse.
void registerOrderScreens() {
    using namespace earlier::orders;
    using plat::ScreenDirectory;
    ScreenDirectory::add("YTOrderViewController", [](const Value&, std::string&) -> ViewControllerPtr {
        return std::make_shared<YTOrderViewController>();
    });
    ScreenDirectory::add("YTOrderTwoViewController", [](const Value&, std::string&) -> ViewControllerPtr {
        return std::make_shared<YTOrderTwoViewController>();
    });
    ScreenDirectory::add("YTOrderThreeViewController", [](const Value&, std::string&) -> ViewControllerPtr {
        return std::make_shared<YTOrderThreeViewController>();
    });
    // isTrip is set on the screen before it is handed out, so it is in place by the time the
    // caller first shows the screen.
    ScreenDirectory::add("YTGuidOrderViewController", [](const Value& in, std::string&) -> ViewControllerPtr {
        auto s = std::make_shared<YTGuidOrderViewController>();
        s->isTrip = in["isTrip"].boolValue();
        return s;
    });
    ScreenDirectory::add("YTGuidOrderTwoViewController", [](const Value&, std::string&) -> ViewControllerPtr {
        return std::make_shared<YTGuidOrderTwoViewController>();
    });
    ScreenDirectory::add("YTOrderDetailsViewController", [](const Value& in, std::string& error) -> ViewControllerPtr {
        auto s = withRecord<YTOrderDetailsViewController>(in, error, "guideDic", &EarlierDetailScreen::guideDic);
        // withRecord returns the general view controller pointer, so the cast is needed to reach
        // this screen's own fields. A refused record gives null, the cast of null is null, the
        // block is skipped and the null is returned with the error already set.
        if (auto d = std::dynamic_pointer_cast<YTOrderDetailsViewController>(s)) {
            d->stasindxe = int(in["stasindxe"].intValue());
            d->indexPath = int(in["indexPath"].intValue());
        }
        return s;
    });
    ScreenDirectory::add("YTOrderDetailsTwoViewController", [](const Value& in, std::string& error) -> ViewControllerPtr {
        auto s = withRecord<YTOrderDetailsTwoViewController>(in, error, "guideDic", &EarlierDetailScreen::guideDic);
        // The same path as for YTOrderDetailsViewController, with another set of fields: a null
        // screen passes through untouched, and only a built one gets the extra values.
        if (auto d = std::dynamic_pointer_cast<YTOrderDetailsTwoViewController>(s)) {
            d->stasindxe = int(in["stasindxe"].intValue());
            d->shijianindxe = int(in["shijianindxe"].intValue());
            d->isBack = in["isBack"].boolValue();
        }
        return s;
    });
    // The record is the sole input here, so the result of withRecord, screen or null, goes
    // straight back to the caller.
    ScreenDirectory::add("YTGuidOrderDetailsViewController", [](const Value& in, std::string& error) -> ViewControllerPtr {
        return withRecord<YTGuidOrderDetailsViewController>(in, error, "guideDic", &EarlierDetailScreen::guideDic);
    });
    // This screen keeps its record in a field of its own, so both the input key and the member
    // pointer are dataDic rather than the guideDic of the other detail screens.
    ScreenDirectory::add("YTOrderDetailsThreeViewController", [](const Value& in, std::string& error) -> ViewControllerPtr {
        auto s = withRecord<YTOrderDetailsThreeViewController>(in, error, "dataDic",
                                                                &YTOrderDetailsThreeViewController::dataDic);
        if (auto d = std::dynamic_pointer_cast<YTOrderDetailsThreeViewController>(s))
            d->stactStr = in["stactStr"].stringValue();
        return s;
    });
    // The key is guideDic again, but the field belongs to this class itself and not to
    // EarlierDetailScreen.
    ScreenDirectory::add("YTOrderSuccessViewController", [](const Value& in, std::string& error) -> ViewControllerPtr {
        return withRecord<YTOrderSuccessViewController>(in, error, "guideDic", &YTOrderSuccessViewController::guideDic);
    });
    ScreenDirectory::add("YTGuideGuestViewController", [](const Value&, std::string&) -> ViewControllerPtr {
        return std::make_shared<YTGuideGuestViewController>();
    });
    // As with YTOrderDetailsThreeViewController, the record is expected under dataDic; one sent
    // under guideDic would be refused.
    ScreenDirectory::add("YTGuideMakeTravelViewController", [](const Value& in, std::string& error) -> ViewControllerPtr {
        return withRecord<YTGuideMakeTravelViewController>(in, error, "dataDic",
                                                           &YTGuideMakeTravelViewController::dataDic);
    });
}

}  // namespace earlier
