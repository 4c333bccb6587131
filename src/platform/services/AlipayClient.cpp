#include "platform/services/AlipayClient.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/services/PaymentNotice.h"
#include "platform/services/ServiceSheet.h"
#include "platform/ui/Application.h"

namespace plat {

namespace {

Value makeResult(const std::string& resultStatus, const std::string& memo, const std::string& result) {
    return Value::object({{"resultStatus", resultStatus}, {"memo", memo}, {"result", result}});
}

// Alipay tells the merchant at the order's notify address what became of it.
void noticeMerchant(const std::string& orderString, const std::string& resultStatus) {
    for (const auto& [key, value] : orderStringFields(orderString))
        if (key == "notify_url")
            sendPaymentNotice(value, std::string(),
                              resultStatus == AlipayClient::kPaid             ? PaymentAnswer::Confirm
                              : resultStatus == AlipayClient::kUserCancelled ? PaymentAnswer::Cancel
                                                                              : PaymentAnswer::Fail);
}

}  // namespace

AlipayClient& AlipayClient::shared() {
    static AlipayClient* client = new AlipayClient;  // never destroyed: see Application::shutdown
    return *client;
}

void AlipayClient::payOrder(const std::string& orderString, const std::string& scheme, Completion completion) {
    orders_.push_back({orderString, scheme, false});
    completions_.push_back(std::move(completion));
    if (showsSheet_) showSheet(orderString);
}

std::shared_ptr<ServiceSheet> AlipayClient::sheet() const {
    return sheet_ && sheet_->isShowing() ? sheet_ : nullptr;
}

void AlipayClient::closeSheet() {
    if (sheet_) sheet_->close();
    sheet_.reset();
}

// Alipay's page shows what the signed order text names: the amount and the
// merchant's order (and its subject when there is one).
void AlipayClient::showSheet(const std::string& orderString) {
    closeSheet();
    std::string amount, order, subject;
    for (const auto& [key, value] : orderStringFields(orderString)) {
        if (key == "total_fee" || key == "total_amount") amount = value;
        else if (key == "out_trade_no") order = value;
        else if (key == "subject") subject = value;
    }
    std::vector<std::pair<std::string, std::string>> rows = {{"商户订单号", order}};
    if (!subject.empty()) rows.emplace_back("商品", subject);
    // The answer goes back as the Alipay application sends it: through the scheme.
    const std::string paidResult = orderString + "&success=\"true\"";
    const size_t index = orders_.size() - 1;
    using Kind = ServiceSheet::Choice::Kind;
    std::vector<ServiceSheet::Choice> choices = {
        {"确认支付", Kind::Primary, [index, paidResult] { AlipayClient::shared().answerSheet(index, kPaid, "", paidResult); }},
        {"支付失败", Kind::Plain, [index] { AlipayClient::shared().answerSheet(index, kFailed, "订单支付失败"); }},
        {"取消", Kind::Cancel, [index] { AlipayClient::shared().answerSheet(index, kUserCancelled, "用户中途取消"); }},
    };
    sheet_ = std::make_shared<ServiceSheet>("支付宝", amount, std::move(rows), std::move(choices),
                                            Color::rgb(22, 119, 255));
    sheet_->show();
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
    if (auto i = takeLatest()) {
        auto own = std::move(completions_[*i]);
        completions_[*i] = nullptr;
        if (own) {
            own(result);
            return true;
        }
    }
    if (completion) completion(result);
    return true;
}

// Alipay answers the payment the person just completed: the latest one
// handed over. Those handed over before it and never answered were given up
// when the application handed over the next one; they end unanswered.
std::optional<size_t> AlipayClient::takeLatest() {
    std::optional<size_t> latest;
    for (size_t i = orders_.size(); i-- > 0;) {
        if (orders_[i].answered) continue;
        orders_[i].answered = true;
        if (latest) completions_[i] = nullptr;
        else latest = i;
    }
    return latest;
}

std::optional<size_t> AlipayClient::latestWaiting() const {
    for (size_t i = orders_.size(); i-- > 0;)
        if (!orders_[i].answered) return i;
    return std::nullopt;
}

// The page answers for the order it shows: orders handed over before it and
// never answered were given up when the application took this one.
bool AlipayClient::answerSheet(size_t index, const std::string& resultStatus, const std::string& memo,
                               const std::string& result) {
    if (index >= orders_.size() || orders_[index].answered || latestWaiting() != index) return false;
    return answerPaymentThroughApp(resultStatus, memo, result);
}

// An answer given some other way takes Alipay's page down with it.
bool AlipayClient::answerPayment(const std::string& resultStatus, const std::string& memo, const std::string& result) {
    closeSheet();
    auto i = takeLatest();
    if (!i) return false;
    auto completion = std::move(completions_[*i]);
    completions_[*i] = nullptr;
    noticeMerchant(orders_[*i].orderString, resultStatus);
    Value r = makeResult(resultStatus, memo, result);
    if (completion) RunLoop::main().post([completion = std::move(completion), r] { completion(r); });
    return true;
}

bool AlipayClient::answerPaymentThroughApp(const std::string& resultStatus, const std::string& memo,
                                           const std::string& result) {
    closeSheet();
    auto i = latestWaiting();
    if (!i) return false;
    noticeMerchant(orders_[*i].orderString, resultStatus);
    const std::string scheme = orders_[*i].scheme;
    return Application::shared().deliverOpenURL(resultURL(scheme, makeResult(resultStatus, memo, result)),
                                                "com.alipay.iphoneclient");
}

void AlipayClient::resetForTests() {
    orders_.clear();
    completions_.clear();
    showsSheet_ = false;
    sheet_.reset();
}

}  // namespace plat
