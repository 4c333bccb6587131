#include "platform/services/AlipayClient.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Application.h"

namespace plat {

namespace {

Value makeResult(const std::string& resultStatus, const std::string& memo, const std::string& result) {
    return Value::object({{"resultStatus", resultStatus}, {"memo", memo}, {"result", result}});
}

}  // namespace

AlipayClient& AlipayClient::shared() {
    static AlipayClient* client = new AlipayClient;  // never destroyed: see Application::shutdown
    return *client;
}

void AlipayClient::payOrder(const std::string& orderString, const std::string& scheme, Completion completion) {
    orders_.push_back({orderString, scheme, false});
    completions_.push_back(std::move(completion));
}

std::string AlipayClient::resultURL(const std::string& scheme, const Value& result) {
    return scheme + "://safepay/?" + percentEncode(result.toJson());
}

bool AlipayClient::processOrderWithPaymentResult(const std::string& url, Completion completion) {
    auto sep = url.find("://");
    if (sep == std::string::npos) return false;
    std::string_view rest(url);
    rest.remove_prefix(sep + 3);
    if (rest.substr(0, 7) != "safepay") return false;
    auto q = rest.find('?');
    if (q == std::string_view::npos) return false;
    auto parsed = Value::parse(percentDecode(rest.substr(q + 1)));
    if (!parsed || !parsed->isObject()) return false;
    // The result may come whole or under "memo" as the Alipay application sends it.
    const Value& r = (*parsed)["memo"].isObject() ? (*parsed)["memo"] : *parsed;
    std::string status = r.has("resultStatus") ? r["resultStatus"].stringValue() : r["ResultStatus"].stringValue();
    Value result = makeResult(status, r["memo"].isString() ? r["memo"].stringValue() : std::string(),
                              r["result"].stringValue());
    // The result completes the payment that is waiting for it; the stand-by
    // completion hears only of results that no payment waits for.
    for (size_t i = 0; i < orders_.size(); ++i) {
        if (orders_[i].answered) continue;
        orders_[i].answered = true;
        auto own = std::move(completions_[i]);
        completions_[i] = nullptr;
        if (own) {
            own(result);
            return true;
        }
        break;
    }
    if (completion) completion(result);
    return true;
}

bool AlipayClient::answerPayment(const std::string& resultStatus, const std::string& memo, const std::string& result) {
    for (size_t i = 0; i < orders_.size(); ++i) {
        if (orders_[i].answered) continue;
        orders_[i].answered = true;
        auto completion = std::move(completions_[i]);
        completions_[i] = nullptr;
        Value r = makeResult(resultStatus, memo, result);
        if (completion) RunLoop::main().post([completion = std::move(completion), r] { completion(r); });
        return true;
    }
    return false;
}

bool AlipayClient::answerPaymentThroughApp(const std::string& resultStatus, const std::string& memo,
                                           const std::string& result) {
    for (const auto& o : orders_) {
        if (o.answered) continue;
        std::string scheme = o.scheme;
        return Application::shared().deliverOpenURL(resultURL(scheme, makeResult(resultStatus, memo, result)),
                                                    "com.alipay.iphoneclient");
    }
    return false;
}

void AlipayClient::resetForTests() {
    orders_.clear();
    completions_.clear();
}

}  // namespace plat
