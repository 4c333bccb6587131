#pragma once
// The first-generation order screens opened by class name through the
// driver, over the order fixture (signed in with a stored password, the
// clock pinned, the test server answering).

#include <memory>
#include <string>
#include <vector>

#include "earlier/ScreenRegistry.h"
#include "earlier/orders/OrderViews.h"
#include "earlier/orders/PagedLists.h"
#include "orders/OrdersFixture.h"

namespace earliertest {

class EarlierOrdersTest : public orderstest::OrdersTest {
protected:
    void SetUp() override {
        OrdersTest::SetUp();
        earlier::registerScreens();
        server->scriptJson("/login", ok(plat::Value::object({{"user", user()}, {"services", plat::Value::object()}})));
    }
    // Opens the screen as the driver's "open" does and lets its loads answer.
    template <class T>
    std::shared_ptr<T> open(const std::string& cls, const plat::Value& inputs = plat::Value::object()) {
        auto r = driver().open(cls, inputs);
        EXPECT_TRUE(r.ok) << r.error;
        settle();
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    // A service order row.
    static plat::Value order(const std::string& id, plat::Value extra = plat::Value::object()) {
        plat::Value o = plat::Value::object({{"id", id},
                                             {"createDate", "1778637600000"},
                                             {"cny_money", "800.00"},
                                             {"area_name", "东京"},
                                             {"area_id", "11"},
                                             {"area_city", "12"},
                                             {"uid", "1001"},
                                             {"realName", "王小九"},
                                             {"icon", ""},
                                             {"hx_id", "xiaojiu1001"},
                                             {"accType", "1"},
                                             {"back_order", "1"},
                                             {"tp_run_date", "20260601,20260602"},
                                             {"tp_run_num", "2"},
                                             {"pay_status", "0"},
                                             {"seconds", "600"},
                                             {"order_type", "0"}});
        for (const auto& [k, v] : extra.members()) o.set(k, v);
        return o;
    }
    static plat::Value rows(int n, int from = 1) {
        plat::Value a = plat::Value::array();
        for (int i = 0; i < n; ++i) a.push(order(std::to_string(from + i)));
        return a;
    }
    static testsupport::Scripted answer(const plat::Value& body, double delay = 0) {
        return {200, {}, ok(body).toJson(), "application/json", delay};
    }
    static testsupport::Scripted failure(const std::string& code, const std::string& msg) {
        return {200, {}, fail(code, msg).toJson()};
    }
    // The "pageNo" of each request to the path, in order.
    std::vector<std::string> pagesAsked(const std::string& path, const std::string& type = "") {
        std::vector<std::string> out;
        for (const auto& r : server->requestsTo(path)) {
            auto a = argsOf(r);
            if (type.empty() || a["type"].stringValue() == type) out.push_back(a["pageNo"].stringValue());
        }
        return out;
    }
    // A drag of the list past its end, as a person asks for more.
    void pullUp(earlier::orders::PagedList& list) {
        const double bottom = std::max(0.0, list.table->contentSize().height - list.table->bounds().height());
        auto r = driver().scroll(list.table, {0, bottom + 20});
        ASSERT_TRUE(r.ok) << r.error;
        settle();
    }
    void pullDown(earlier::orders::PagedList& list) {
        auto r = driver().scroll(list.table, {0, -80});
        ASSERT_TRUE(r.ok) << r.error;
    }
    std::string top() { return nav->topViewController() ? nav->topViewController()->className() : ""; }
};

}  // namespace earliertest
