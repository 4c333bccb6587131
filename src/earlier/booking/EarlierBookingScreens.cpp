/*
 * Makes the first-generation booking screens available by name and holds the helpers they share.
 * registerBookingScreens adds one factory per screen to the screen directory; when a screen is
 * opened, its factory checks the inputs, constructs the controller and copies the inputs into its
 * public fields. makeRegisteredScreen goes the other way and asks the directory for a screen by
 * name. The contact helpers keep one JSON file per signed-in account, and the remaining two
 * functions edit the favourites text and price a service.
 */
#include "earlier/booking/EarlierBookingScreens.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "earlier/EarlierScreens.h"
#include "earlier/booking/EarlierParts.h"
#include "net/SignedInState.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"

using namespace plat;

namespace earlier {

// Returns null in two cases that the log keeps apart: the name was never registered, or its
// factory refused the inputs and filled in error. Callers have to test the result before pushing
// it.
ViewControllerPtr makeRegisteredScreen(const std::string& className, const Value& inputs) {
    const auto names = ScreenDirectory::names();
    if (std::find(names.begin(), names.end(), className) == names.end()) {
        std::cerr << "earlier booking: " << className << " is not available in this build" << std::endl;
        return nullptr;
    }
    std::string error;
    auto screen = ScreenDirectory::make(className, inputs, error);
    if (!screen) std::cerr << "earlier booking: " << className << ": " << error << std::endl;
    return screen;
}

// Splitting on commas compares whole entries, so removing 7 from "17,7" leaves "17". Empty entries
// from stray commas are dropped on the way, and an empty uid is never added.
std::string favouritesAfter(const std::string& list, const std::string& uid, bool add) {
    std::vector<std::string> kept;
    for (auto& e : componentsSeparatedBy(list, ","))
        if (!e.empty() && e != uid) kept.push_back(e);
    if (add && !uid.empty()) kept.push_back(uid);
    return join(kept, ",");
}

// For a table of 100, 180 and 240 cents, two travellers for three days give 180 x 3 = 540. Four
// travellers give no price, because index 3 lies past the end of the table.
std::optional<int64_t> servicePriceCents(const Value& table, int travellers, int days) {
    if (!table.isArray() || travellers < 1) return std::nullopt;
    const size_t k = size_t(std::min(travellers, 6) - 1);
    if (k >= table.count()) return std::nullopt;
    auto cents = centsOf(table[k]);
    if (!cents) return std::nullopt;
    return *cents * std::max(days, 1);
}

namespace {

// The uid becomes part of a file name, so it is used as it stands only if it has 1 to 64 letters,
// digits or underscores. Anything else, such as a uid with a slash, is replaced by its MD5 hex,
// which cannot leave the directory or grow too long.
std::string contactPath() {
    const std::string uid = net::SignedInState::userField("uid");
    const bool plain = !uid.empty() && uid.size() <= 64 &&
                       std::all_of(uid.begin(), uid.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    return net::SignedInState::accountFilePath("beiyong-" + (plain ? uid : md5Hex(uid)) + ".json");
}

}  // namespace

// Signed out, unreadable file, broken JSON and JSON that is not an object all come back as the
// same null, so a caller cannot tell them apart and has only one case to handle.
Value storedContact() {
    if (!net::SignedInState::isSignedIn()) return Value();
    std::string text;
    if (!readFile(contactPath(), text)) return Value();
    auto parsed = Value::parse(text);
    return parsed && parsed->isObject() ? *parsed : Value();
}

// Does nothing while signed out, because the path is built from the account's uid. Mode 0600 lets
// only the file's owner read or write the contact details.
void storeContact(const Value& contact) {
    if (!net::SignedInState::isSignedIn()) return;
    writeFileAtomically(contactPath(), contact.toJson(), 0600);
}

namespace {

template <class T>
void put(const Value& in, const char* key, T& field) {
    if (in.has(key)) field = in[key];
}

// The factory runs long after this call has returned, so fill is captured by value. A fill
// returning false discards the half-filled screen, and the caller of the directory gets null with
// the reason in error.
template <class Screen, class Fill>
void screen(const char* name, Fill fill) {
    ScreenDirectory::add(name, [fill](const Value& in, std::string& error) -> ViewControllerPtr {
        // Null inputs are let through, since some screens need none; a fill that does need a
        // record rejects them itself through needObject.
        if (!in.isNull() && !in.isObject()) {
            error = "inputs must be an object";
            return nullptr;
        }
        auto s = std::make_shared<Screen>();
        if (!fill(*s, in, error)) return nullptr;
        return s;
    });
}

// Names the offending key in error, so the message says which input was wrong. A missing key fails
// the same way as one of the wrong type.
bool needObject(const Value& in, const char* key, std::string& error) {
    if (in[key].isObject()) return true;
    error = std::string("\"") + key + "\" must be a record";
    return false;
}

}  // namespace

// A new screen has to be added here to be opened by name. Required records go through needObject
// and make the open fail; optional ones are copied only when they have the right type, so
// otherwise the default in the class stands.
void registerBookingScreens() {
    parts::registerHomeParts();
    screen<YTFigureDetailsViewController>("YTFigureDetailsViewController", [](auto& s, const Value& in, std::string& e) {
        if (!needObject(in, "guideDic", e)) return false;
        s.guideDic = in["guideDic"];
        return true;
    });
    screen<YTApplyViewController>("YTApplyViewController", [](auto& s, const Value& in, std::string&) {
        s.guideUidStr = in["guideUidStr"].stringValue();
        return true;
    });
    screen<YTFigure_DetailedViewController>("YTFigure_DetailedViewController",
                                            [](auto& s, const Value& in, std::string& e) {
                                                if (!needObject(in, "gurebasicDic", e)) return false;
                                                s.gurebasicDic = in["gurebasicDic"];
                                                return true;
                                            });
    screen<YTVisitorsCommentViewController>("YTVisitorsCommentViewController",
                                            [](auto& s, const Value& in, std::string&) {
                                                s.uidStr = in["uidStr"].stringValue();
                                                return true;
                                            });
    screen<YTPriceDescriptionViewController>("YTPriceDescriptionViewController",
                                             [](auto& s, const Value& in, std::string&) {
                                                 if (in["CityPriceDic"].isObject()) s.CityPriceDic = in["CityPriceDic"];
                                                 s.InterfaceStr = in["InterfaceStr"].stringValue();
                                                 return true;
                                             });
    screen<YTDetailedViewController>("YTDetailedViewController", [](auto& s, const Value& in, std::string& e) {
        if (!needObject(in, "dataDic", e)) return false;
        s.dataDic = in["dataDic"];
        return true;
    });
    screen<YTDestinationViewController>("YTDestinationViewController", [](auto& s, const Value& in, std::string&) {
        if (in["dateArray"].isArray()) s.dateArray = in["dateArray"];
        return true;
    });
    screen<YTSelectPaymentViewController>("YTSelectPaymentViewController",
                                          [](auto& s, const Value& in, std::string& e) {
                                              if (!needObject(in, "guideDic", e) || !needObject(in, "cityDic", e))
                                                  return false;
                                              s.guideDic = in["guideDic"];
                                              s.cityDic = in["cityDic"];
                                              return true;
                                          });
    screen<YTServiceViewController>("YTServiceViewController", [](auto& s, const Value& in, std::string& e) {
        // The contact row is counted as well, so an array of one row would hold no service to
        // show.
        if (!in["fuwuArray"].isArray() || in["fuwuArray"].count() < 2) {
            e = "\"fuwuArray\" must hold a service row and the contact row";
            return false;
        }
        s.fuwuArray = in["fuwuArray"];
        s.serviceIndex = int(in["serviceIndex"].intValue());
        if (in["guideDic"].isObject()) s.guideDic = in["guideDic"];
        if (in["cityDic"].isObject()) s.cityDic = in["cityDic"];
        if (in["totalDic"].isObject()) s.totalDic = in["totalDic"];
        return true;
    });
    screen<YTCalendarViewController>("YTCalendarViewController", [](auto& s, const Value& in, std::string& e) {
        if (!needObject(in, "guideDic", e)) return false;
        s.guideDic = in["guideDic"];
        // The pairs hold pointers to the fields, so writing through field changes the screen
        // itself even though each pair is a copy. A key that is not an array leaves that field as
        // its empty array.
        for (auto [key, field] : {std::pair{"tubuArray", &s.tubuArray}, std::pair{"daicheArray", &s.daicheArray},
                                  std::pair{"jiejiArray", &s.jiejiArray}})
            if (in[key].isArray()) *field = in[key];
        if (in["tigongAray"].isArray()) s.tigongAray = in["tigongAray"];
        s.serviceIndex = int(in["serviceIndex"].intValue());
        return true;
    });
    screen<YTContactInformationViewController>("YTContactInformationViewController",
                                               [](auto&, const Value&, std::string&) { return true; });
    screen<YTBeforeBookingViewController>("YTBeforeBookingViewController",
                                          [](auto& s, const Value& in, std::string& e) {
                                              if (!needObject(in, "guideDic", e)) return false;
                                              s.guideDic = in["guideDic"];
                                              if (in["cityDic"].isObject()) s.cityDic = in["cityDic"];
                                              return true;
                                          });
    screen<YTPayFailureViewController>("YTPayFailureViewController",
                                       [](auto&, const Value&, std::string&) { return true; });
    screen<YTChoiceReserveViewController>("YTChoiceReserveViewController",
                                          [](auto& s, const Value& in, std::string&) {
                                              if (in["dataDic"].isObject()) s.dataDic = in["dataDic"];
                                              return true;
                                          });
    screen<YTDemandViewController>("YTDemandViewController", [](auto& s, const Value& in, std::string&) {
        if (in["dateArray"].isArray()) s.dateArray = in["dateArray"];
        return true;
    });
}

}  // namespace earlier
