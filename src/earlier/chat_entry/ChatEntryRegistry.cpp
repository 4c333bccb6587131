/*
 * Makes the chat entry screens buildable by class name: registerChatEntryScreens gives
 * ScreenDirectory a maker for each name, and a maker turns a Value of inputs into a controller.
 * Pages that need a guide and a city go through roadPage, which checks both inputs with record; a
 * refused input leaves its reason in error and gives a null controller. Pages without inputs use
 * plain, which ignores what it is given.
 */
#include "earlier/chat_entry/ChatEntryRegistry.h"

#include <memory>
#include <string>

#include "chat/LocationViewController.h"
#include "earlier/chat_entry/YTAuthent_CertificatePhotosViewController.h"
#include "earlier/chat_entry/YTAuthent_NameViewController.h"
#include "earlier/chat_entry/YTAuthent_PhotoViewController.h"
#include "earlier/chat_entry/YTAuthenticationIdentityViewController.h"
#include "earlier/chat_entry/YTChatBeforeViewController.h"
#include "earlier/chat_entry/YTChatConsultationViewController.h"
#include "earlier/chat_entry/YTChatValidationViewController.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebViewEngine.h"

using namespace plat;

namespace earlier {

namespace {

// A record input: absent is an empty record; anything but an object is refused.
bool record(const Value& in, const char* key, Value& out, std::string& error) {
    // A missing key and an explicit null both count as absent.
    if (!in.has(key) || in[key].isNull()) {
        out = Value::object();
        return true;
    }
    if (!in[key].isObject()) {
        error = std::string("\"") + key + "\" must be a record";
        return false;
    }
    out = in[key];
    return true;
}

template <class Page>
ViewControllerPtr roadPage(const Value& in, std::string& error) {
    auto page = std::make_shared<Page>();
    // The || stops at the first refusal, so error names that one key: with a string as guideDic,
    // cityDic is not looked at.
    if (!record(in, "guideDic", page->guideDic, error) || !record(in, "cityDic", page->cityDic, error)) return nullptr;
    return page;
}

template <class Page>
ScreenDirectory::Maker plain() {
    return [](const Value&, std::string&) -> ViewControllerPtr { return std::make_shared<Page>(); };
}

}  // namespace

void registerChatEntryScreens() {
    ScreenDirectory::add("YTAuthenticationIdentityViewController", plain<YTAuthenticationIdentityViewController>());
    ScreenDirectory::add("YTAuthent_NameViewController", plain<YTAuthent_NameViewController>());
    ScreenDirectory::add("YTAuthent_PhotoViewController", plain<YTAuthent_PhotoViewController>());
    ScreenDirectory::add("YTAuthent_CertificatePhotosViewController",
                         plain<YTAuthent_CertificatePhotosViewController>());
    ScreenDirectory::add("YTChatBeforeViewController", roadPage<YTChatBeforeViewController>);
    ScreenDirectory::add("YTChatConsultationViewController", roadPage<YTChatConsultationViewController>);
    ScreenDirectory::add("YTChatValidationViewController", [](const Value& in, std::string& error) -> ViewControllerPtr {
        auto page = roadPage<YTChatValidationViewController>(in, error);
        // roadPage returns the base pointer, so a cast is needed to reach isPayment. After a
        // refusal page is null, the cast gives null as well, and null goes back with error filled
        // in.
        if (auto v = std::dynamic_pointer_cast<YTChatValidationViewController>(page))
            v->isPayment = in["isPayment"].boolValue();
        return page;
    });
    // The location page's pick mode, which no control opens; with a
    // "latitude" and "longitude" the show mode.
    ScreenDirectory::add("LocationViewController", [](const Value& in, std::string&) -> ViewControllerPtr {
        // Both must be numbers; one alone gives the pick mode.
        if (in["latitude"].isNumber() && in["longitude"].isNumber())
            return LocationViewController::initWithLocation({in["latitude"].doubleValue(), in["longitude"].doubleValue()});
        return std::make_shared<LocationViewController>();
    });
}

}  // namespace earlier
