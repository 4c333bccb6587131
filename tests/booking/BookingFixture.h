/*
 * Builds the server records, screens and gestures that the booking tests share. BookingTest finds
 * views by text or class on the inherited navigation stack, scrolling where needed, and taps them
 * through the driver; GuideFormTest adds a guide form that is already pushed. Answers have to be
 * scripted on the server before a screen is pushed, since opening one lets its requests run. Some
 * helpers move the test clock or a scroll position, so the order of checks in a test matters.
 */
#pragma once
// Booking screens on a navigation stack over a plain root, the outside
// services fresh, the test server answering, a signed-in traveller and the
// clock pinned to a known day.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "app/StackFixture.h"
#include "booking/BookingFormScreen.h"
#include "booking/YTTravelReserveViewController.h"
#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Dates.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "screenkit/Toast.h"
#include "screenkit/YTBaseViewController.h"

namespace bookingtest {

// {"price": [...]} as the server writes it.
inline std::string priceText(std::initializer_list<const char*> entries) {
    plat::Value list = plat::Value::array();
    for (const char* e : entries) list.push(e);
    // Entry n is the price for n + 1 travellers and stays a text: with "100.00" and "180.00", two
    // travellers pay 180.00.
    return plat::Value::object({{"price", list}}).toJson();
}

// PRICE goes in as a JSON string inside the record, not as a nested object, so its reader has to
// parse a second time.
inline plat::Value service(const std::string& id, const std::string& type, const std::string& title,
                           std::initializer_list<const char*> prices, const std::string& img = "") {
    return plat::Value::object({{"ID", id},
                                {"SERVICE_TYPE", type},
                                {"SERVICE_TITLE", title},
                                {"SERVICE_CONTENT", title + "的说明"},
                                {"SERVICE_IMG", img},
                                {"PRICE", priceText(prices)}});
}

// The uid is what the guide's calendar sends as serve_uid, so tests that open it with this record
// expect "7" in the request.
inline plat::Value guideRecord() {
    return plat::Value::object({{"uid", "7"},
                                {"hx_id", "hx7"},
                                {"realName", "小王"},
                                {"icon", ""},
                                {"area_country", "法国"},
                                {"area_city", "巴黎"},
                                {"present_content", "在巴黎生活了十年，熟悉每一条小街。"},
                                {"area_id", "33"},
                                {"areaCity", "330"},
                                {"back_order", "2"},
                                {"accType", "1"}});
}

class BookingTest : public apptest::StackTest {
protected:
    plat::Value signedInUser() const override {
        return plat::Value::object({{"uid", "1"}, {"user_id", "13800000000"}, {"phone", "13800000000"}});
    }
    // Reads the window 0.4 seconds later, not at once; each call moves the test clock, which
    // countdown checks have to allow for.
    std::vector<std::string> toasts() {
        advance(0.4);
        return toast::visibleTexts(window);
    }
    // Compares whole texts, not parts. toasts() runs once for the loop, so a call costs 0.4
    // seconds however many toasts there are.
    bool toastShows(const std::string& text) {
        for (const auto& t : toasts())
            if (t == text) return true;
        return false;
    }
    void html(const std::string& path) {
        server->script(path, {200, {}, "<html><body>page</body></html>", "text/html"});
    }
    // Percent-encoding keeps the quotes, braces and question marks of a JSON argument from being
    // read as parts of the address. The command goes in as it is.
    static std::string bridge(const std::string& command, const std::string& argument) {
        return "objc://" + command + "?/?" + plat::percentEncode(argument);
    }
    std::string topClass() { return nav->topViewController() ? nav->topViewController()->className() : ""; }
    // Null both when the stack is empty and when the screen in front is of another class, so check
    // the result before using it.
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    // The scroll views of the screen in front that have more content than shows.
    std::vector<std::shared_ptr<plat::ScrollView>> scrollersInSight() {
        std::vector<std::shared_ptr<plat::ScrollView>> out;
        // A hidden or fully transparent view ends the walk for all that lies below it. Parents are
        // listed before their children, so reveal() scrolls an outer view before one nested in it.
        std::function<void(const plat::ViewPtr&)> walk = [&](const plat::ViewPtr& v) {
            if (!v || v->isHidden() || v->alpha() <= 0) return;
            if (auto sv = std::dynamic_pointer_cast<plat::ScrollView>(v);
                sv && sv->scrollEnabled && sv->maxContentOffset().y > sv->minContentOffset().y &&
                !sv->convertRect(sv->bounds(), nullptr).intersection(window->bounds()).isEmpty())
                out.push_back(sv);
            for (auto& c : v->subviews()) walk(c);
        };
        walk(window);
        return out;
    }
    // Looks for a view as a person does: what shows, else scrolling the
    // screen in front down from its top a page at a time. Null when it never shows.
    plat::ViewPtr reveal(const plat::ViewQuery& q) {
        if (auto v = driver().find(q)) return v;
        // The list is taken once, before anything scrolls; a scroll view that appears on the way
        // is not visited.
        for (const auto& sv : scrollersInSight()) {
            const double minY = sv->minContentOffset().y, maxY = sv->maxContentOffset().y;
            // Three quarters of the height per step leaves a quarter of overlap, so a small view
            // cut by the edge of one page falls whole into the next. The floor of 1 keeps the loop
            // moving when the height is zero.
            const double step = std::max(1.0, sv->bounds().height() * 0.75);
            // The last step is clamped to the end: offsets from 0 to 500 and a height of 400 give
            // stops at 0, 300 and 500. A hit leaves the view scrolled where it was found, a miss
            // leaves it at the end.
            for (double y = minY;; y = std::min(y + step, maxY)) {
                if (!driver().scroll(sv, {sv->contentOffset().x, y}).ok) break;
                settle();
                if (auto v = driver().find(q)) return v;
                if (y >= maxY) break;
            }
        }
        return nullptr;
    }
    bool shows(const std::string& text) { return reveal(plat::ViewQuery::text(text)) != nullptr; }
    void tapText(const std::string& text, int index = 0) {
        if (auto v = reveal(plat::ViewQuery::text(text, index))) return tapOn(v);
        // Reached when reveal() found nothing. This tap supplies the error and the view it hit for
        // the failure message. A failed assertion leaves only this helper, so the calling test
        // runs on.
        auto r = driver().tap(plat::ViewQuery::text(text, index));
        ASSERT_TRUE(r.ok) << r.error << " hit " << plat::describeView(r.hit);
        settle();
    }
    void shot(const std::string& name) {
        // Without BOOKING_SHOTS in the environment this does nothing, so the calls can stay in the
        // tests.
        if (const char* dir = std::getenv("BOOKING_SHOTS")) driver().screenshot(std::string(dir) + "/" + name + ".png");
    }
};

// The guide booking form opened for guide 7, its rows read and tapped as a person would.
class GuideFormTest : public BookingTest {
protected:
    std::shared_ptr<YTTravelReserveViewController> open() {
        auto f = std::make_shared<YTTravelReserveViewController>();
        f->dataDic = plat::Value::object({{"guide", plat::Value::object({{"uid", "7"}})}, {"services", plat::Value::array()}});
        push(f);
        idle();
        settle();
        return f;
    }
    std::string priceLabel(const std::shared_ptr<YTTravelReserveViewController>& f, int i) {
        // Views of one kind are told apart by tag: the base for the kind plus the row's index,
        // counted from 0.
        return textOf(f->serviceListView->viewWithTag(BookingFormScreen::kPriceTag + i));
    }
    void toggle(const std::shared_ptr<YTTravelReserveViewController>& f, int i) {
        tapOn(f->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + i));
    }
};

}  // namespace bookingtest
