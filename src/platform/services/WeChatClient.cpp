/*
 * Plays both ends of a WeChat exchange. A request is recorded and, if pages are wanted, shown as a
 * ServiceSheet whose buttons call the answer methods. Those build an address in the application's
 * own scheme and deliver it through Application; handleOpenURL() takes such an address apart again
 * and gives the delegate a response object. Answers are tied to the latest recorded request, not
 * to an identifier. registerApp() with a non-empty id has to come first, since without one the
 * answer methods and handleOpenURL() return false.
 */
#include "platform/services/WeChatClient.h"

#include <optional>
#include <random>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/services/PaymentNotice.h"
#include "platform/services/ServiceSheet.h"
#include "platform/ui/Application.h"

namespace plat {

namespace {

// "a=1&b=2" → {"a": "1", "b": "2"}, decoded.
Value parseQuery(std::string_view q) {
    Value out = Value::object();
    while (!q.empty()) {
        auto amp = q.find('&');
        // With no '&' left, amp is npos and substr takes the whole rest.
        std::string_view pair = q.substr(0, amp);
        auto eq = pair.find('=');
        // Key and value are decoded after splitting, so an encoded "%26" or "%3D" stays part of
        // its text. The split is at the first '=': "a=b=c" gives "b=c" for "a", and a bare "a"
        // gives an empty value.
        std::string key = percentDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        if (!key.empty()) out.set(key, value);
        // Must leave here: npos + 1 wraps to 0, which would remove nothing and loop forever.
        if (amp == std::string_view::npos) break;
        q.remove_prefix(amp + 1);
    }
    return out;
}

// "-2" → -2; anything but an optional minus and a few digits → none.
std::optional<int> wholeNumber(const std::string& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    // Refuses "" and "-", which have no digits, and more than nine digits. The largest value left,
    // 999999999, fits an int, so std::stoi below cannot throw for range.
    if (i == text.size() || text.size() - i > 9) return std::nullopt;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
    return std::stoi(text);
}

}  // namespace

WeChatClient& WeChatClient::shared() {
    static WeChatClient* client = new WeChatClient;  // never destroyed: see Application::shutdown
    return *client;
}

bool WeChatClient::registerApp(const std::string& appId, const std::string& description) {
    // An empty id is stored as well and leaves the client unregistered.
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
    // The part before '?' without its trailing slashes: "pay/?returnKey=&ret=0" gives "pay/", then
    // "pay", and the query then yields errCode 0.
    std::string_view host = rest.substr(0, q);
    while (!host.empty() && host.back() == '/') host.remove_suffix(1);
    Value query = q == std::string_view::npos ? Value::object() : parseQuery(rest.substr(q + 1));
    Value resp = Value::object();
    if (host == "pay") {
        resp.set("kind", "pay");
        // Only a code written as a whole number is one; an answer without one
        // (missing, empty, "abc") carries no code and is no success.
        if (auto code = wholeNumber(query["ret"].stringValue())) resp.set("errCode", *code);
        resp.set("returnKey", query["returnKey"].stringValue());
    } else if (host == "oauth") {
        std::string code = query["code"].stringValue();
        resp.set("kind", "auth");
        // Without a code: the refusal, unless the answer says the user cancelled.
        int errCode = 0;
        // A code outweighs any "ret", which is then not read. Without one, just the exact text
        // "-2" counts as a cancellation; a missing or different "ret" is a refusal.
        if (code.empty()) errCode = query["ret"].stringValue() == "-2" ? kErrUserCancel : kErrAuthDeny;
        resp.set("errCode", errCode);
        resp.set("code", code);
        resp.set("state", query["state"].stringValue());
    } else {
        // The scheme matched but the host is unknown: the delegate isn't called and the address
        // counts as not handled.
        return false;
    }
    if (delegate) delegate->onResp(resp);
    return true;
}

bool WeChatClient::sendPayRequest(const Value& fields) {
    // Recorded even when WeChat is not installed, and before the page opens, because answerPay()
    // takes the prepaid order from the last entry. The result says whether WeChat is there, not
    // how the payment went.
    pays_.push_back(fields);
    if (installed_ && showsSheet_) showPaySheet(fields);
    return installed_;
}

bool WeChatClient::sendAuthRequest(const std::string& scope, const std::string& state) {
    // The state is kept here for authAnswerURL(), which echoes it from the last entry; the page
    // itself gets just the scope.
    auths_.push_back(Value::object({{"scope", scope}, {"state", state}}));
    if (installed_ && showsSheet_) showAuthSheet(scope);
    return installed_;
}

std::shared_ptr<ServiceSheet> WeChatClient::sheet() const {
    // sheet_ can still hold a page that is no longer showing, so that case is filtered out here.
    return sheet_ && sheet_->isShowing() ? sheet_ : nullptr;
}

void WeChatClient::closeSheet() {
    if (sheet_) sheet_->close();
    sheet_.reset();
}

// WeChat's payment page shows what the request names: the merchant and its
// prepaid order (the amount stays with WeChat's order, not in the request).
void WeChatClient::showPaySheet(const Value& fields) {
    // One page at a time: a new request takes down the page of the one before.
    closeSheet();
    using Kind = ServiceSheet::Choice::Kind;
    // The buttons capture nothing and go through shared(), so they answer for the latest payment
    // by the same path as a direct answerPay() call.
    std::vector<ServiceSheet::Choice> choices = {
        {"确认支付", Kind::Primary, [] { WeChatClient::shared().answerPay(kErrOk); }},
        {"支付失败", Kind::Plain, [] { WeChatClient::shared().answerPay(kErrCommon); }},
        {"取消", Kind::Cancel, [] { WeChatClient::shared().answerPay(kErrUserCancel); }},
    };
    sheet_ = std::make_shared<ServiceSheet>(
        "微信支付", std::string(),
        std::vector<std::pair<std::string, std::string>>{{"商户号", fields["partnerId"].stringValue()},
                                                         {"预支付交易单", fields["prepayId"].stringValue()}},
        std::move(choices), Color::rgb(7, 193, 96));
    sheet_->show();
}

void WeChatClient::showAuthSheet(const std::string& scope) {
    closeSheet();
    using Kind = ServiceSheet::Choice::Kind;
    // A fresh code per grant, as WeChat hands out; the program exchanges it once.
    std::random_device rd;
    // The counter keeps codes distinct within a run, and %08x pads each of the four numbers to
    // eight digits. The first code is "sheet1_" followed by 32 hex digits.
    std::string code = "sheet" + std::to_string(++codes_) + "_";
    for (int i = 0; i < 4; ++i) code += format("%08x", static_cast<unsigned>(rd()));
    // The code is captured by copy, as the button is pressed after this function has returned. It
    // leaves the page just on consent; the other two buttons send an error.
    std::vector<ServiceSheet::Choice> choices = {
        {"同意", Kind::Primary, [code] { WeChatClient::shared().answerAuth(code); }},
        {"拒绝", Kind::Plain, [] { WeChatClient::shared().answerAuthWithError(kErrAuthDeny); }},
        {"取消", Kind::Cancel, [] { WeChatClient::shared().answerAuthWithError(kErrUserCancel); }},
    };
    std::string app = Bundle::main().string("CFBundleName");
    // The page has to name the applicant, so the app id stands in when the bundle has no name.
    if (app.empty()) app = appId_;
    sheet_ = std::make_shared<ServiceSheet>(
        "微信登录", std::string(),
        std::vector<std::pair<std::string, std::string>>{
            {"申请应用", app}, {"获得权限", scope == "snsapi_userinfo" ? "昵称、头像等公开信息" : scope}},
        std::move(choices), Color::rgb(7, 193, 96));
    sheet_->show();
}

std::string WeChatClient::payAnswerURL(int errCode) const { return payAnswerURL(std::to_string(errCode)); }

std::string WeChatClient::payAnswerURL(const std::optional<std::string>& ret) const {
    std::string url = appId_ + "://pay/?returnKey=";
    // No ret leaves the parameter out altogether, and handleOpenURL() then sets no errCode. The
    // text is encoded because parseQuery() decodes it: "0" gives
    // "<appId>://pay/?returnKey=&ret=0".
    if (ret) url += "&ret=" + percentEncode(*ret);
    return url;
}

std::string WeChatClient::authAnswerURL(const std::string& code, int errCode) const {
    // Echoes the state of the last sign-in request, or an empty one if none was made.
    std::string state = auths_.empty() ? std::string() : auths_.back()["state"].stringValue();
    std::string url = appId_ + "://oauth?";
    // Three shapes come out: "code=abc&state=s" for a grant, "ret=-2&state=s" for a cancellation,
    // and a plain "state=s" for a refusal. errCode is ignored when there is a code.
    if (!code.empty()) url += "code=" + percentEncode(code) + "&";
    else if (errCode == kErrUserCancel) url += "ret=" + std::to_string(errCode) + "&";
    return url + "state=" + percentEncode(state);
}

// An answer given some other way takes WeChat's page down with it.
bool WeChatClient::answerPay(int errCode) { return answerPay(std::optional<std::string>(std::to_string(errCode))); }

bool WeChatClient::answerPay(const std::optional<std::string>& ret) {
    // Without an app id there is no scheme to answer on.
    if (appId_.empty()) return false;
    closeSheet();
    // WeChat's servers learn the answer for the payment the page showed.
    if (!pays_.empty()) {
        // Compared as text: "0" confirms and "-2" cancels, while another text or no ret at all
        // counts as a failure.
        const PaymentAnswer answer = ret == std::optional<std::string>(std::to_string(kErrOk))           ? PaymentAnswer::Confirm
                                     : ret == std::optional<std::string>(std::to_string(kErrUserCancel)) ? PaymentAnswer::Cancel
                                                                                                       : PaymentAnswer::Fail;
        // Sent before the application is opened with the answer, and for the last recorded
        // payment.
        sendPaymentNotice(Bundle::main().string("wechatApiBaseUrl") + "/pay/notify", pays_.back()["prepayId"].stringValue(),
                          answer);
    }
    return Application::shared().deliverOpenURL(payAnswerURL(ret), "com.tencent.xin");
}

bool WeChatClient::answerAuth(const std::string& code) {
    if (appId_.empty()) return false;
    closeSheet();
    return Application::shared().deliverOpenURL(authAnswerURL(code), "com.tencent.xin");
}

bool WeChatClient::answerAuthWithError(int errCode) {
    if (appId_.empty()) return false;
    closeSheet();
    // Just kErrUserCancel survives the trip through the address; any other errCode arrives as
    // kErrAuthDeny, because authAnswerURL() writes no "ret" for it.
    return Application::shared().deliverOpenURL(authAnswerURL(std::string(), errCode), "com.tencent.xin");
}

void WeChatClient::resetForTests() {
    appId_.clear();
    description_.clear();
    installed_ = true;
    showsSheet_ = false;
    sheet_.reset();
    // Starting over at 0 makes the next code begin with "sheet1_" again.
    codes_ = 0;
    pays_.clear();
    auths_.clear();
}

}  // namespace plat
