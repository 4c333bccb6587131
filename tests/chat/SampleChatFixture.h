#pragma once
// The chat against the sample world's messaging service: the traveller signed
// in as the log-in screen does, and requests and polls run a few rounds.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SampleData.h"
#include "chat/ChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/Crypto.h"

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
};

}  // namespace chattest
