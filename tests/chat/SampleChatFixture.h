#pragma once
// The chat against the sample world's messaging service: the traveller signed
// in as the log-in screen does, and requests and polls run a few rounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SampleData.h"
#include "account/YTSetUpViewController.h"
#include "chat/ChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/RunLoop.h"
#include "support/Waits.h"

namespace chattest {

class SampleChatFixture : public ChatFixture {
protected:
    inline static const std::string kTraveller = std::string("yt") + sample::kTravellerUid;
    inline static const std::string kSampleGuide = "xiaojiu1001";

    // Requests answered and the polls of a few seconds taken.
    void exchange(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            idle();
            advance(1);
        }
        idle();
        advance(0);
    }
    // The run loop turns until the condition holds, on a bound only a hung
    // server reaches (nothing here waits for every request to end: a held
    // one stays in flight).
    bool until(const std::function<bool()>& done) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kServerWait);
        while (!done()) {
            if (std::chrono::steady_clock::now() > bound) return false;
            plat::RunLoop::main().runUntil(done, 0.1);
            advance(0);
        }
        return true;
    }
    // As the log-in screen does: the sample server's record, then the
    // messaging log-in with its "hx_id" and "user_pw".
    void signInAsTraveller() {
        const std::string pw = plat::md5Hex(sample::kTravellerPassword);
        net::SignedInState::storeUser(plat::Value::object({{"uid", sample::kTravellerUid},
                                                           {"user_id", sample::kTravellerPhone},
                                                           {"phoneType", "86"},
                                                           {"user_pw", pw},
                                                           {"hx_id", kTraveller},
                                                           {"guide_status", "10"},
                                                           {"nickName", "旅行者小云"},
                                                           {"realName", ""},
                                                           {"icon", ""},
                                                           {"pasp_stat", "0"}}));
        std::optional<plat::ChatError> error{plat::ChatError{-1, ""}};
        chat().login(kTraveller, pw, [&](const plat::Value&, const std::optional<plat::ChatError>& e) { error = e; });
        idle();
        advance(0);
        ASSERT_FALSE(error) << error->code;
    }
    // 设置 → 注销登录 → 确定, from the root: the question answered (each
    // fixture waits for the log-in screen its own way).
    void confirmSignOutInSettings() {
        nav->popToRootViewControllerAnimated(false);
        advance(0.5);
        auto settings = std::make_shared<YTSetUpViewController>();
        nav->pushViewController(settings, false);
        advance(1);
        auto list = settings->setUpTableView;
        ASSERT_TRUE(driver().scroll(list, {0, std::max(0.0, list->contentSize().height - list->bounds().height())}).ok);
        advance(1);
        ASSERT_TRUE(driver().tap(plat::ViewQuery::text("注销登录")).ok);
        advance(0);
        ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    }
};

}  // namespace chattest
