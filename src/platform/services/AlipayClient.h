#pragma once
// Stand-in for the Alipay client library: pays a server-signed order string
// (recorded) and answers later with a result dictionary {"resultStatus",
// "memo", "result"}. The other side answers either to the payment's own
// callback (the web road) or through the application's URL scheme (the
// Alipay application's road), which the application hands to
// processOrderWithPaymentResult. Where a person plays Alipay (the program's
// window), a payment shows Alipay's page for it (ServiceSheet), whose choice
// answers as the Alipay application does: through the scheme.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plat {

class AlipayClient {
public:
    using Completion = std::function<void(const Value& resultDic)>;

    static AlipayClient& shared();

    void payOrder(const std::string& orderString, const std::string& scheme, Completion completion);
    // For an address "<scheme>://safepay/?<JSON of the result, percent-encoded>":
    // completes the latest waiting payment inline with the result, older
    // unanswered ones ending without one (or, when no payment waits, calls
    // the given stand-by completion) and returns true; other addresses false.
    bool processOrderWithPaymentResult(const std::string& url, Completion completion);

    struct Order {
        std::string orderString, scheme;
        bool answered = false;
    };
    const std::vector<Order>& orders() const { return orders_; }

    // The other side, for the latest unanswered order (older unanswered ones
    // end without an answer): its callback gets the result on the main run
    // loop. False when none is waiting.
    bool answerPayment(const std::string& resultStatus, const std::string& memo = {}, const std::string& result = {});
    // The same answer through the application's scheme (Application::deliverOpenURL).
    bool answerPaymentThroughApp(const std::string& resultStatus, const std::string& memo = {},
                                 const std::string& result = {});
    static std::string resultURL(const std::string& scheme, const Value& result);

    // Alipay's result codes and the texts its answers carry with them.
    static constexpr const char* kPaid = "9000";
    static constexpr const char* kFailed = "4000";
    static constexpr const char* kUserCancelled = "6001";

    // A person answers on Alipay's page (the window); otherwise payments wait
    // for answerPayment / answerPaymentThroughApp.
    void setShowsSheet(bool shows) { showsSheet_ = shows; }
    bool showsSheet() const { return showsSheet_; }
    // Alipay's page for the waiting payment while it shows, else null.
    std::shared_ptr<class ServiceSheet> sheet() const;

    void resetForTests();

private:
    AlipayClient() = default;
    void showSheet(const std::string& orderString);
    bool answerSheet(size_t index, const std::string& resultStatus, const std::string& memo,
                     const std::string& result = {});
    void closeSheet();
    // Marks every waiting order answered and gives the latest one's index;
    // the older ones' completions are dropped.
    std::optional<size_t> takeLatest();
    std::optional<size_t> latestWaiting() const;
    std::vector<Order> orders_;
    std::vector<Completion> completions_;
    bool showsSheet_ = false;
    std::shared_ptr<class ServiceSheet> sheet_;
};

}  // namespace plat
