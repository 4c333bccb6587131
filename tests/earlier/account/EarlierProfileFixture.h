/*
 * Supplies the signed-in user and the sample rows that the profile tests script as server answers.
 * The builders are static and return a new value on each call, so a test can number rows and vary
 * single fields without touching another test's data.
 */
#pragma once
// The first favourites, comments, welcome and landing screens over the order
// fixture (signed in, the clock pinned, the test server answering).

#include <string>

#include "earlier/orders/EarlierOrdersFixture.h"
#include "platform/foundation/Text.h"

namespace earliertest {

class EarlierProfileTest : public EarlierOrdersTest {
protected:
    // Reads accType at the time of the call, so a test that wants another account type has to set
    // it before the user is asked for.
    plat::Value signedInUser() const override {
        plat::Value u = user();
        u.set("accType", accType);
        return u;
    }
    std::string accType = "1";

    static plat::Value guide(const std::string& uid, const std::string& icon = "") {
        return plat::Value::object(
            {{"uid", uid}, {"realName", "向导" + uid}, {"major", "摄影师"}, {"icon", icon}, {"accType", "1"}});
    }
    // The inner price is JSON written as text, such as {"price":["1200.50"]}, so a reader has to
    // parse it a second time.
    static plat::Value line(const std::string& id, const std::string& price = "1200.50") {
        return plat::Value::object({{"id", id},
                                    {"name", "东京三日游" + id},
                                    {"conntry", "日本"},
                                    {"city", "东京"},
                                    {"day", "3天"},
                                    {"picture", ""},
                                    {"price", plat::Value::object({{"price", plat::Value::array({price})}}).toJson()}});
    }
    static plat::Value comment(int i, const std::string& imgs = "", const std::string& level = "4") {
        return plat::Value::object({{"com_creatorIcon", ""},
                                    {"com_creatorName", "游客" + std::to_string(i)},
                                    {"com_createDate", "1778637600123"},
                                    {"com_level", level},
                                    {"com_content", "很好的向导，第" + std::to_string(i) + "条评论"},
                                    {"com_imgs", imgs}});
    }
    // Numbers run on from the given start: three from 11 are 11, 12 and 13, which suits a second
    // page. All carry the same date.
    static plat::Value comments(int n, int from = 1) {
        plat::Value a = plat::Value::array();
        for (int i = 0; i < n; ++i) a.push(comment(from + i));
        return a;
    }
    // The plainText of a request whose body the screen built itself.
    static plat::Value bodyOf(const testsupport::RecordedRequest& r) { return argsOf(r); }
};

}  // namespace earliertest
