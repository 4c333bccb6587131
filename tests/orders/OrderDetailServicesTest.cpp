// The order details' services table, flight change, comment table, picture
// viewer, the bar's hand-offs and the repeat of every request after a silent
// re-login, driven through the screen against the test server.

#include <gtest/gtest.h>

#include "OrdersFixture.h"
#include "screenkit/BookingParts.h"
#include "chat/ChatViewController.h"
#include "discover/YTPhotoScrollViewController.h"
#include "orders/YTBackOrderDetailsViewController.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "orders/YTOrderEvaluationViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"

using namespace plat;

namespace {

// Answers the detail request of a traveller's screen. open() scripts this path or the guide's by
// its guide flag, so a screen that asks the wrong one finds no order there.
constexpr const char* kTravellerPath = "/personal/queryOrderdetail";

// Picture addresses on the test server (set up by the fixture).
std::string gPictureBase = "http://127.0.0.1:9/pic/";
// Reads the base at the moment of the call, so addresses built inside a test body carry the
// server's address that SetUp() stored. A global built with pic() before SetUp() would keep the
// placeholder address.
std::string pic(const std::string& name) { return gPictureBase + name; }
constexpr const char* kGuidePath = "/Guide15/queryServerOrderDetail";

// Returns text, not an object: the price list is JSON packed into a string field, as in
// {"price":["200.00"]}. The entry at index n is the price for n + 1 travellers, which is what the
// price checks rely on.
Value priced(std::initializer_list<const char*> prices) {
    Value list = Value::array();
    for (const char* p : prices) list.push(p);
    return Value::object({{"price", list}}).toJson();
}

// Three services that differ on purpose. ID 11 has five pictures and no flight row; 12 and 13 each
// have a flight row, and their IDs are the prefixes of the flight entries. ID 12 has an empty
// picture field and 13 has none at all. ID 13 also has a price for one traveller only, so an order
// for two finds no price for it.
Value serviceList() {
    return Value::array(
        {Value::object({{"ID", "11"},
                        {"SERVICE_TYPE", "51"},
                        {"SERVICE_TITLE", "徒步陪游"},
                        {"SERVICE_CONTENT", "一天 8 小时"},
                        {"SERVICE_IMG", pic("1.jpg") + "," + pic("2.jpg") + "," + pic("3.jpg") + "," + pic("4.jpg") + "," + pic("5.jpg")},
                        {"PRICE", priced({"100.00", "150.00"})}}),
         Value::object({{"ID", "12"},
                        {"SERVICE_TYPE", "43"},
                        {"SERVICE_TITLE", "带车接机"},
                        {"SERVICE_CONTENT", "举牌等候"},
                        {"SERVICE_IMG", ""},
                        {"PRICE", priced({"300.00", "350.5"})}}),
         Value::object({{"ID", "13"},
                        {"SERVICE_TYPE", "44"},
                        {"SERVICE_TITLE", "带车送机"},
                        {"SERVICE_CONTENT", "送到航站楼"},
                        {"PRICE", priced({"200.00"})}})});
}

// Builds an order for two travellers and three days in the given status. Both content and fligt
// are JSON text inside the record, so a test that changes something within them has to parse the
// text, edit it and store the text again. The flight list names service 12 twice and service 13
// not at all, which the flight checks depend on.
Value order(const std::string& status) {
    Value content = Value::object(
        {{"city", Value::object({{"country", "法国"}, {"area_name", "巴黎"}})},
         {"guide", Value::object({{"uid", "7"}, {"realName", "小王"}, {"hx_id", "hx7"}, {"icon", pic("g.jpg")},
                                  {"area_city", "巴黎"}, {"back_order", "2"}, {"accType", "1"}})},
         {"gameInfo", Value::array({Value::object({{"coverIMG", pic("line.jpg")},
                                                   {"name", "卢瓦尔河谷三日"},
                                                   {"conntry", "法国"},
                                                   {"city", "图尔"},
                                                   {"day", "3天"},
                                                   {"price", priced({"800.00", "1200.5", "1500"})}})})},
         {"serviceList", serviceList()}});
    return Value::object({{"id", "20260513001"},
                          {"status", status},
                          {"seconds", "900"},
                          {"tp_run_num", "2"},
                          {"days", "3"},
                          {"createDate", "1778637600999"},
                          {"start_date", "20260601"},
                          {"cny_money", "1200.50"},
                          {"realName", "小王"},
                          {"icon", ""},
                          {"present_content", "在巴黎生活了十年。"},
                          {"is_confirm_payment", "0"},
                          {"uid", "7"},
                          {"hx_id", "hx7"},
                          {"area_city", "巴黎"},
                          {"back_order", "2"},
                          {"accType", "1"},
                          {"fligt", R"(["12,MU5101","12,东方航空,MU9426"])"},
                          {"content", content.toJson()}});
}

// The pictures are one comma-joined string and may be empty. The time is in milliseconds, and its
// last three digits are 999, so a display that rounded up instead of cutting would be one second
// off.
Value comment(const std::string& imgs, const std::string& icon = "") {
    return Value::object({{"com_creatorIcon", icon},
                          {"com_creatorName", "游客甲"},
                          {"com_createDate", "1778637600999"},
                          {"com_level", "4.5"},
                          {"com_content", "导游很好，行程安排得很周到。"},
                          {"com_imgs", imgs}});
}

// Wraps an order as the detail answer. The paying traveller in lsPay is the other side of the
// order for a guide, while a traveller's other side is the guide inside the order's content. The
// two have different uid and hx_id values, so a mix-up shows.
Value body(const Value& o, const Value& commentRecord = Value()) {
    Value b = Value::object({{"ls", o}, {"lsInsurance", Value::array()}});
    b.set("lsPay", Value::array({Value::object({{"uid", "9"},
                                                {"nickName", "游客甲"},
                                                {"hx_id", "hx9"},
                                                {"area_city", "杭州"},
                                                {"back_order", ""},
                                                {"accType", "0"},
                                                {"icon", pic("t.jpg")}})}));
    // The default argument is not an object, so lsComment is then left out altogether rather than
    // sent as an empty list.
    if (commentRecord.isObject()) b.set("lsComment", Value::array({commentRecord}));
    return b;
}

// The featured-line screen with its package prices, as its own build sets them.
class LineDetail : public YTOrderDetails15ViewController {
public:
    rules::DetailKind detailKind() const override { return rules::DetailKind::FeaturedLine; }
    // Starts from a new array, so running it again replaces the prices instead of appending them a
    // second time. The prices come from gameInfo, not from the service list.
    void willBuildSheet() override {
        detailPriceArray = Value::array();
        for (const auto& p : rules::priceEntries(gameInfoDic()["price"])) detailPriceArray.push(p);
    }
};

// Picks the class that open() creates: the plain order screen, the LineDetail above, or the real
// featured-line screen.
enum class Kind { Service, Line, ChoiceScreen };

// Shared steps for the tests below. SetUp() gives the server its pictures, open() brings an order
// on screen and leaves an empty request record, and the other helpers find views by identifier or
// tag, tap them, and read back what was sent. Tests that loop over cases pop to the root after
// each round, so lookups by identifier cannot find the previous round's screen.
class OrderServicesScreen : public orderstest::OrdersTest {
protected:
    void SetUp() override {
        OrdersTest::SetUp();
        // Has to run after the base SetUp(), which provides the server, and before a test calls
        // pic() or order().
        gPictureBase = server->url("/pic/");
        // Each picture gets its own colour, so they can be told apart in the screenshots. With
        // eleven names the shade runs from 60 to 210 and the last colour value from 170 down to
        // 95, all within a byte.
        int shade = 60;
        for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "g.jpg", "line.jpg", "c1.jpg", "c2.jpg",
                                 "me.jpg", "t.jpg"}) {
            auto png = encodePng(*Image::solid(120, 80, shade, 140, 200 - shade / 2));
            ASSERT_TRUE(png);
            testsupport::Scripted answer;
            answer.body.assign(png->begin(), png->end());
            answer.contentType = "image/png";
            server->script(std::string("/pic/") + name, answer);
            shade += 15;
        }
    }
    // Scripts the detail answer, shows the screen and waits until it has loaded and come to rest.
    // The answer must be in place before the push, because the push is what starts the request.
    std::shared_ptr<YTOrderDetails15ViewController> open(const Value& answer, bool guide = false,
                                                          Kind kind = Kind::Service) {
        server->scriptJson(guide ? kGuidePath : kTravellerPath, ok(answer));
        std::shared_ptr<YTOrderDetails15ViewController> s;
        if (kind == Kind::Line) s = std::make_shared<LineDetail>();
        else if (kind == Kind::ChoiceScreen) s = std::make_shared<YTChoiceOrderDetailsViewController>();
        else s = std::make_shared<YTOrderDetails15ViewController>();
        // Both are set before the push, since the first request already depends on the order's id
        // and on the side that is looking.
        s->orderID = "20260513001";
        s->isGuide = guide;
        push(s);
        idle();
        settle();
        // Forgets the requests of the load itself, so the tests can compare the recorded list with
        // exactly what their own taps caused.
        server->clear();
        return s;
    }
    // Makes the silent re-login succeed. Needed wherever an answer carries code 0107, since the
    // screen then goes to /login before it repeats its request.
    void loginScripted() {
        server->scriptJson("/login", ok(Value::object({{"user", user()}, {"services", Value::object()}})));
    }
    // Finds the field by section, not by position among the flights. With the default services
    // only sections 1 and 2 have one; for section 0 the result is null.
    std::shared_ptr<TextField> flightField(int section) {
        return std::dynamic_pointer_cast<TextField>(byId("flight" + std::to_string(section)));
    }
    // Accepts a null root and passes the null on, so a missing header or cell shows up as a failed
    // check rather than a crash.
    ViewPtr tagged(const ViewPtr& root, int64_t tag) { return root ? root->viewWithTag(tag) : nullptr; }
    std::shared_ptr<AlertView> alert() { return std::dynamic_pointer_cast<AlertView>(window->topAlert()); }
    // Taps "修改" of the section, types the text into the alert and confirms.
    void changeFlight(const std::shared_ptr<YTOrderDetails15ViewController>& s, int section, const std::string& text) {
        // The button's tag is 500 plus the section, so 501 belongs to service 12 and 502 to
        // service 13.
        tapOn(tagged(s->tableView, 500 + section));
        auto a = alert();
        // A failed ASSERT leaves only this helper; the calling test carries on and fails again at
        // its next check.
        ASSERT_TRUE(a);
        a->textFieldAtIndex(0)->setText(text);
        // Index 1 is 确定 and index 0 is 取消. The idle() after it waits for the answer, so callers
        // can look at the request and the result at once.
        a->pressButtonAtIndex(1);
        idle();
    }
    // In these tests, tags beginning with 1 are the traveller's buttons and those beginning with 2
    // the guide's. A tag is not tied to one action: 2001 sets the price in status 0, opens the
    // itinerary in status 1 and the refund information in status 4. Null when the bar or the
    // button is missing.
    ButtonPtr barButton(int64_t tag) {
        auto bar = byId("orderBar");
        return bar ? std::dynamic_pointer_cast<Button>(bar->viewWithTag(tag)) : nullptr;
    }
    // The flight list within the request's arguments, as "ID,flight" strings, ready to compare
    // with an expected array.
    static Value fligtSent(const testsupport::RecordedRequest& r) { return argsOf(r)["fligt"]; }
    // The requests' paths, pictures left out.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        // Picture loads are started by the layout and fall between the other requests, so keeping
        // them would make an exact comparison of the order fail at random. The prefix is matched
        // at the start of the path only.
        for (const auto& r : server->requests())
            if (r.path.rfind("/pic/", 0) != 0) out.push_back(r.path);
        return out;
    }
    // A person scrolls the sheet to the view (the tables inside it never scroll), then taps it.
    void tapOn(const ViewPtr& v) {
        ASSERT_TRUE(v) << "no such view";
        // Works outwards from the innermost scroll view. The rectangle is converted afresh for
        // each one, so a shift made by an inner view is already counted when the outer one
        // scrolls.
        for (auto up = v->superview(); up; up = up->superview())
            if (auto scroll = std::dynamic_pointer_cast<ScrollView>(up))
                scroll->scrollRectToVisible(v->convertRect(v->bounds(), scroll), false);
        // This is a real touch at the view's place, not a direct call of its action. If something
        // covers the view the tap fails, and the message names what was hit instead.
        auto r = driver().tap(v);
        ASSERT_TRUE(r.ok) << r.error << " hit " << describeView(r.hit);
        settle();
    }
};

// ---- sections, headers, prices ----

TEST_F(OrderServicesScreen, SectionsHeadersAndPricesByScreen) {
    // Two travellers take the second price of a service. The plain order multiplies the companion
    // service by the days, 150.00 x 3 = 450.00, while a featured line shows 150.00. The airport
    // pick-up stays at 350.5 on both, without days and with the decimals as sent. The last service
    // has a price for one traveller only, so its text is empty.
    struct Case {
        Kind kind;
        std::vector<std::string> prices;
        double headerHeight;
        const char* flightCaption;
        double captionWidth;
    } cases[] = {
        {Kind::Service, {"￥450.00", "￥350.5", ""}, 40, "航班信息:", 65},
        {Kind::Line, {"￥150.00", "￥350.5", ""}, 100, "航班信息", 60},
        {Kind::ChoiceScreen, {"￥150.00", "￥350.5", ""}, 100, "航班信息", 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        auto s = open(body(order("1")), false, c.kind);
        // The real featured-line screen is expected to match the LineDetail case in all values, so
        // it gets no screenshot of its own.
        if (c.kind != Kind::ChoiceScreen) {
            s->scrollView->setContentOffset({0, s->tableView->frame().minY() - 10});
            advance(1);
            idle();
            settle();
            shot(c.kind == Kind::Service ? "order_services" : "order_services_line");
        }
        auto& t = *s->tableView;
        const double W = t.bounds().width();
        ASSERT_EQ(t.numberOfSections(), 3);
        EXPECT_EQ(t.numberOfRowsInSection(0), 0);
        EXPECT_EQ(t.numberOfRowsInSection(1), 1);
        EXPECT_EQ(t.numberOfRowsInSection(2), 1);
        // Matches the row counts above: the companion service is closed and has no row, the two
        // flight services are open with one row each.
        EXPECT_EQ(s->isExpland(), (std::vector<bool>{false, true, true}));
        EXPECT_DOUBLE_EQ(t.tableHeaderView()->frame().height(), c.headerHeight);
        // Three pictures share the width less 50, each at a ratio of 6 to 4, plus 70 for the text.
        // For a width of 350 that is 300 / 3 = 100 wide and about 66.67 high, so the header is
        // about 136.67.
        const double pictures = 70 + (W - 50) / 3 / 6 * 4;
        EXPECT_DOUBLE_EQ(t.rectForHeaderInSection(0).height(), pictures);
        // Services without pictures get the plain height of 60. That goes for the empty picture
        // field of section 1 and, through the total height below, for the absent one of section 2.
        EXPECT_DOUBLE_EQ(t.rectForHeaderInSection(1).height(), 60);
        EXPECT_DOUBLE_EQ(t.rectForRowAtIndexPath({1, 0}).height(), 50);
        // The table shows all of itself; the insured persons follow directly.
        EXPECT_DOUBLE_EQ(t.frame().height(), c.headerHeight + pictures + 60 + 50 + 60 + 50 + 20);
        EXPECT_DOUBLE_EQ(s->InsuranceView->frame().minY(), t.frame().maxY());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(textOf(byId("servicePrice" + std::to_string(i))), c.prices[i]) << i;
        // The amount's whole part in the larger type.
        auto price = std::dynamic_pointer_cast<Label>(byId("servicePrice1"));
        ASSERT_TRUE(price && price->attributedText());
        EXPECT_EQ(price->attributedText()->runs.size(), 2u);
        auto field = flightField(1);
        ASSERT_TRUE(field);
        // The field's tag is 350 plus the section, a separate range from the 500 plus section of
        // the 修改 button.
        EXPECT_EQ(field->tag(), 351);
        // Two entries carry ID 12 and the later one wins over MU5101. The entry is cut at its
        // first comma only, so the comma between airline and number stays in the text.
        EXPECT_EQ(field->text(), "东方航空,MU9426");
        // No entry carries ID 13, so this field is empty and shows its hint.
        EXPECT_EQ(flightField(2)->text(), "");
        EXPECT_EQ(flightField(2)->placeholder, "下单后也可以进行添加或修改(选填)");
        // The long hint keeps the field's type.
        EXPECT_EQ(flightField(2)->font, Font::system(13));
        EXPECT_EQ(field->font, Font::system(13));
        auto caption = std::dynamic_pointer_cast<Label>(field->leftView());
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text(), c.flightCaption);
        EXPECT_DOUBLE_EQ(caption->frame().width(), c.captionWidth);
        // Three of the five pictures.
        auto header = t.headerViewForSection(0);
        ASSERT_TRUE(header);
        // Picture tags are 1008600 plus the index: 1008602 is the third picture, 1008603 would be
        // the fourth.
        EXPECT_TRUE(tagged(header, 1008602));
        EXPECT_FALSE(tagged(header, 1008603));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The package price is the one at travellers minus one in 800.00, 1200.5, 1500. Two travellers get
// 1200.5 and three get 1500, shown as 1500.00, while 1200.5 keeps its single decimal. Five lies
// beyond the list and zero before it, and both give 暂无 instead of the nearest price.
TEST_F(OrderServicesScreen, TheFeaturedLineHeaderShowsTheCompanionServiceAndPackagePrice) {
    for (const char* travellers : {"2", "3", "5", "0"}) {
        SCOPED_TRACE(travellers);
        Value o = order("1");
        o.set("tp_run_num", travellers);
        open(body(o), false, Kind::Line);
        const std::string expected = std::string(travellers) == "2" ? "￥1200.5"
                                     : std::string(travellers) == "3" ? "￥1500.00"
                                                                      : "暂无";
        EXPECT_EQ(textOf(byId("packagePrice")), expected);
        EXPECT_TRUE(byText("陪游服务(包含此服务，必选项)"));
        EXPECT_TRUE(byText("具体是徒步/带车陪游服务根据线路安排而定"));
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The button needs three things at once: the traveller's side, status 0 or 1, and no refund
// applied for. The pair of status 1 cases differs only in is_confirm_payment, where "2" takes the
// button away.
TEST_F(OrderServicesScreen, ModifyShowsOnlyForTheTravellerWhileTheFlightMayChange) {
    struct Case {
        bool guide;
        const char* status;
        const char* refund;
        bool modify;
    } cases[] = {
        {false, "0", "0", true},  {false, "1", "0", true},  {false, "1", "2", false}, {false, "2", "0", false},
        {false, "3", "0", false}, {false, "4", "0", false}, {true, "0", "0", false},  {true, "1", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.guide ? "guide " : "traveller ") + c.status + "/" + c.refund);
        Value o = order(c.status);
        o.set("is_confirm_payment", c.refund);
        // Without flights the fields are empty, so their hints can be compared below.
        o.set("fligt", "");
        auto s = open(body(o), c.guide);
        EXPECT_EQ(bool(tagged(s->tableView, 501)), c.modify);
        EXPECT_EQ(bool(tagged(s->tableView, 502)), c.modify);
        EXPECT_FALSE(tagged(s->tableView, 500)) << "a service without a flight has no row";
        // The hint follows the side that is looking, not the right to change: a traveller in
        // status 4 still reads that a flight can be added, though the button is gone.
        EXPECT_EQ(flightField(1)->placeholder, c.guide ? "暂未填写航班信息" : "下单后也可以进行添加或修改(选填)");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Values of the wrong type must leave a usable screen. The entries are damaged one by one but not
// dropped, so three services still make three sections, and the comment table and the bar are
// built as well.
TEST_F(OrderServicesScreen, BadServerValuesBuildTheSheet) {
    Value o = order("1");
    Value content = Value::parse(o["content"].stringValue()).value_or(Value());
    // A plain string instead of a service, a number where the price text belongs, and an array
    // where the picture string belongs. The middle one has type 41, which brings a flight row, so
    // section 1 is expected to have one.
    content.set("serviceList", Value::array({Value("x"), Value::object({{"SERVICE_TYPE", "41"}, {"PRICE", Value(3)}}),
                                             Value::object({{"SERVICE_IMG", Value::array()}})}));
    o.set("content", content.toJson());
    // Neither the text that holds the list nor a list, but an object.
    o.set("fligt", Value::object());
    o.set("tp_run_num", "-1");
    o.set("days", "abc");
    Value b = body(o, Value::object({{"com_level", "NaN"}, {"com_imgs", Value(5)}, {"com_createDate", Value::array()}}));
    auto s = open(b);
    ASSERT_TRUE(s->tableView);
    EXPECT_EQ(s->tableView->numberOfSections(), 3);
    EXPECT_EQ(s->tableView->numberOfRowsInSection(1), 1);
    // A price that cannot be read gives an empty text, the same as a service without a price for
    // the number of travellers.
    EXPECT_EQ(textOf(byId("servicePrice1")), "");
    EXPECT_TRUE(s->CommentTableView);
    EXPECT_TRUE(byId("orderBar"));
}

// ---- flight change ----

TEST_F(OrderServicesScreen, AChangedFlightIsSentWithEveryOtherFlight) {
    // One flight for each of the two services, so the request shows whether the untouched one is
    // sent along unchanged.
    Value o = order("1");
    o.set("fligt", R"(["12,MU5101","13,CA1234"])");
    auto s = open(body(o));
    server->scriptJson("/order15/setFligt", ok(Value("")));
    tapOn(tagged(s->tableView, 502));
    auto a = alert();
    ASSERT_TRUE(a);
    shot("order_flight_alert");
    EXPECT_EQ(a->tag(), 800);
    EXPECT_EQ(a->title, "修改航班信息");
    EXPECT_EQ(a->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
    auto f = a->textFieldAtIndex(0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tag(), 666);
    EXPECT_EQ(f->placeholder, "如：东方航空MU9426");
    // The alert opens with the flight already set, so a small correction does not mean typing it
    // all again.
    EXPECT_EQ(f->text(), "CA1234");
    a->pressButtonAtIndex(0);
    settle();
    EXPECT_TRUE(server->requests().empty()) << "取消 sends nothing";

    // Typed as the automation driver types into the alert in front.
    tapOn(tagged(s->tableView, 502));
    ASSERT_TRUE(alert());
    // Emptied first, so that the field holds nothing but what the driver types.
    alert()->textFieldAtIndex(0)->setText("");
    auto typed = driver().type("东方航空,MU9426");
    ASSERT_TRUE(typed.ok) << typed.error;
    EXPECT_EQ(alert()->textFieldAtIndex(0)->text(), "东方航空,MU9426");
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    idle();
    auto reqs = server->requestsTo("/order15/setFligt");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].queryParam("agent"), "");
    EXPECT_EQ(argsOf(reqs[0])["orderid"].stringValue(), "20260513001");
    // The whole list goes out, not just the change. The service's ID stays in front and the comma
    // inside the new flight is kept, which is why reading has to cut at the first comma only.
    EXPECT_EQ(fligtSent(reqs[0]), Value::array({"12,MU5101", "13,东方航空,MU9426"}));
    // Number 2 marks the flight change as the request last started. The test of lapsed requests at
    // the end checks this number for each kind.
    EXPECT_EQ(s->statcIndex, 2);
    // The toast needs a moment to appear after the answer.
    advance(0.4);
    EXPECT_TRUE(toastShows("修改成功"));
    EXPECT_EQ(flightField(2)->text(), "东方航空,MU9426");

    // An emptied flight leaves the list; the field then shows its placeholder.
    advance(2);
    changeFlight(s, 1, "");
    reqs = server->requestsTo("/order15/setFligt");
    ASSERT_EQ(reqs.size(), 2u);
    // Service 12 is gone from the list altogether; an entry such as "12," with nothing behind it
    // would fail here.
    EXPECT_EQ(fligtSent(reqs[1]), Value::array({"13,东方航空,MU9426"}));
    EXPECT_EQ(flightField(1)->text(), "");
}

// A failed change keeps the typed text in the flight list (not in the
// field), so the next change sends it too.
TEST_F(OrderServicesScreen, AFailedChangeIsKeptAndSentWithTheNextChange) {
    Value o = order("1");
    o.set("fligt", R"(["12,MU5101"])");
    auto s = open(body(o));
    server->scriptSequence("/order15/setFligt",
                           {{200, {}, fail("0002", "修改失败").toJson()}, {200, {}, ok(Value("")).toJson()}});
    // The first answer in the sequence refuses the change, the second accepts the next one.
    changeFlight(s, 1, "CA9999");
    advance(0.4);
    EXPECT_TRUE(toastShows("修改失败"));
    // The field and the list differ on purpose after a failure: the field keeps the last accepted
    // flight, the list the typed one. Index 0 of the list is section 1, because section 0 has no
    // flight.
    EXPECT_EQ(flightField(1)->text(), "MU5101");
    EXPECT_EQ(s->hangBanArray()[size_t(0)]["name"].stringValue(), "CA9999");
    shot("order_flight_failed");
    advance(2);
    changeFlight(s, 2, "HU7001");
    auto reqs = server->requestsTo("/order15/setFligt");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(fligtSent(reqs[0]), Value::array({"12,CA9999"}));
    // The refused CA9999 goes out again beside the new flight, so accepting the second request
    // also saves the first change.
    EXPECT_EQ(fligtSent(reqs[1]), Value::array({"12,CA9999", "13,HU7001"}));
    EXPECT_EQ(flightField(2)->text(), "HU7001");
}

// Code 0107 means the login has lapsed. The screen logs in by itself and sends the same change
// again, without a further tap, and the traveller sees only the success.
TEST_F(OrderServicesScreen, ALapsedChangeIsRepeatedAsItWasAfterTheReLogin) {
    auto s = open(body(order("0")));
    loginScripted();
    server->scriptSequence("/order15/setFligt",
                           {{200, {}, fail("0107", "登录已失效").toJson()}, {200, {}, ok(Value("")).toJson()}});
    changeFlight(s, 2, "HU7001");
    // changeFlight() waits once already; this second wait covers the login and the repeat that
    // follow from the first answer.
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/order15/setFligt", "/login", "/order15/setFligt"}));
    auto reqs = server->requestsTo("/order15/setFligt");
    // The order came with two entries for service 12, and only the later one is sent back: the
    // list holds one flight for each service.
    EXPECT_EQ(fligtSent(reqs[1]), Value::array({"12,东方航空,MU9426", "13,HU7001"}));
    advance(0.4);
    EXPECT_TRUE(toastShows("修改成功"));
    EXPECT_EQ(flightField(2)->text(), "HU7001");
}

// When the login is refused the chain stops there. The typed flight stays in the list, as after
// any refused change, and the field still shows the old state.
TEST_F(OrderServicesScreen, AFailedReLoginRepeatsNothingAndKeepsTheTypedFlight) {
    auto s = open(body(order("1")));
    server->scriptJson("/login", fail("0001", "密码错误"));
    // Each request for the change would get this same answer, so a wrong repeat would show up as a
    // third path in the list below.
    server->scriptJson("/order15/setFligt", fail("0107", "登录已失效"));
    changeFlight(s, 2, "HU7001");
    idle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/order15/setFligt", "/login"}));
    EXPECT_EQ(s->hangBanArray()[size_t(1)]["name"].stringValue(), "HU7001");
    EXPECT_EQ(flightField(2)->text(), "");
}

// ---- comment table ----

TEST_F(OrderServicesScreen, TheCommentRowAndItsHeight) {
    // The two cases cover both branches: no pictures and no avatar address, then two pictures and
    // an avatar. The row's height ends below the text in the first and below the pictures in the
    // second.
    struct Case {
        std::string imgs;
        std::string icon;
    } cases[] = {{"", ""}, {pic("c1.jpg") + "," + pic("c2.jpg"), pic("me.jpg")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imgs);
        auto s = open(body(order("3"), comment(c.imgs, c.icon)));
        if (!c.imgs.empty()) {
            // The comment is the last block, so the sheet is scrolled to its end: the content's
            // height less the visible height.
            const double bottom = s->scrollView->contentSize().height - s->scrollView->bounds().height();
            s->scrollView->setContentOffset({0, bottom});
            advance(1);
            idle();
            settle();
            shot("order_comment");
        }
        ASSERT_TRUE(s->CommentTableView);
        auto& t = *s->CommentTableView;
        EXPECT_DOUBLE_EQ(t.frame().minY(), s->jiageView->frame().maxY() + 20);
        EXPECT_DOUBLE_EQ(t.tableHeaderView()->frame().height(), 40);
        auto cell = std::dynamic_pointer_cast<YTComment15TableViewCell>(t.cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nameLab->text(), "游客甲");
        // 1778637600999 is 02:00:00 UTC, so the expected text is in UTC+8, with the milliseconds
        // cut off.
        EXPECT_EQ(cell->dateLab->text(), "2026-05-13 10:00:00");
        EXPECT_DOUBLE_EQ(cell->pinFenView->score(), 4.5);
        EXPECT_EQ(cell->commentLab->text(), "导游很好，行程安排得很周到。");
        const double textBottom = cell->commentLab->frame().maxY();
        const double rowHeight = t.rectForRowAtIndexPath({0, 0}).height();
        if (!c.imgs.empty()) {
            // Comment pictures are tagged 10000 plus the index. With two pictures 10001 is the
            // last, and 10002 must not exist.
            auto second = std::dynamic_pointer_cast<Button>(tagged(cell, 10001));
            ASSERT_TRUE(second);
            EXPECT_DOUBLE_EQ(second->frame().minY(), textBottom + 10);
            // The row ends 15 below the pictures, but only 10 below the text when there are none.
            EXPECT_DOUBLE_EQ(rowHeight, second->frame().maxY() + 15);
            EXPECT_FALSE(tagged(cell, 10002));
            EXPECT_EQ(s->imgArray_pingLun, Value::array({pic("c1.jpg"), pic("c2.jpg")}));
        } else {
            EXPECT_DOUBLE_EQ(rowHeight, textBottom + 10);
            EXPECT_FALSE(tagged(cell, 10000));
            EXPECT_TRUE(cell->iconImgView->image());
            EXPECT_EQ(cell->iconImgView->image(), Image::named("me_pass_img1"));
        }
        // The header of 40 and the single row fill the table exactly, so it has nothing to scroll,
        // and the sheet adds a margin of 40 after it.
        EXPECT_DOUBLE_EQ(t.frame().height(), 40 + rowHeight);
        EXPECT_DOUBLE_EQ(s->scrollView->contentSize().height, t.frame().maxY() + 40);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Neither table inside the sheet moves (their rows fit and they do not
// bounce): a drag that starts on either moves the sheet with the finger.
TEST_F(OrderServicesScreen, ADragOnTheServicesOrTheCommentMovesTheSheet) {
    auto s = open(body(order("3"), comment("")));
    ASSERT_TRUE(s->CommentTableView);
    auto& sheet = *s->scrollView;
    std::string error;
    // Touches a reachable point of the block and moves it vertically. A negative distance moves
    // the finger up, which raises the sheet's offset by the same amount.
    auto drag = [&](const ViewPtr& block, double by) {
        auto at = driver().aimAt(block, error);
        ASSERT_TRUE(at) << error;
        auto r = driver().drag(*at, {at->x, at->y + by}, 1);
        ASSERT_TRUE(r.ok) << r.error;
        settle();
    };
    // Places the services 100 below the top edge, so the block is in view before the drag.
    sheet.setContentOffset({0, s->tableView->frame().minY() - 100});
    const double before = sheet.contentOffset().y;
    drag(s->tableView, -120);
    EXPECT_NEAR(sheet.contentOffset().y, before + 120, 0.5) << "dragged from the services";
    EXPECT_EQ(s->tableView->contentOffset().y, 0);
    // Starts from the end and drags down, so the offset falls by 90. Dragging up from here would
    // run past the end of the sheet.
    const double bottom = sheet.maxContentOffset().y;
    sheet.setContentOffset({0, bottom});
    drag(s->CommentTableView, 90);
    EXPECT_NEAR(sheet.contentOffset().y, bottom - 90, 0.5) << "dragged from the comment";
    EXPECT_EQ(s->CommentTableView->contentOffset().y, 0);
}

// The author's avatar shows nothing until its picture arrives and nothing in
// place of one that failed; the row built next asks the address again.
TEST_F(OrderServicesScreen, TheCommentAvatarHasNoStandInAndAFailedAddressIsAskedAgain) {
    server->script("/pic/face.png", {404, {}, "no", "text/plain"});
    auto s = open(body(order("3"), comment("", pic("face.png"))));
    ASSERT_TRUE(s->CommentTableView);
    // Asks the table each time, since a reload may put another cell in the place of the one held
    // before.
    auto row = [&] {
        return std::dynamic_pointer_cast<YTComment15TableViewCell>(
            s->CommentTableView->cellForRowAtIndexPath({0, 0}));
    };
    auto first = row();
    ASSERT_TRUE(first);
    idle();
    advance(0);
    EXPECT_FALSE(first->iconImgView->image()) << "no stand-in after a failed load";

    auto png = encodePng(*Image::solid(40, 40, 200, 60, 60));
    ASSERT_TRUE(png);
    // The same address now works. If the earlier failure were remembered, the new row would stay
    // blank.
    server->script("/pic/face.png", {200, {}, std::string(png->begin(), png->end()), "image/png"});
    s->CommentTableView->reloadData();
    auto second = row();
    ASSERT_TRUE(second);
    idle();
    advance(0);
    EXPECT_GE(server->requestsTo("/pic/face.png").size(), 1u);
    ASSERT_TRUE(second->iconImgView->image());
    // Only this picture is 40 wide; the ones from SetUp() are 120, so the width shows that the new
    // answer was used.
    EXPECT_EQ(second->iconImgView->image()->pixelWidth(), 40);
}

// body() leaves lsComment out here. The table, its caption and its space must all be missing: the
// sheet ends 40 below the price block, the same margin that otherwise follows the comment.
TEST_F(OrderServicesScreen, WithoutACommentTheSheetEndsWithThePrice) {
    auto s = open(body(order("3")));
    EXPECT_FALSE(s->CommentTableView);
    EXPECT_FALSE(byText("我的评论"));
    EXPECT_DOUBLE_EQ(s->scrollView->contentSize().height, s->jiageView->frame().maxY() + 40);
}

// ---- pictures ----

TEST_F(OrderServicesScreen, APictureOpensTheViewerAtItsPlace) {
    auto s = open(body(order("3"), comment(pic("c1.jpg") + "," + pic("c2.jpg"))));
    auto header = s->tableView->headerViewForSection(0);
    // The header shows three pictures but the viewer gets all five, opened at index 2, the tag
    // less 1008600.
    tapOn(tagged(header, 1008602));
    advance(1);
    auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(s->presentedViewController());
    ASSERT_TRUE(viewer);
    idle();
    settle();
    shot("order_service_photo");
    EXPECT_EQ(viewer->imgIndex, 2);
    EXPECT_EQ(viewer->imgArray.count(), 5u);
    EXPECT_EQ(viewer->imgArray[size_t(2)].stringValue(), pic("3.jpg"));
    // The first viewer has to go before the next tap, or presentedViewController() could still
    // return it.
    s->dismissViewControllerAnimated(false);
    settle();

    auto cell = s->CommentTableView->cellForRowAtIndexPath({0, 0});
    // Here the index is the tag less 10000, and the viewer gets the comment's two pictures, not
    // those of the service.
    tapOn(tagged(cell, 10001));
    advance(1);
    viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(s->presentedViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->imgIndex, 1);
    EXPECT_EQ(viewer->imgArray, Value::array({pic("c1.jpg"), pic("c2.jpg")}));
}

// ---- hand-offs ----

TEST_F(OrderServicesScreen, ChatsOpenWithTheOtherSideOfTheOrder) {
    // A traveller talks to the guide from the order's content, a guide to the paying traveller
    // from lsPay. Both kinds of screen must choose alike, so each side is tried on each.
    struct Case {
        Kind kind;
        bool guide;
        int64_t tag;
        const char* chatter;
        const char* realName;
        const char* uid;
    } cases[] = {
        {Kind::Service, false, 1111, "hx7", "小王", "7"},
        {Kind::ChoiceScreen, false, 1111, "hx7", "小王", "7"},
        {Kind::Service, true, 2111, "hx9", "游客甲", "9"},
        {Kind::ChoiceScreen, true, 2111, "hx9", "游客甲", "9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + (c.kind == Kind::Service ? " service" : " line"));
        Value o = order("3");
        if (c.kind == Kind::ChoiceScreen) o.set("realName", "小王");
        open(body(o), c.guide, c.kind);
        tapOn(barButton(c.tag));
        advance(1);
        auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->chatter(), c.chatter);
        auto conversation = ChatClient::shared().conversationForChatter(c.chatter);
        ASSERT_TRUE(conversation);
        // Besides the chatter's name, the conversation carries a card of the other side and a
        // time, and these are checked against the same person as the chatter.
        const Value& user = conversation->ext()["user"];
        EXPECT_EQ(user["realName"].stringValue(), c.realName);
        EXPECT_EQ(user["uid"].stringValue(), c.uid);
        EXPECT_EQ(user["hx_id"].stringValue(), c.chatter);
        EXPECT_FALSE(conversation->ext()["time"].stringValue().empty());
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The other side gets uid "1", the user signed in here. The tap must then end in a toast on the
// same screen, for the traveller's button as well as the guide's.
TEST_F(OrderServicesScreen, NoChatWithOneself) {
    for (bool guide : {false, true}) {
        SCOPED_TRACE(guide);
        Value o = order("3");
        Value b = body(o);
        Value content = Value::parse(o["content"].stringValue()).value_or(Value());
        Value g = content["guide"];
        g.set("uid", "1");
        content.set("guide", g);
        o.set("content", content.toJson());
        // The body was built before the guide's uid changed, so the order is put in again.
        b.set("ls", o);
        // The guide's side reads this record instead, so it needs the same uid.
        b.set("lsPay", Value::array({Value::object({{"uid", "1"}, {"hx_id", "hx1"}})}));
        auto s = open(b, guide);
        tapOn(barButton(guide ? 2111 : 1111));
        advance(0.4);
        EXPECT_TRUE(toastShows("不能与自己聊天"));
        EXPECT_EQ(nav->topViewController(), s);
        nav->popToRootViewControllerAnimated(false);
        settle();
        // Lets the toast run out, so the next round cannot pass on the strength of this one.
        advance(3);
    }
}

// For a guide the itinerary decides: no id means writing one, an id with travel_status 2 means
// rewriting, and 1 or 3 means only viewing. A refund applied for moves the button from tag 2001 to
// 2002 without changing what it opens.
TEST_F(OrderServicesScreen, ItineraryButtonsOpenTheViewerOrTheEditor) {
    struct Case {
        const char* what;
        bool guide;
        const char* status;
        const char* refund;
        const char* itinerary;
        const char* travelStatus;
        int64_t tag;
        // The title is compared before the tap, so a button with the right tag but the wrong
        // action is caught.
        const char* title;
        const char* screen;  // "see" or "edit"
        const char* mode;    // GuidStr or jiemianCtr
    } cases[] = {
        {"traveller views", false, "3", "0", "88", "1", 1112, "查看行程", "see", "游客"},
        {"guide writes", true, "1", "0", "", "0", 2001, "制定行程", "edit", "制定"},
        {"guide writes, refund applied", true, "1", "2", "", "0", 2002, "制定行程", "edit", "制定"},
        {"guide rewrites", true, "1", "0", "88", "2", 2001, "修改行程", "edit", "修改"},
        {"guide views a written one", true, "1", "0", "88", "1", 2001, "查看行程", "see", ""},
        {"guide views a confirmed one, refund applied", true, "1", "2", "88", "3", 2002, "查看行程", "see", ""},
        {"guide views after the trip", true, "3", "0", "88", "3", 2112, "查看行程", "see", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value o = order(c.status);
        o.set("is_confirm_payment", c.refund);
        o.set("itinerary_id", c.itinerary);
        o.set("travel_status", c.travelStatus);
        auto s = open(body(o), c.guide);
        auto b = barButton(c.tag);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->currentTitle(), c.title);
        tapOn(b);
        advance(1);
        if (std::string(c.screen) == "see") {
            auto trip = std::dynamic_pointer_cast<YTSeeTripViewController>(nav->topViewController());
            ASSERT_TRUE(trip);
            // Both screens get the record of the order screen itself, and the mode string tells
            // them who is looking or what is to be done. A guide who only views passes an empty
            // one.
            EXPECT_EQ(trip->guidDic, s->dataDic);
            EXPECT_EQ(trip->GuidStr, c.mode);
        } else {
            auto editor = std::dynamic_pointer_cast<YTFormulateTripViewController>(nav->topViewController());
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->guidDic, s->dataDic);
            EXPECT_EQ(editor->jiemianCtr, c.mode);
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The plain order is rated by its guide, with the place from content's city record. A featured
// line is rated by its route, with the place from gameInfo: 图尔 and not 巴黎, and the country read
// from the key "conntry". Both keep the guide's uid and the order's id.
TEST_F(OrderServicesScreen, RatingGetsTheTargetOfTheOrdersKind) {
    struct Case {
        Kind kind;
        bool isChoice;
        Value target;
    } cases[] = {
        {Kind::Service, false,
         Value::object({{"icon", pic("g.jpg")}, {"realName", "小王"}, {"country", "法国"}, {"area_name", "巴黎"},
                        {"present_content", "在巴黎生活了十年。"}, {"uid", "7"}, {"id", "20260513001"}})},
        {Kind::ChoiceScreen, true,
         Value::object({{"icon", pic("line.jpg")}, {"name", "卢瓦尔河谷三日"}, {"country", "法国"},
                        {"area_name", "图尔"}, {"day", "3天"}, {"uid", "7"}, {"id", "20260513001"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isChoice);
        open(body(order("2")), false, c.kind);
        auto b = barButton(1221);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->currentTitle(), "去评价");
        tapOn(b);
        advance(1);
        auto rating = std::dynamic_pointer_cast<YTOrderEvaluationViewController>(nav->topViewController());
        ASSERT_TRUE(rating);
        EXPECT_EQ(rating->isChoice, c.isChoice);
        // Compares the whole record, so a surplus key fails as much as a missing one.
        EXPECT_EQ(rating->guideDic, c.target);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Both sides of a featured line must hand over isChoice as true, although the button has a
// different tag for each: 1231 for the traveller, 2001 for the guide.
TEST_F(OrderServicesScreen, TheFeaturedLineRefundInformationIsForALine) {
    for (bool guide : {false, true}) {
        SCOPED_TRACE(guide);
        open(body(order("4")), guide, Kind::ChoiceScreen);
        tapOn(barButton(guide ? 2001 : 1231));
        advance(1);
        auto info = std::dynamic_pointer_cast<YTBackOrderDetailsViewController>(nav->topViewController());
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->isChoice);
        EXPECT_EQ(info->guideDic["id"].stringValue(), "20260513001");
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
    }
}

// ---- the silent re-login repeats exactly the lapsed request ----

TEST_F(OrderServicesScreen, EachLapsedRequestIsRepeatedExactlyAfterTheReLogin) {
    // One case for each request the screen can repeat. The first field is the number expected in
    // statcIndex, and start leads the screen to the point where the request goes out. It is empty
    // for number 0, because loading begins with the push.
    struct Case {
        int64_t statc;
        const char* path;
        bool guide;
        const char* status;
        std::function<void(const std::shared_ptr<YTOrderDetails15ViewController>&)> start;
    } cases[] = {
        {0, kTravellerPath, false, "1", nullptr},
        {1, "/personal/cancelOrder", false, "0",
         [this](const std::shared_ptr<YTOrderDetails15ViewController>&) {
             tapOn(barButton(1101));
             window->topAlert()->pressButton("确定");
         }},
        {2, "/order15/setFligt", false, "1",
         [this](const std::shared_ptr<YTOrderDetails15ViewController>& s) {
             changeFlight(s, 2, "HU7001");
         }},
        {3, "/personal/queryBackMoeny", false, "1",
         [this](const std::shared_ptr<YTOrderDetails15ViewController>&) {
             tapOn(barButton(1201));
         }},
        {4, "/personal/backMoenyDo", false, "1",
         [this](const std::shared_ptr<YTOrderDetails15ViewController>&) {
             // This earlier request has to succeed, because the refund is only sent from what its
             // answer brings up.
             server->scriptJson("/personal/queryBackMoeny",
                                  ok(Value::object({{"cny_money", "1200.50"}, {"moeny", "600.25"}, {"type", "0"},
                                                    {"datas", Value::array({"x"})}})));
             tapOn(barButton(1201));
             // Gives the refund step time to come up before its button is tapped.
             advance(0.7);
             tapOn(byText("继续退款"));
         }},
        {5, "/order15/setPrice", true, "0",
         [this](const std::shared_ptr<YTOrderDetails15ViewController>&) {
             tapOn(barButton(2001));
             auto a = alert();
             // Leaves only this lambda; the test goes on and then fails on the missing requests.
             ASSERT_TRUE(a);
             a->textFieldAtIndex(0)->setText("250");
             a->pressButtonAtIndex(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::shared_ptr<YTOrderDetails15ViewController> s;
        const Value lapsed = fail("0107", "登录已失效");
        // The load itself must lapse here, so open() cannot be used: it scripts a good answer and
        // clears the record that is checked below.
        if (c.statc == 0) {
            server->clear();
            loginScripted();
            server->scriptSequence(c.path, {{200, {}, lapsed.toJson()}, {200, {}, ok(body(order(c.status))).toJson()}});
            s = std::make_shared<YTOrderDetails15ViewController>();
            s->orderID = "20260513001";
            push(s);
        } else {
            s = open(body(order(c.status)), c.guide);
            loginScripted();
            // The repeat gets an ordinary failure. Its code is not the lapsed one, so no second
            // login follows and the three paths compared below stay the last.
            server->scriptSequence(c.path, {{200, {}, lapsed.toJson()}, {200, {}, fail("0009", "x").toJson()}});
            c.start(s);
        }
        // The first answer sets off the login and the login sets off the repeat, so one wait may
        // not reach the end of the chain.
        idle();
        idle();
        EXPECT_EQ(s->statcIndex, c.statc);
        auto all = paths();
        // Only the last three count, since the refund case sends /personal/queryBackMoeny before
        // the request it is about.
        ASSERT_GE(all.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()),
                  (std::vector<std::string>{c.path, "/login", c.path}));
        auto reqs = server->requestsTo(c.path);
        ASSERT_EQ(reqs.size(), 2u);
        // The arguments must be the same text, character for character, rather than rebuilt from a
        // screen that may have changed meanwhile. The id field is checked on its own, not against
        // the first request.
        EXPECT_EQ(reqs[1].formField("plainText"), reqs[0].formField("plainText"));
        EXPECT_EQ(reqs[1].formField("id"), "I");
        EXPECT_EQ(reqs[1].query, reqs[0].query);
        nav->popToRootViewControllerAnimated(false);
        settle();
        advance(3);
        // Two cases use /personal/queryBackMoeny, so the record is emptied to keep one round's
        // requests out of the next one's count.
        server->clear();
    }
}

}  // namespace
