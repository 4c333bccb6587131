#include "platform/services/WeChatClient.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Application.h"

namespace plat {

namespace {

// "a=1&b=2" → {"a": "1", "b": "2"}, decoded.
Value parseQuery(std::string_view q) {
    Value out = Value::object();
    while (!q.empty()) {
        auto amp = q.find('&');
        std::string_view pair = q.substr(0, amp);
        auto eq = pair.find('=');
        std::string key = percentDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        if (!key.empty()) out.set(key, value);
        if (amp == std::string_view::npos) break;
        q.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace

WeChatClient& WeChatClient::shared() {
    static WeChatClient* client = new WeChatClient;  // never destroyed: see Application::shutdown
    return *client;
}

bool WeChatClient::registerApp(const std::string& appId, const std::string& description) {
    appId_ = appId;
    description_ = description;
    return !appId.empty();
}

bool WeChatClient::handleOpenURL(const std::string& url, WeChatDelegate* delegate) {
    if (appId_.empty()) return false;
    std::string prefix = appId_ + "://";
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    std::string_view rest(url);
    rest.remove_prefix(prefix.size());
    auto q = rest.find('?');
    std::string_view host = rest.substr(0, q);
    while (!host.empty() && host.back() == '/') host.remove_suffix(1);
    Value query = q == std::string_view::npos ? Value::object() : parseQuery(rest.substr(q + 1));
    Value resp = Value::object();
    if (host == "pay") {
        resp.set("kind", "pay");
        resp.set("errCode", query["ret"].intValue());
        resp.set("returnKey", query["returnKey"].stringValue());
    } else if (host == "oauth") {
        std::string code = query["code"].stringValue();
        resp.set("kind", "auth");
        resp.set("errCode", code.empty() ? -4 : 0);
        resp.set("code", code);
        resp.set("state", query["state"].stringValue());
    } else {
        return false;
    }
    if (delegate) delegate->onResp(resp);
    return true;
}

bool WeChatClient::sendPayRequest(const Value& fields) {
    pays_.push_back(fields);
    return installed_;
}

bool WeChatClient::sendAuthRequest(const std::string& scope, const std::string& state) {
    auths_.push_back(Value::object({{"scope", scope}, {"state", state}}));
    return installed_;
}

std::string WeChatClient::payAnswerURL(int errCode) const {
    return appId_ + "://pay/?returnKey=&ret=" + std::to_string(errCode);
}

std::string WeChatClient::authAnswerURL(const std::string& code) const {
    std::string state = auths_.empty() ? std::string() : auths_.back()["state"].stringValue();
    std::string url = appId_ + "://oauth?";
    if (!code.empty()) url += "code=" + percentEncode(code) + "&";
    return url + "state=" + percentEncode(state);
}

bool WeChatClient::answerPay(int errCode) {
    if (appId_.empty()) return false;
    return Application::shared().deliverOpenURL(payAnswerURL(errCode), "com.tencent.xin");
}

bool WeChatClient::answerAuth(const std::string& code) {
    if (appId_.empty()) return false;
    return Application::shared().deliverOpenURL(authAnswerURL(code), "com.tencent.xin");
}

void WeChatClient::resetForTests() {
    appId_.clear();
    description_.clear();
    installed_ = true;
    pays_.clear();
    auths_.clear();
}

}  // namespace plat
