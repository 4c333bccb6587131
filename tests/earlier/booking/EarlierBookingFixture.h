/*
 * Supplies the sample data and the common base for the first-generation booking tests. The small
 * builders return a new Value on each call, so a test may change its copy, and they fit together:
 * the guide's area_city is the city's area_id, and the guide carries the result of services(). The
 * fixture registers the screens after the base class has set up its server and driver. A test then
 * scripts its answers, opens a screen by class name with its inputs, and acts through the helpers,
 * which settle the screen after opening it or pressing an alert.
 */
#pragma once
// The first-generation booking screens opened through the driver's "open",
// signed in as a traveller, against the test server, on the manual clock.

#include <string>

#include "booking/BookingFixture.h"
#include "earlier/booking/BookingRegistry.h"
#include "platform/automation/ScreenDirectory.h"

namespace earliertest {

// {"price": [...]} is not used here: the city's tables are lists of texts.
inline std::string cityMoney() {
    // Returned as JSON text because area_money is a text field inside the city row, to be parsed
    // by the page. A table's position is the number of travellers less one: in tprun two
    // travellers pay the second price, 450.00 a day.
    return plat::Value::object(
               {{"tprun", plat::Value::array({"400.00", "450.00", "500.00", "550.00", "600.00", "650.00"})},
                {"tpcar", plat::Value::array({"800.00", "880.00", "960.00", "1040.00", "1120.00", "1200.00"})}})
        .toJson();
}

inline plat::Value city() {
    return plat::Value::object({{"area_id", "33"},
                                {"area_name", "巴黎"},
                                {"area_en", "Paris"},
                                {"country", "法国"},
                                {"country_id", "33"},
                                {"area_fid", "3"},
                                {"area_img", ""},
                                {"area_img1", ""},
                                {"area_content", "巴黎是法国的首都，塞纳河穿城而过，博物馆、咖啡馆和街头的每一个转角都值得慢慢走。"},
                                {"area_money", cityMoney()},
                                {"pp_run", "200.00"},
                                {"pp_car", "300.50"}});
}

// Flags are the texts "1" and "0", not booleans. The four arguments switch the bookable services
// one by one, while the other entries stay fixed whatever is passed.
inline plat::Value services(bool walk = true, bool car = true, bool ppRun = true, bool ppCar = true) {
    return plat::Value::object({{"tp_run", walk ? "1" : "0"},
                                {"tp_car", car ? "1" : "0"},
                                {"pp_run", ppRun ? "1" : "0"},
                                {"pp_car", ppCar ? "1" : "0"},
                                {"perroom", "0"},
                                {"hotelroom", "1"},
                                {"localroom", "0"},
                                {"arder", "0"},
                                {"perarea", "0"},
                                {"perfood", "0"},
                                {"localarea", "0"},
                                {"money", "0"},
                                {"wash", "1"},
                                {"proshop", "0"}});
}

inline plat::Value guide() {
    return plat::Value::object({{"uid", "7"},
                                {"user_id", "13912345678"},
                                {"hx_id", "hx7"},
                                {"realName", "小王"},
                                {"icon", ""},
                                {"major", "摄影师"},
                                {"area_city", "33"},
                                {"present_photo", ""},
                                {"present_content", "在巴黎生活了十年，熟悉每一条小街。"},
                                {"comNum", "3"},
                                {"back_order", "2"},
                                {"service", services()}});
}

// Stands in for the order-placed page of the order screens where that area
// has not registered its own.
class PlacedStandIn : public YTBaseViewController {
public:
    // Gives the class the name className() reports, which the booking walk compares as a text.
    PLAT_CLASS_NAME(PlacedStandIn)
    plat::Value guideDic;
    void viewDidLoad() override {
        YTBaseViewController::viewDidLoad();
        view()->addSubview(addNav("预定成功", kLeftBack, kNone));
    }
};

class EarlierBookingTest : public bookingtest::BookingTest {
protected:
    void SetUp() override {
        BookingTest::SetUp();
        earlier::registerBookingScreens();
        const auto names = plat::ScreenDirectory::names();
        if (std::find(names.begin(), names.end(), "YTOrderSuccessViewController") == names.end())
            plat::ScreenDirectory::add("YTOrderSuccessViewController",
                                       [](const plat::Value& in, std::string&) -> plat::ViewControllerPtr {
                                           // Makes a new page for each opening and copies out
                                           // guideDic, the one input the tests look at.
                                           auto s = std::make_shared<PlacedStandIn>();
                                           s->guideDic = in["guideDic"];
                                           return s;
                                       });
    }
    // The account the tests rely on: its name and phone are what the contact form and booking page
    // show, and its uid of 1 becomes part of the stored contact's file name.
    plat::Value signedInUser() const override {
        return plat::Value::object({{"uid", "1"}, {"user_id", "13800000000"}, {"realName", "李雷"},
                                    {"phone", "13800000000"}, {"user_pw", "e10adc3949ba59abbe56e057f20f883e"},
                                    {"user_collect", ""}});
    }
    // Wraps a body the way the server's successful answers look: errCode "0000" with the content
    // under respBody. Without an argument the body is an empty text, enough where just the success
    // counts.
    static plat::Value ok(const plat::Value& body = plat::Value("")) {
        return plat::Value::object({{"errCode", "0000"}, {"msg", "成功"}, {"respBody", body}});
    }
    // A failed opening is recorded as a fatal failure, but ASSERT_TRUE leaves just this helper and
    // the test carries on. Callers therefore check the page they get from top() before using it.
    void open(const std::string& cls, const plat::Value& inputs) {
        auto r = driver().open(cls, inputs);
        ASSERT_TRUE(r.ok) << r.error;
        settle();
    }
    // Reports a missing view through its result and not as a failure, so the caller decides,
    // usually with ASSERT_TRUE.
    bool tapId(const std::string& id) {
        auto v = reveal(plat::ViewQuery::id(id));
        if (!v) return false;
        tapOn(v);
        return true;
    }
    void pressAlert(const std::string& title) {
        auto r = driver().pressAlertButton(title);
        ASSERT_TRUE(r.ok) << r.error;
        settle();
    }
};

}  // namespace earliertest
