// What a person typed is kept by the sample server, as its owner's: the
// persons of the insurance page reach the orders booked with their ids on
// every booking path, and only their owner's; a guide's own tags are that
// guide's, under ids no tag ever had, across restarts.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleModule.h"
#include "SampleServer.h"
#include "booking/SampleInsuranceRoad.h"
#include "booking/YTChoiceDateViewController.h"
#include "booking/YTChoice_InsuranceViewController.h"
#include "earlier/booking/BookingRegistry.h"
#include "earlier/orders/OrderRegistry.h"
#include "guide/YTGuideAddBiaoQianViewController.h"
#include "guide/YTGuideBiaoQianViewController.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "platform/foundation/Dates.h"
#include "platform/ui/WebView.h"
#include "support/SampleKeptWorld.h"
#include "support/SamplePagesSignIn.h"
#include "support/SampleWorldCalls.h"
#include "support/TempDir.h"

using plat::Value;

namespace {

// A new account of that number, approved as a guide, through calls as the
// screens make them (`calls` posts, uploads and logs in, keeping the last
// session cookie); its uid.
template <class Calls>
std::string approvedNewGuide(Calls& calls, const std::string& phone) {
    calls.post("/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}), "");
    const std::string code = calls.lastCookie;
    EXPECT_EQ(calls.post("/regist/15/validCode",
                         Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}}), code)["errCode"],
              "0000");
    EXPECT_EQ(calls.post("/regist/registpwd", Value::object({{"pwd", "123456"}}), code)["errCode"], "0000");
    calls.logIn(phone);
    const std::string mine = calls.lastCookie;
    const Value form = Value::object({{"realPic", calls.upload(mine, "own photo")}, {"idcard", calls.upload(mine, "document")},
                                      {"area_city", "103"}, {"realName", "京小新"}, {"card_num", "E7654321"},
                                      {"major", "茶道老师"}, {"weixin", "kyoto_wx"}});
    EXPECT_EQ(calls.post("/personal/savewapuser", form, mine)["errCode"], "0000");
    const Value approved = calls.logIn(phone);
    EXPECT_EQ(approved["respBody"]["user"]["guide_status"], "11");
    return approved["respBody"]["user"]["uid"].stringValue();
}

class SampleTypedKept : public testsupport::SampleWorldCalls {
protected:
    template <class Calls>
    friend std::string approvedNewGuide(Calls& calls, const std::string& phone);
    std::string signIn(const std::string& phone) {
        logIn(phone);
        return lastCookie;
    }
    // A new account of that number, approved as a guide; its session.
    std::string newGuide(const std::string& phone) {
        newGuideUid = approvedNewGuide(*this, phone);
        return lastCookie;
    }
    static Value persons(std::initializer_list<std::pair<const char*, const char*>> typed) {
        Value ls = Value::array();
        for (const auto& [name, card] : typed) ls.push(Value::object({{"INSURANCE_NAME", name}, {"INSURANCE_CARD", card}}));
        return ls;
    }
    // What the insurance page sends, and the ids it is answered with.
    Value savePersons(const std::string& session, const Value& ls) {
        return post("/orderInsurance/save", Value::object({{"ls", ls}}), session);
    }
    std::vector<std::string> idsOf(const Value& answer) {
        EXPECT_EQ(answer["errCode"], "0000") << answer.toJson();
        std::vector<std::string> ids;
        for (const auto& p : answer["respBody"]["ls"].items()) ids.push_back(p["id"].stringValue());
        return ids;
    }
    static Value list(const std::vector<std::string>& ids) {
        Value v = Value::array();
        for (const auto& id : ids) v.push(id);
        return v;
    }
    static std::string day(int offset) {
        return plat::formatDate(plat::addDays(plat::currentDate(), offset), "yyyyMMdd");
    }
    // The names an order's detail lists under "lsInsurance", as the traveller or its guide reads it.
    std::vector<std::string> insuredNames(const std::string& id, const std::string& session, bool asGuide = false) {
        const Value d = post(asGuide ? "/Guide15/queryServerOrderDetail" : "/personal/queryOrderdetail",
                             Value::object({{"order_id", id}}), session);
        EXPECT_EQ(d["errCode"], "0000") << d.toJson();
        std::vector<std::string> names;
        for (const auto& p : d["respBody"]["lsInsurance"].items()) {
            EXPECT_FALSE(p.has("INSURANCE_CARD")) << "the passport numbers stay with the order";
            names.push_back(p["INSURANCE_NAME"].stringValue());
        }
        return names;
    }
    Value keptOrder(const std::string& id) { return testsupport::keptWorld(folder.path() + "/world")["orders"][id]; }

    // One booking path as its screens call it, for two travellers insured by those ids.
    struct BookingPath {
        const char* path;
        const char* answerKey;  // where the answer holds the order
        std::function<Value(SampleTypedKept&, const Value& ids, int dayOffset)> args;
    };
    std::vector<BookingPath> bookingPaths() {
        return {
            {"/order15/add", "order",
             [](SampleTypedKept& t, const Value& ids, int at) {
                 const Value offer = t.post("/city/guide/lijiyuding?guide_id=1001", Value::object());
                 return Value::object({{"serve_uid", "1001"}, {"game_num", "2"}, {"phone", "13800000000"},
                                       {"service_ids", Value::array({offer["respBody"]["services"][size_t(0)]["ID"]})},
                                       {"insurance_ids", ids}, {"fligt", Value::array()},
                                       {"dates", Value::array({day(at), day(at + 1)})}});
             }},
            {"/choice/addOrder", "orderInfo",
             [](SampleTypedKept&, const Value& ids, int at) {
                 return Value::object({{"areaLine_id", "2001"}, {"game_num", "2"}, {"start_date", day(at)},
                                       {"phone", "13800000000"}, {"service_ids", Value::array()}, {"insurance_ids", ids}});
             }},
            {"/seline/add", "order",
             [](SampleTypedKept&, const Value& ids, int at) {
                 return Value::object({{"game_num", "2"}, {"game_id", "2001"}, {"start_date", day(at)}, {"insurance_ids", ids}});
             }},
        };
    }

    std::string newGuideUid;
};

// On each booking path: the persons the traveller typed reach the order and
// its detail on both sides; another account's, unknown and repeated ids are
// refused and book nothing; after a restart the orders still hold them and
// the ids still book.
TEST_F(SampleTypedKept, ThePersonsTypedReachTheOrderOnEveryBookingPathAndOnlyTheirOwners) {
    const std::string guide = signIn(sample::kGuidePhone);
    const std::vector<std::string> others = idsOf(savePersons(guide, persons({{"别人甲", "G1"}, {"别人乙", "G2"}})));
    const std::string traveller = signIn(sample::kTravellerPhone);
    const std::vector<std::string> mine = idsOf(savePersons(traveller, persons({{"张三", "E1234567"}, {"李四", "E7654321"}})));
    ASSERT_EQ(mine.size() + others.size(), 4u);
    EXPECT_NE(mine[0], mine[1]);

    struct Refused {
        const char* what;
        Value ids;
        const char* msg;
    };
    const std::vector<Refused> refusals = {
        {"another account's persons", list(others), "被投保人不存在，请重新填写保单信息"},
        {"one of them another's", list({mine[0], others[1]}), "被投保人不存在，请重新填写保单信息"},
        {"an id never handed out", list({mine[0], "799999"}), "被投保人不存在，请重新填写保单信息"},
        {"one person twice", list({mine[0], mine[0]}), "被投保人不能重复"},
    };
    std::vector<std::string> booked;
    int at = 120;  // past the days the sample's orders hold
    for (const auto& b : bookingPaths()) {
        SCOPED_TRACE(b.path);
        const size_t ordersBefore = testsupport::keptWorld(folder.path() + "/world")["orders"].members().size();
        for (const auto& r : refusals) {
            SCOPED_TRACE(r.what);
            const Value answer = post(b.path, b.args(*this, r.ids, at), traveller);
            EXPECT_EQ(answer["errCode"], "0001") << answer.toJson();
            EXPECT_EQ(answer["msg"], r.msg);
        }
        EXPECT_EQ(testsupport::keptWorld(folder.path() + "/world")["orders"].members().size(), ordersBefore);
        const Value made = post(b.path, b.args(*this, list(mine), at), traveller);
        ASSERT_EQ(made["errCode"], "0000") << made.toJson();
        const std::string id = made["respBody"][b.answerKey]["id"].stringValue();
        booked.push_back(id);
        EXPECT_EQ(insuredNames(id, traveller), (std::vector<std::string>{"张三", "李四"}));
        EXPECT_EQ(insuredNames(id, guide, true), (std::vector<std::string>{"张三", "李四"}));
        const Value kept = keptOrder(id)["insured"];
        ASSERT_EQ(kept.count(), 2u) << kept.toJson();
        EXPECT_EQ(kept[size_t(1)]["INSURANCE_NAME"], "李四");
        EXPECT_EQ(kept[size_t(1)]["INSURANCE_CARD"], "E7654321");
        at += 10;
    }
    // The first generation's line order page names them too.
    const std::string page = fetch("/seline/detail?orderid=" + booked.back(), traveller).body;
    EXPECT_NE(page.find("被投保人2：李四"), std::string::npos) << page;

    start();
    const std::string again = signIn(sample::kTravellerPhone);
    for (const auto& id : booked) EXPECT_EQ(insuredNames(id, again), (std::vector<std::string>{"张三", "李四"})) << id;
    const auto paths = bookingPaths();
    const auto& b = paths.front();
    const Value made = post(b.path, b.args(*this, list(mine), at), again);
    EXPECT_EQ(made["errCode"], "0000") << made.toJson();
}

// What the page keeps: rows as long as its fields, as many as a booking's
// travellers, from a signed-in account; a row of the account's own person is
// that person changed, anyone else's id is a new person; an account keeps
// at most 60, its oldest making way.
TEST_F(SampleTypedKept, ThePagesPersonsAreBoundedAndARowKeepsItsOwnersIdOnly) {
    const std::string traveller = signIn(sample::kTravellerPhone);
    // One past a person for each traveller of the longest price list.
    Value pastMost = Value::array();
    for (size_t i = 0; i <= sample::kMaxInsuredPerLine; ++i)
        pastMost.push(Value::object({{"INSURANCE_NAME", "旅客" + std::to_string(i)}}));
    struct Case {
        const char* what;
        Value ls;
        std::string session;
        const char* code;
        const char* msg;
    };
    const std::vector<Case> cases = {
        {"a name of 31", persons({{"名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名名", ""}}), traveller, "0001",
         "姓名不能超过30个字"},
        {"a passport number of 21", persons({{"张三", "E12345678901234567890"}}), traveller, "0001", "护照号不能超过20个字"},
        {"a row without a name", persons({{"张三", "E1"}, {" ", "E2"}}), traveller, "0001", "请填写被投保人2的姓名"},
        {"a row past the longest price list", pastMost, traveller, "0001", "被投保人过多"},
        {"no rows", Value::array(), traveller, "0001", "参数错误"},
        {"no session", persons({{"张三", "E1"}}), "", "0107", "登录已失效，请重新登录"},
    };
    const Value before = testsupport::keptWorld(folder.path() + "/world")["insuredPersons"];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Value answer = savePersons(c.session, c.ls);
        EXPECT_EQ(answer["errCode"], c.code) << answer.toJson();
        EXPECT_EQ(answer["msg"], c.msg);
    }
    EXPECT_EQ(testsupport::keptWorld(folder.path() + "/world")["insuredPersons"], before);

    // Reopened with the ids: the traveller's own stay, another's make a new person.
    const std::string guide = signIn(sample::kGuidePhone);
    const std::vector<std::string> others = idsOf(savePersons(guide, persons({{"别人", "G1"}})));
    const std::vector<std::string> first = idsOf(savePersons(traveller, persons({{"张三", "E1"}})));
    ASSERT_EQ(others.size() + first.size(), 2u);
    const Value reopened = savePersons(
        traveller, Value::array({Value::object({{"id", first[0]}, {"INSURANCE_NAME", "张三丰"}, {"INSURANCE_CARD", "E1"}}),
                                 Value::object({{"id", others[0]}, {"INSURANCE_NAME", "李四"}})}));
    const std::vector<std::string> ids = idsOf(reopened);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], first[0]);
    EXPECT_NE(ids[1], others[0]);
    const Value kept = testsupport::keptWorld(folder.path() + "/world")["insuredPersons"];
    EXPECT_EQ(kept[first[0]]["INSURANCE_NAME"], "张三丰");
    EXPECT_EQ(kept[others[0]]["INSURANCE_NAME"], "别人") << "another's person is not changed";
    // The page reopened on an answer fills its rows, and names only the caller's own person.
    const std::string page =
        fetch("/orderInsurance/orderInsuranceQuery?insurenum=2&insurance=" +
                  plat::percentEncode(Value::object({{"ls", Value::array({Value::object({{"id", first[0]}, {"INSURANCE_NAME", "张三丰"}}),
                                                                          Value::object({{"id", others[0]}, {"INSURANCE_NAME", "别人"}})})}})
                                          .toJson()),
              traveller)
            .body;
    EXPECT_NE(page.find("data-id=\"" + first[0] + "\""), std::string::npos) << page;
    EXPECT_EQ(page.find("data-id=\"" + others[0] + "\""), std::string::npos) << page;

    // Five full forms: the first one's persons made way for the last.
    std::vector<std::vector<std::string>> forms;
    for (int f = 0; f < 5; ++f) {
        Value ls = Value::array();
        for (int i = 0; i < 15; ++i) ls.push(Value::object({{"INSURANCE_NAME", "旅客" + std::to_string(f * 15 + i)}}));
        forms.push_back(idsOf(savePersons(traveller, ls)));
        ASSERT_EQ(forms.back().size(), 15u);
    }
    size_t own = 0;
    const Value all = testsupport::keptWorld(folder.path() + "/world");
    for (const auto& [id, p] : all["insuredPersons"].members())
        own += p["owner"] == sample::kTravellerUid ? 1 : 0;
    EXPECT_EQ(own, 60u);
    const auto paths = bookingPaths();
    const auto& line = paths[1];
    EXPECT_EQ(post(line.path, line.args(*this, list({forms[0][0], forms[0][1]}), 30), traveller)["errCode"], "0001");
    EXPECT_EQ(post(line.path, line.args(*this, list({forms[4][0], forms[4][1]}), 30), traveller)["errCode"], "0000");
}

// A guide's own tags: another guide never sees or saves them, in the tag
// picker's list as in the line editor's; they stay the guide's across a
// restart, a new one never takes an id a tag had, and each guide adds at most 50.
TEST_F(SampleTypedKept, AGuidesOwnTagsAreHisAloneUnderIdsNeverReused) {
    const std::string b = newGuide("13712340051");
    const std::string a = signIn(sample::kGuidePhone);
    auto tagIds = [&](const std::string& session, const char* which) {
        std::map<std::string, std::string> out;  // content -> id
        const Value answer = post("/guidetig/list?guide_id=x", Value::object(), session);
        for (const auto& t : answer["respBody"][which].items())
            out[t["content"].stringValue()] = t["ID"].stringValue();
        return out;
    };
    const Value added = post("/guidetig/add", Value::object({{"content", "茶道"}}), a);
    ASSERT_EQ(added["errCode"], "0000") << added.toJson();
    const std::string teaId = added["respBody"]["tigId"].stringValue();
    EXPECT_EQ(tagIds(a, "unselect")["茶道"], teaId);
    EXPECT_FALSE(tagIds(b, "unselect").count("茶道"));
    EXPECT_EQ(tagIds(b, "unselect")["美食"], "1") << "the common tags are everyone's";
    const std::string flowerId = post("/guidetig/add", Value::object({{"content", "花道"}}), b)["respBody"]["tigId"].stringValue();
    EXPECT_NE(flowerId, teaId);
    EXPECT_FALSE(tagIds(a, "unselect").count("花道"));
    // Saved on the guide data page: only a tag the guide can see.
    auto save = [&](const std::string& session, const std::string& ids) {
        return post("/Guide15/Guide15UpdateSave", Value::object({{"tig_ids", ids}, {"back_order", "1"}}), session);
    };
    EXPECT_EQ(save(b, "1," + teaId)["msg"], "标签不存在");
    EXPECT_EQ(save(a, "1," + teaId)["errCode"], "0000");
    EXPECT_EQ(tagIds(a, "select")["茶道"], teaId);

    // The line editor's pool is the caller's own, whichever account the call names.
    const Value lineTag = post("/choiceManage/addTig", Value::object({{"content", "夜市"}, {"user_id", "1001"}}), a);
    ASSERT_EQ(lineTag["errCode"], "0000") << lineTag.toJson();
    const Value seenByB = post("/choiceManage/getTigs", Value::object({{"accID", "1001"}}), b);
    ASSERT_GT(seenByB["respBody"].count(), 0u) << seenByB.toJson();
    for (const auto& t : seenByB["respBody"].items()) EXPECT_NE(t["tigContent"], "夜市");

    start();
    const std::string a2 = signIn(sample::kGuidePhone);
    EXPECT_EQ(tagIds(a2, "select")["茶道"], teaId);
    const Value next = post("/guidetig/add", Value::object({{"content", "书法"}}), a2);
    ASSERT_EQ(next["errCode"], "0000");
    const std::string calligraphyId = next["respBody"]["tigId"].stringValue();
    EXPECT_NE(calligraphyId, teaId);
    EXPECT_NE(calligraphyId, flowerId);
    const Value kept = testsupport::keptWorld(folder.path() + "/world")["guideTags"];
    EXPECT_EQ(kept[teaId]["owner"], "1001");
    EXPECT_EQ(kept[flowerId]["owner"], newGuideUid);

    // Fifty of one's own, on either list.
    for (int i = 2; i < 50; ++i)
        ASSERT_EQ(post("/guidetig/add", Value::object({{"content", "标签" + std::to_string(i)}}), a2)["errCode"], "0000") << i;
    EXPECT_EQ(post("/guidetig/add", Value::object({{"content", "再多一个"}}), a2)["msg"], "自定义标签最多只能添加50个");
    for (int i = 1; i < 50; ++i)
        ASSERT_EQ(post("/choiceManage/addTig", Value::object({{"content", "线" + std::to_string(i)}}), a2)["errCode"], "0000") << i;
    EXPECT_EQ(post("/choiceManage/addTig", Value::object({{"content", "再多一个"}}), a2)["msg"], "自定义标签最多只能添加50个");
    EXPECT_EQ(post("/guidetig/add", Value::object({{"content", "她的"}}), b)["errCode"], "0000") << "another guide's room is her own";
}

// The insurance page through the screens, in the real engine: a traveller
// books the guide for two, types the two persons on the page, confirms and
// pays; the order's detail lists them, for the traveller and for the guide,
// and still does after the sample server is started again.
using bookingtest::SampleInsuranceRoad;
using bookingtest::SampleKeptRoad;

TEST_F(SampleInsuranceRoad, ThePersonsTypedOnThePageShowOnThePaidOrdersDetailAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(chooseGuideDays({20, 21}, 2));

    // The two persons typed on the server's page, field after field.
    tapText("保单信息");
    fillInsurance({{"张旅行", "E1234567"}, {"李同行", "E7654321"}}, "insurance_page_filled");
    EXPECT_TRUE(shows("李同行"));

    ASSERT_NO_FATAL_FAILURE(submitGuideForm());
    const std::string id = orderInPayment();
    ASSERT_FALSE(id.empty()) << topClass();
    ASSERT_NO_FATAL_FAILURE(payWithWeChat());

    // The order keeps them, passports and all; its detail names them.
    const Value insured = kept()["orders"][id]["insured"];
    ASSERT_EQ(insured.count(), 2u) << insured.toJson();
    EXPECT_EQ(insured[size_t(0)]["INSURANCE_NAME"], "张旅行");
    EXPECT_EQ(insured[size_t(0)]["INSURANCE_CARD"], "E1234567");
    EXPECT_EQ(insured[size_t(1)]["INSURANCE_NAME"], "李同行");
    openDetail(id, false);
    expectInsuredShown("the traveller's detail");
    shot("order_detail_insured");

    startSample();
    openDetail(id, false);
    expectInsuredShown("after a restart");
    signIn(sample::kGuidePhone);
    openDetail(id, true);
    expectInsuredShown("the guide's detail");
    shot("order_detail_insured_guide");
}

// A featured line booked on its current form: its detail names the person.
TEST_F(SampleInsuranceRoad, AFeaturedLinesDetailNamesThePersonTyped) {
    ASSERT_NO_FATAL_FAILURE(chooseLineDay(27));
    tapText("保单信息");
    fillInsurance({{"王独行", "G7000001"}}, "line_insurance_page");
    ASSERT_NO_FATAL_FAILURE(confirmLine());
    EXPECT_TRUE(shows("王独行"));
    ASSERT_NO_FATAL_FAILURE(submitOrder());
    const std::string id = orderInPayment();
    ASSERT_FALSE(id.empty()) << topClass();
    EXPECT_EQ(kept()["orders"][id]["insured"][size_t(0)]["INSURANCE_NAME"], "王独行");
    openLineDetail(id);
    EXPECT_TRUE(shows("被投保人1"));
    EXPECT_TRUE(shows("王独行"));
    shot("line_order_detail_insured");
}

// The first generation's line form takes the same page; its order's page names the persons.
TEST_F(SampleInsuranceRoad, TheFirstLineFormsOrderPageNamesThePersonsTyped) {
    earlier::registerBookingScreens();
    earlier::registerOrderScreens();
    auto opened = driver().open("YTChoiceReserveViewController",
                                Value::object({{"dataDic", Value::object({{"id", "2001"}, {"areaCity", "101"},
                                                                          {"userID", "1001"}, {"day", "1天"}})}}));
    ASSERT_TRUE(opened.ok) << opened.error;
    settleAll();
    ASSERT_TRUE(reveal(plat::ViewQuery::id("more")));
    tapOn(reveal(plat::ViewQuery::id("more")));
    tapOn(reveal(plat::ViewQuery::id("dateRow")));
    settleAll();
    auto calendar = top<YTChoiceDateViewController>();
    ASSERT_TRUE(calendar) << topClass();
    tapOn(calendar->cellButton(605 + 28));
    settleAll();
    tapOn(reveal(plat::ViewQuery::id("insuranceRow")));
    fillInsurance({{"赵一", "H1000001"}, {"钱二", "H1000002"}}, "first_line_insurance_page");
    EXPECT_TRUE(shows("钱二"));
    tapText("立即支付");
    settleAll();
    const std::string id = orderInPayment();
    ASSERT_FALSE(id.empty()) << topClass();
    EXPECT_EQ(kept()["orders"][id]["insured"].count(), 2u);

    const std::string text = firstOrderPageText(id);
    EXPECT_NE(text.find("被投保人1：赵一"), std::string::npos) << text;
    EXPECT_NE(text.find("被投保人2：钱二"), std::string::npos) << text;
    shot("first_line_order_page_insured");
}

using testsupport::CallsTo;

// A first-screens order of transfers alone keeps its trips as trips: it has
// no traveller count, and the current detail counts its trips, never as
// travellers (nor 99 of them, nor none).
TEST_F(SampleKeptRoad, AnOrderOfTransfersAloneShowsItsTripsAsNoTravellers) {
    signIn(sample::kTravellerPhone);
    CallsTo calls(sample->hostPort());
    calls.logIn(sample::kTravellerPhone);
    const std::string day = plat::formatDate(plat::addDays(plat::currentDate(), 50), "yyyyMMdd");
    const Value made = calls.post("/order/add?agent=A",
                                  Value::object({{"serve_uid", "1001"}, {"area_id", "101"}, {"passportNo", "E12345678"},
                                                 {"serve_pp_type", "pp_car"}, {"serve_pp_date", day}, {"pp_num", "100"}}),
                                  calls.lastCookie);
    ASSERT_EQ(made["errCode"], "0000") << made.toJson();
    const std::string id = made["respBody"]["order"]["id"].stringValue();
    const Value record = kept()["orders"][id]["record"];
    EXPECT_EQ(record["pp_num"], "100");
    EXPECT_EQ(record["tp_run_num"], "");
    openDetail(id, false);
    EXPECT_TRUE(shows("100次"));
    for (const char* count : {"0人", "99人", "100人"}) EXPECT_FALSE(driver().find(plat::ViewQuery::text(count))) << count;
}

// A guide's own tag through the tag picker: guide A adds one on the
// custom-tag screen; guide B's picker never offers it; after a restart A's
// picker still does and A's next tag takes a new id.
class SampleGuideTagsRoad : public SampleKeptRoad {
protected:
    std::shared_ptr<YTGuideBiaoQianViewController> openPicker() {
        nav->popToRootViewControllerAnimated(false);
        settle();
        auto picker = std::make_shared<YTGuideBiaoQianViewController>();
        picker->addArray = Value::array();
        push(picker);
        settleAll();
        return picker;
    }
    // Typed on the custom-tag screen and saved; back on the picker.
    void addOwnTag(const std::string& text) {
        tapText("+自定义标签");
        advance(0.5);
        auto form = top<YTGuideAddBiaoQianViewController>();
        ASSERT_TRUE(form) << topClass();
        tapOn(form->desTitetxt);
        ASSERT_TRUE(driver().type(text, form->desTitetxt).ok);
        tapOn(form->nav_rightBtn);
        idle();
        EXPECT_TRUE(toastShows("添加标签成功")) << testing::PrintToString(toasts());
        advance(1.5);
        ASSERT_TRUE(top<YTGuideBiaoQianViewController>()) << topClass();
    }
    // The kept tags of that owner: content -> id.
    std::map<std::string, std::string> keptTagsOf(const std::string& owner) {
        std::map<std::string, std::string> out;
        const Value all = kept();
        for (const auto& [id, t] : all["guideTags"].members())
            if (t["owner"] == owner) out[t["content"].stringValue()] = id;
        return out;
    }
};

TEST_F(SampleGuideTagsRoad, AGuidesOwnTagIsOfferedToHimAloneAndKeepsItsIdAcrossARestart) {
    CallsTo calls(sample->hostPort());
    const std::string b = approvedNewGuide(calls, "13712340052");

    signIn(sample::kGuidePhone);
    openPicker();
    addOwnTag("茶道");
    EXPECT_TRUE(driver().find(plat::ViewQuery::text("茶道")));
    shot("guide_tags_own_added");
    const std::string teaId = keptTagsOf("1001")["茶道"];
    ASSERT_FALSE(teaId.empty());

    signIn("13712340052");
    openPicker();
    EXPECT_TRUE(driver().find(plat::ViewQuery::text("美食"))) << "the common tags are every guide's";
    EXPECT_FALSE(driver().find(plat::ViewQuery::text("茶道")));
    shot("guide_tags_another_guide");

    startSample();
    signIn(sample::kGuidePhone);
    openPicker();
    EXPECT_TRUE(driver().find(plat::ViewQuery::text("茶道")));
    addOwnTag("书法");
    const auto mine = keptTagsOf("1001");
    EXPECT_EQ(mine.at("茶道"), teaId);
    ASSERT_TRUE(mine.count("书法"));
    EXPECT_NE(mine.at("书法"), teaId);
    EXPECT_TRUE(keptTagsOf(b).empty());
    shot("guide_tags_after_restart");
}

}  // namespace
