#pragma once
// Signs in to a sample server as the log-in screen does: the record stored,
// the server's session kept for the request kit and so for the pages.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "screenkit/YTBaseViewController.h"

namespace testsupport {

inline void signInForPages(const std::string& hostPort, const char* phone) {
    plat::HttpRequest req;
    req.url = "http://" + hostPort + "/login";
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    req.body = plat::formUrlEncode({{"id", "I"},
                                    {"plainText", plat::Value::object({{"phoneType", "86"},
                                                                       {"phone", phone},
                                                                       {"pwd", "123456"},
                                                                       {"type", "plain"},
                                                                       {"jiguangCode", ""}})
                                                      .toJson()}});
    plat::HttpResponse r = plat::HttpClient::sendSync(req);
    const plat::Value answer = plat::Value::parse(r.body).value_or(plat::Value());
    ASSERT_EQ(answer["errCode"], "0000") << r.body;
    net::SignedInState::storeUser(answer["respBody"]["user"]);
    plat::UserDefaults::standard().setObject(net::kDefaultsSetCookie, r.header("Set-Cookie"));
    net::pagesSessionChanged();
}

// The record the log-in screen keeps for a sample account (password
// "123456"), from which the silent re-login signs in.
inline void storeSampleUser(const std::string& uid, const std::string& phone) {
    net::SignedInState::signOut();
    net::SignedInState::storeUser(plat::Value::object({{"uid", uid},
                                                       {"user_id", phone},
                                                       {"phone", phone},
                                                       {"phoneType", "86"},
                                                       {"user_pw", plat::md5Hex("123456")}}));
}

// Signed in from that record by the silent re-login, as a first request
// starts it: the server's session, which the pages carry too.
inline void signInByRelogin(const std::string& uid, const std::string& phone) {
    storeSampleUser(uid, phone);
    ASSERT_TRUE(std::make_shared<YTBaseViewController>()->LoginLoadData());
}

}  // namespace testsupport
