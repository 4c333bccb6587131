#pragma once
// Stand-in for the WeChat client library: registration, payment and
// authorisation requests (recorded), and the hand-back of WeChat's answer as
// an address of the application's WeChat scheme. The other side answers
// through the application: it opens "<appId>://pay/?returnKey=&ret=<errCode>"
// or "<appId>://oauth?code=<code>&state=<state>", which the application
// hands to handleOpenURL, which calls the delegate's onResp. Where a person
// plays WeChat (the program's window), a request shows WeChat's page for it
// (ServiceSheet) and the person's choice answers the same way.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plat {

class WeChatDelegate {
public:
    virtual ~WeChatDelegate() = default;
    // resp: {"kind": "pay" | "auth", "errCode": int, "code", "state", "returnKey"}; a
    // payment answer whose "ret" is no whole number comes without "errCode".
    virtual void onResp(const Value& resp) {}
    virtual void onReq(const Value& req) {}
};

class WeChatClient {
public:
    static WeChatClient& shared();

    bool registerApp(const std::string& appId, const std::string& description);
    const std::string& appId() const { return appId_; }
    const std::string& appDescription() const { return description_; }
    bool isRegistered() const { return !appId_.empty(); }

    // True when the address is a WeChat answer of the registered scheme; the
    // delegate (may be null) then gets onResp inline.
    bool handleOpenURL(const std::string& url, WeChatDelegate* delegate);

    void setWXAppInstalled(bool installed) { installed_ = installed; }
    bool isWXAppInstalled() const { return installed_; }
    // fields: "partnerId", "prepayId", "package", "nonceStr", "timeStamp", "sign". Recorded.
    bool sendPayRequest(const Value& fields);
    bool sendAuthRequest(const std::string& scope, const std::string& state);
    const std::vector<Value>& payRequests() const { return pays_; }
    // {"scope", "state"} each.
    const std::vector<Value>& authRequests() const { return auths_; }

    // The other side: WeChat opens the application with its answer
    // (Application::deliverOpenURL). Returns what the application answered.
    bool answerPay(int errCode);
    // The answer's "ret" as WeChat wrote it, or none at all.
    bool answerPay(const std::optional<std::string>& ret);
    // An empty code answers the user's refusal (errCode -4).
    bool answerAuth(const std::string& code);
    // No code: the refusal (-4) or the user's cancellation (-2).
    bool answerAuthWithError(int errCode);
    std::string payAnswerURL(int errCode) const;
    std::string payAnswerURL(const std::optional<std::string>& ret) const;
    std::string authAnswerURL(const std::string& code, int errCode = -4) const;

    // WeChat's answers as its pages give them.
    static constexpr int kErrOk = 0, kErrCommon = -1, kErrUserCancel = -2, kErrAuthDeny = -4;

    // A person answers on WeChat's page (the window); otherwise the requests
    // wait for answerPay / answerAuth.
    void setShowsSheet(bool shows) { showsSheet_ = shows; }
    bool showsSheet() const { return showsSheet_; }
    // WeChat's page for the last request while it shows, else null.
    std::shared_ptr<class ServiceSheet> sheet() const;

    void resetForTests();

private:
    WeChatClient() = default;
    void showPaySheet(const Value& fields);
    void showAuthSheet(const std::string& scope);
    void closeSheet();
    std::string appId_, description_;
    bool installed_ = true;
    bool showsSheet_ = false;
    std::shared_ptr<class ServiceSheet> sheet_;
    unsigned codes_ = 0;
    std::vector<Value> pays_, auths_;
};

}  // namespace plat
