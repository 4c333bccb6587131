#pragma once
// Orders of the sample traveller with guide 1001's walking service, made and
// paid through the server's own paths, and damaged by hand in its store.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "support/SampleKeptWorld.h"
#include "support/SamplePayment.h"
#include "support/SampleWorldCalls.h"

namespace testsupport {

class SampleOrderCalls : public SampleWorldCalls {
protected:
    static std::string day(int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyyMMdd"); }
    static std::string dashed(int ahead) { return plat::formatDate(plat::addDays(plat::currentDate(), ahead), "yyyy-MM-dd"); }
    plat::Value world() { return keptWorld(folder.path() + "/world"); }

    // The sample traveller's session, with guide 1001's walking service found.
    std::string signInToBook() {
        const std::string session = (logIn(sample::kTravellerPhone), lastCookie);
        service = post("/city/guide/lijiyuding?guide_id=1001", plat::Value::object())["respBody"]["services"][0]["ID"].stringValue();
        EXPECT_FALSE(service.empty());
        return session;
    }
    // An unpaid order of that service on the day `ahead` of today; its id.
    std::string order(const std::string& session, int ahead) {
        const plat::Value booked =
            post("/order15/add",
                 plat::Value::object({{"serve_uid", "1001"}, {"game_num", "2"}, {"phone", "13700000000"},
                                      {"service_ids", plat::Value::array({service})},
                                      {"dates", plat::Value::array({day(ahead)})}}),
                 session);
        EXPECT_EQ(booked["errCode"], "0000") << booked.toJson();
        return booked["respBody"]["order"]["id"].stringValue();
    }
    // Its WeChat hand-off, as "/pay/prepaywx" prepares it.
    std::string prepared(const std::string& session, const std::string& id) {
        return handoffOf(post("/pay/prepaywx", plat::Value::object({{"orderid", id}}), session));
    }
    // Paid on the payment service's page, and its result asked for.
    void pay(const std::string& session, const std::string& id) {
        EXPECT_TRUE(answerOnServicePage(server->hostPort(), prepared(session, id)));
        EXPECT_EQ(post("/order15/getPayResult", plat::Value::object({{"order_id", id}}), session)["errCode"], "0000");
    }
    std::string paidOrder(const std::string& session, int ahead) {
        const std::string id = order(session, ahead);
        pay(session, id);
        return id;
    }

    // The kept order's JSON changed by hand in the store: `change` on its
    // value, then every "@RAW@" text put in as the JSON text `raw`.
    void damage(const std::string& id, const std::function<void(plat::Value&)>& change, const std::string& raw = {}) {
        plat::Database db;
        ASSERT_TRUE(db.open(folder.path() + "/world/" + sample::SampleWorld::kStoreFile));
        auto read = db.prepare("SELECT json FROM records WHERE kind = 'orders' AND key = ?");
        read.bindAll({id});
        ASSERT_TRUE(read.step()) << id;
        plat::Value order = plat::Value::parse(read.text(0)).value_or(plat::Value());
        read.reset();
        ASSERT_TRUE(order.isObject()) << id;
        change(order);
        std::string text = order.toJson();
        if (!raw.empty()) text = plat::replaceAll(text, "\"@RAW@\"", raw);
        ASSERT_TRUE(db.run("UPDATE records SET json = ? WHERE kind = 'orders' AND key = ?", {text, id}));
    }

    std::string service;
};

}  // namespace testsupport
