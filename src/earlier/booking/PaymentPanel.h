#pragma once
// The first-generation payment sequence, shared by the booking page and the
// two first-generation order details: the panel (Alipay, WeChat Pay, help
// chat), the server's preparation, the ten-second confirmation overlay, the
// one result query, the order-placed page, the passport-review notice and the
// repetition of a lapsed request after the silent re-login.
//
// The host owns the panel and keeps the state under its own names; the panel
// writes through the pointers of its Binding. Everything runs on the main
// thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class PaymentPanel : public std::enable_shared_from_this<PaymentPanel> {
public:
    // Where the three hosts differ.
    enum class Host { Booking, OrderDetails, OrderDetailsTwo };

    // The host's own fields the sequence reads and writes.
    struct Binding {
        int* retry = nullptr;  // paymentstats / InterfaceIndex
        int* counter = nullptr;  // daojishi / daojishi2
        std::shared_ptr<plat::ScrollView>* container = nullptr;  // entireScrollView / totalscrollView
        std::shared_ptr<plat::ScrollView>* panel = nullptr;  // paymentScrollView
        plat::LabelPtr* amount = nullptr;  // nomeyLab3
        plat::ViewPtr* overlay = nullptr;  // paymentSuccView
        plat::LabelPtr* overlayLabel = nullptr;  // shijianLab / shijianLab2
        plat::ViewPtr* passport = nullptr;  // passportView
        plat::Value* prepay = nullptr;  // weixinorderDic, where the host keeps it
    };

    PaymentPanel(YTBaseViewController& host, Host kind, Binding binding);
    ~PaymentPanel();

    // Tags of the panel's buttons on this host (slot 3 only on the first detail).
    int64_t alipayTag() const;
    int64_t wechatTag() const;
    int64_t helpTag() const;

    // The order being paid ("id", "cny_money"); the amount is written now.
    void setOrder(const plat::Value& order);
    const plat::Value& order() const { return order_; }
    // A refusal of paying (the order's time is up): shown instead of paying.
    std::function<bool()> timeIsUp;

    // The host's PaymentCilck: for the panel's buttons (this panel's own
    // dispatch when unset).
    std::function<void(const plat::ViewPtr&)> buttonAction;

    void paymentJiemian();
    void slideIn();
    void slideOut();
    bool showing() const { return showing_; }
    // A panel button; false when the tag is none of the panel's.
    bool PaymentCilck(int64_t tag);

    void ZhiFuBaoLoadDatas();
    void WeiXinLoadDatas();
    void PaymentSuccess();
    void paySuccLoadData();
    // After a successful silent re-login: repeats the panel's request that
    // lapsed, chosen by the retry state. False when there was none.
    bool repeatAfterLogin();

    void AuditPassport();
    // A touch on the host: closes the notice; true when there was one.
    bool touched();

    // The answer of the WeChat preparation.
    plat::Value weixinorderDic;

private:
    enum class Stage { Choosing, InWeChat, InAlipay, Confirming, Querying, QueryFailed, Done };
    int retryValue(const char* request) const;
    net::Handler bound(void (PaymentPanel::*method)(const plat::Value&));
    void send(const std::string& path, const plat::Value& args, void (PaymentPanel::*succ)(const plat::Value&),
              void (PaymentPanel::*fail)(const plat::Value&));
    bool refused();
    void ZhiFuBaoSuccessful(const plat::Value& answer);
    void ZhiFuBaoFailure(const plat::Value& failure);
    void WeiXinSuccessful(const plat::Value& answer);
    void WeiXinFailure(const plat::Value& failure);
    void WeiXinNotif();
    void tick();
    void PaySuccessful(const plat::Value& answer);
    void PayFailure(const plat::Value& failure);
    bool lapsed(const plat::Value& failure);
    void observeWeixin();
    void stopObservingWeixin();
    void showQueryWayOut();
    void openHelpChat();
    plat::AttributedString amountText() const;

    YTBaseViewController& host_;
    Host kind_;
    Binding b_;
    plat::Value order_;
    Stage stage_ = Stage::Choosing;
    bool showing_ = false;
    bool lapsed_ = false;
    uint64_t payment_ = 0;
    std::shared_ptr<plat::Timer> timer_;
};

}  // namespace earlier
