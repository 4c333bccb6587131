// The sample server's first-generation order paths: each account's lists
// by its role and its own orders, and the session they need.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/SampleServerCalls.h"
#include "support/SamplePayment.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"

using namespace plat;

namespace {

// Cases here talk to the sample server as a client would: they sign in, keep the session string
// that comes back, and pass it with each call, so one test can act as several accounts side by
// side. An empty session string stands for a caller who is not signed in. Checks read the reply's
// "errCode" for the outcome and its "respBody" for the rows.
class EarlierOrdersSample : public testsupport::SampleServerCalls {
protected:
    // The agent query is appended here, so a path passed in must not carry a query of its own.
    Value call(const std::string& path, const Value& args, const std::string& session) {
        return post(path + "?agent=ABC", args, session);
    }
    // Extras are set after the defaults, so they can replace them: pageArgs(1, {type 4, pageSize
    // 100}) asks for page 1 with 100 rows, while pageArgs(1) asks for 10. Pages count from 1.
    static Value pageArgs(int page, Value extra = Value::object()) {
        Value a = Value::object({{"pageSize", "10"}, {"pageNo", std::to_string(page)}});
        for (const auto& [k, v] : extra.members()) a.set(k, v);
        return a;
    }
};

// Every first-generation list of an account, its rows by name.
struct Lists {
    // Keyed by the names the lists lambda gives. The "count" entry is the exception: it holds the
    // object of totals, not rows. The sums below use at(), which throws if a list was never filled
    // in.
    std::map<std::string, Value> rows;
    // An order may stand in several of these lists and is then counted each time, so the sum only
    // tells whether there are any rows at all.
    size_t travellerRows() const {
        size_t n = 0;
        for (const char* k : {"type1", "type2", "type3", "type4", "willgo", "booked", "trips"}) n += rows.at(k).count();
        return n;
    }
    size_t guideRows() const {
        size_t n = 0;
        for (const char* k : {"guide", "plan", "guideLines", "guests"}) n += rows.at(k).count();
        return n;
    }
};

// Latest day among a row's comma-separated day fields, or an empty string if it has none. Days
// written as yyyyMMdd sort as text in date order, so "20260601,20260602" gives "20260602" without
// parsing.
static std::string lastDay(const Value& r) {
    std::string last;
    for (const char* key : {"tp_run_date", "tp_car_date", "serve_pp_date"})
        for (const auto& d : plat::componentsSeparatedBy(r[key].stringValue(), ",")) last = std::max(last, d);
    return last;
}

// Each account finds what its role and its own orders give: a traveller
// buys from guides who are not himself and has no guide's lists; the sample
// guide buys nothing and serves travellers who are not himself; no trip to
// come is already rated; every service row has its city and its days.
TEST_F(EarlierOrdersSample, EachAccountFindsOnlyWhatItsRoleAndItsOrdersGive) {
    // Asks for 100 rows a page so that one call brings a whole list; the count check further down
    // relies on that.
    auto lists = [&](const std::string& session) {
        Lists l;
        for (const char* type : {"1", "2", "3", "4"})
            l.rows[std::string("type") + type] =
                call("/order/list", pageArgs(1, Value::object({{"type", type}, {"pageSize", "100"}})), session)["respBody"];
        const Value all = Value::object({{"pageSize", "100"}});
        l.rows["willgo"] = call("/order/willgo/list", pageArgs(1, all), session)["respBody"];
        // The first pair spells out its type and the second takes it from there.
        for (const auto& [name, type] : {std::pair{"booked", "0"}, {"trips", "4"}}) {
            // This path answers with an object of two arrays, service orders and lines, which are
            // joined into one so the row checks can treat it like the other lists.
            const Value b = call("/seline/list", pageArgs(1, Value::object({{"type", type}, {"pageSize", "100"}})), session);
            Value both = b["respBody"]["areaOrders"];
            for (const auto& r : b["respBody"]["selineOrders"].items()) both.push(r);
            l.rows[name] = both;
        }
        l.rows["guide"] = call("/order/guide/list", pageArgs(1, all), session)["respBody"];
        l.rows["plan"] = call("/order/guide/travel/list", pageArgs(1, all), session)["respBody"];
        l.rows["guideLines"] = call("/seline/guide/list", pageArgs(1, all), session)["respBody"]["selineOrders"];
        l.rows["guests"] = call("/personal/getguests", Value::object(), session)["respBody"];
        l.rows["count"] = call("/order/listcount", Value::object(), session)["respBody"];
        return l;
    };
    // A new account, registered through the sample's SMS code.
    auto newAccount = [&](const std::string& phone) {
        const Value who = Value::object({{"phoneType", "86"}, {"phone", phone}});
        // Sent as a raw form post rather than through call, because the reply's header is needed
        // for the session cookie.
        const auto code = send("/regist/getCode?agent=ABC", "application/x-www-form-urlencoded; charset=utf-8",
                               formUrlEncode({{"id", "I"}, {"plainText", who.toJson()}}));
        // Keeps the cookie's name and value and drops its attributes: "a=b; Path=/" becomes "a=b".
        // The two steps below must use this same session, the code check first and the password
        // after it.
        const std::string session = code.header("Set-Cookie").substr(0, code.header("Set-Cookie").find(';'));
        Value check = who;
        check.set("code", sample::kSmsCode);
        EXPECT_EQ(post("/regist/15/validCode?agent=ABC", check, session)["errCode"], "0000");
        EXPECT_EQ(post("/regist/registpwd?agent=ABC", Value::object({{"pwd", "abc123"}}), session)["errCode"], "0000");
        return signIn(phone.c_str(), "abc123");
    };
    // Same yyyyMMdd form as the days in the rows, so the two compare as plain text.
    const std::string today = formatDate(currentDate(), "yyyyMMdd");
    struct Case {
        const char* name;
        std::string session, uid;
        // Whether the account must have traveller rows, and whether it must have guide rows.
        bool buys, serves;
    };
    const std::vector<Case> cases = {
        {"the sample traveller", signIn(sample::kTravellerPhone, sample::kTravellerPassword), sample::kTravellerUid, true, false},
        {"the sample guide", signIn(sample::kGuidePhone, sample::kGuidePassword), "1001", false, true},
        {"a new account", newAccount("13712340066"), "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Lists l = lists(c.session);
        // Comparing the two booleans checks both directions: a buyer without rows fails, and so
        // does a non-buyer with some.
        EXPECT_EQ(l.travellerRows() > 0, c.buys);
        EXPECT_EQ(l.guideRows() > 0, c.serves);
        EXPECT_EQ(l.rows.at("count")["rows1"].stringValue(), std::to_string(l.rows.at("type1").count()));
        for (const auto& [name, list] : l.rows) {
            if (name == "count") continue;
            for (const auto& r : list.items()) {
                SCOPED_TRACE(name + " " + r.toJson());
                // The other party, or the guest, is never the account itself.
                EXPECT_FALSE(r["uid"].stringValue().empty());
                // The new account's uid is not known here, so its case leaves this check out.
                if (!c.uid.empty()) EXPECT_NE(r["uid"].stringValue(), c.uid);
                EXPECT_FALSE(r["realName"].stringValue().empty());
                if (name != "guests") EXPECT_FALSE(r["hx_id"].stringValue().empty());
                // An amount that does not parse becomes 0 and fails like a zero price.
                EXPECT_GT(plat::parseCents(r["cny_money"].stringValue()).value_or(0), 0);
                // Lines carry a title and a start date instead of the service day fields, so they
                // leave the loop before the day checks.
                const bool line = r["order_type"].stringValue() == "1";
                if (line) {
                    EXPECT_FALSE(r["GAME_TITLE"].stringValue().empty());
                    EXPECT_FALSE(r["start_date"].stringValue().empty());
                    continue;
                }
                // An empty day would sort before today and slip through the "behind" check below,
                // so it has to be caught here.
                EXPECT_FALSE(lastDay(r).empty());
                if (name != "guests") EXPECT_FALSE(r["area_name"].stringValue().empty());
                // Rated (or, on the guide's side, over) only once the trip is behind.
                if (r["com_Num"].intValue() >= 1 || r["comNum"].intValue() >= 1) EXPECT_LT(lastDay(r), today);
                // A trip whose last day is today still counts as to come, whereas a rated one must
                // have ended before today.
                if (name == "willgo" || name == "plan") EXPECT_GE(lastDay(r), today);
                if (name == "type4") EXPECT_GT(r["seconds"].intValue(), 0);
                if (name == "type2") EXPECT_GE(r["com_Num"].intValue(), 1);
            }
        }
    }
}

// Each list's pages, of any size, are the rows of one page that holds them
// all, in its order, each once; a page past the end is empty. A list of both
// kinds runs on from its service orders to its lines across a page.
TEST_F(EarlierOrdersSample, PagesOfAnySizeMakeTheWholeListInOrder) {
    const std::string traveller = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    const std::string guide = signInGuide();
    struct Case {
        const char* path;
        Value extra;
        // A reference to the strings above, which must outlive the table.
        const std::string& session;
    };
    const Case cases[] = {
        {"/order/list", Value::object({{"type", "1"}}), traveller},
        {"/order/list", Value::object({{"type", "4"}}), traveller},
        {"/order/willgo/list", Value::object(), traveller},
        {"/seline/list", Value::object({{"type", "4"}}), traveller},
        {"/order/guide/list", Value::object(), guide},
        {"/order/guide/travel/list", Value::object(), guide},
    };
    // A page's rows, the kinds of a mixed list one after the other as the screen shows them.
    auto rows = [&](const Case& c, int size, int page) {
        Value args = c.extra;
        args.set("pageSize", std::to_string(size));
        args.set("pageNo", std::to_string(page));
        const Value body = call(c.path, args, c.session)["respBody"];
        // Plain lists answer with an array, which is returned as it is; only the mixed list
        // answers with an object of two arrays.
        if (!body.isObject()) return body;
        Value both = body["areaOrders"];
        for (const auto& r : body["selineOrders"].items()) both.push(r);
        return both;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.extra.toJson());
        std::vector<std::string> whole;
        const Value all = rows(c, 100, 1);
        for (const auto& r : all.items()) whole.push_back(r["id"].stringValue());
        // With an empty list the comparisons below would hold without testing any paging.
        ASSERT_FALSE(whole.empty());
        for (int size : {1, 2, 3}) {
            std::vector<std::string> paged;
            int page = 1;
            // Runs until the first empty page, so afterwards page is one more than the number of
            // pages with rows.
            for (;; ++page) {
                const Value got = rows(c, size, page);
                ASSERT_LE(got.count(), size_t(size));
                if (got.count() == 0) break;
                for (const auto& r : got.items()) paged.push_back(r["id"].stringValue());
            }
            EXPECT_EQ(paged, whole) << size;
            // The division rounds up: 5 rows at size 2 give (5 + 1) / 2 = 3 pages, and the loop
            // stops at page 4.
            EXPECT_EQ(page - 1, int((whole.size() + size_t(size) - 1) / size_t(size))) << size;
        }
    }
}

// Two refusals are told apart: "0107" for a call without a session, "0001" for arguments the
// server does not accept from this caller.
TEST_F(EarlierOrdersSample, ListsNeedASessionAndTheItineraryMessageItsLength) {
    EXPECT_EQ(call("/order/list", pageArgs(1, Value::object({{"type", "4"}})), "")["errCode"].stringValue(), "0107");
    EXPECT_EQ(call("/personal/getguests", Value::object(), "")["errCode"].stringValue(), "0107");
    const std::string session = signIn(sample::kGuidePhone, sample::kGuidePassword);
    EXPECT_EQ(call("/order/list", pageArgs(1, Value::object({{"type", "9"}})), session)["errCode"].stringValue(), "0001");
    // 49 characters are refused and 50 accepted. The two calls differ in nothing else, so the
    // length alone decides.
    EXPECT_EQ(call("/hx/upTravel", Value::object({{"m_uid", "5001"}, {"email", "e"}, {"msg", std::string(49, 'a')}}),
                   session)["errCode"].stringValue(),
              "0001");
    EXPECT_EQ(call("/hx/upTravel", Value::object({{"m_uid", "5001"}, {"email", "e"}, {"msg", std::string(50, 'a')}}),
                   session)["errCode"].stringValue(),
              "0000");
    // Only to one of the caller's own guests.
    EXPECT_EQ(call("/hx/upTravel", Value::object({{"m_uid", "9999"}, {"email", "e"}, {"msg", std::string(50, 'a')}}),
                   session)["errCode"].stringValue(),
              "0001");
    const std::string traveller = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    // The message is long enough and the session valid, yet a traveller is refused when writing to
    // the guide's uid.
    EXPECT_EQ(call("/hx/upTravel", Value::object({{"m_uid", "1001"}, {"email", "e"}, {"msg", std::string(50, 'a')}}),
                   traveller)["errCode"].stringValue(),
              "0001");
}

}  // namespace

namespace {

// Follows one order through payment: taken from the type 4 list, prepared with both payment
// services, paid through one of them, then looked up again. The steps depend on each other, so the
// ones that later steps need are ASSERTs.
TEST_F(EarlierOrdersSample, AnUnpaidOrderOfTheListCanBePaidAndThenLeavesTheList) {
    const std::string traveller = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    Value list = call("/order/list", pageArgs(1, Value::object({{"type", "4"}})), traveller);
    // The first row is read next, so an empty list must stop the test here.
    ASSERT_GT(list["respBody"].count(), 0u);
    const std::string id = list["respBody"][0]["id"].stringValue();
    // Not paid yet: the result query says so.
    EXPECT_NE(call("/order/getPayResult", Value::object({{"order_id", id}}), traveller)["errCode"].stringValue(), "0000");
    // Preparing a payment does not settle the order: the second service can still prepare the same
    // id afterwards.
    Value wx = call("/pay/prepaywx", Value::object({{"orderid", id}}), traveller);
    ASSERT_EQ(wx["errCode"].stringValue(), "0000");
    EXPECT_FALSE(wx["respBody"]["prepay_id"].stringValue().empty());
    Value ali = call("/pay/prepayali", Value::object({{"orderid", id}}), traveller);
    ASSERT_EQ(ali["errCode"].stringValue(), "0000");
    EXPECT_NE(ali["respBody"]["payStr"].stringValue().find(id), std::string::npos);
    // This step completes the payment, using the handoff taken from the second service's reply;
    // the result query turns to "0000" only after it.
    ASSERT_TRUE(testsupport::answerOnServicePage(server.hostPort(), testsupport::handoffOf(ali)));
    EXPECT_EQ(call("/order/getPayResult", Value::object({{"order_id", id}}), traveller)["errCode"].stringValue(), "0000");
    Value after = call("/order/list", pageArgs(1, Value::object({{"type", "4"}})), traveller);
    for (const auto& r : after["respBody"].items()) EXPECT_NE(r["id"].stringValue(), id);
    // Another account cannot pay it.
    const std::string other = signIn(sample::kGuidePhone, sample::kGuidePassword);
    EXPECT_NE(call("/pay/prepayali", Value::object({{"orderid", id}}), other)["errCode"].stringValue(), "0000");
}

}  // namespace
