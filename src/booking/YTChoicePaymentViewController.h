#pragma once
// Pays one existing order through WeChat Pay or Alipay: the server prepares
// the payment, the payment client takes over, and once it reports the payment
// done a ten-second confirmation runs, the server is asked once for the result,
// and the success page follows when the server says the order is paid.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "screenkit/AppNotifications.h"
#include "screenkit/YTBaseViewController.h"

class YTChoicePaymentViewController : public YTBaseViewController,
                                      public plat::TableViewDataSource,
                                      public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTChoicePaymentViewController)
    static constexpr const char* kWeixinPayNotification = appnotif::kWeixinZhifu;
    static constexpr const char* kAlipayScheme = "yuntuxingqiu";
    static constexpr int64_t kBackAlertTag = 556;

    ~YTChoicePaymentViewController() override;

    // The order: {"id", "cny_money", ...}.
    plat::Value guideDic;
    // Opened right after the order was created: back asks first and goes to
    // the root screen, swipe-back is refused.
    bool isChoice = false;

    // Where the payment stands.
    enum class Stage { Choosing, PreparingWeChat, PreparingAlipay, InWeChat, InAlipay, Confirming, Querying, QueryFailed };
    Stage stage = Stage::Choosing;

    int InterfaceIndex = 0;
    int daojishi2 = 10;
    plat::ViewPtr paymentSuccView;
    plat::LabelPtr shijianLab2;
    plat::Value dataArray;
    plat::TableViewPtr tableView;

    void viewDidLoad() override;

    void WeiXinLoadDatas();
    void WeiXinSuccessful(const plat::Value& answer);
    void WeiXinFailure(const plat::Value& answer);
    void WeiXinNotif(const plat::Notification& n);
    void ZhiFuBaoLoadDatas();
    void ZhiFuBaoSuccessful(const plat::Value& answer);
    void ZhiFuBaoFailure(const plat::Value& answer);
    void PaymentSuccess();
    void timepaySucc();
    void paySuccLoadData();
    void PaySuccessful(const plat::Value& answer);
    void PayFailure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;

    void backClick(plat::ViewPtr sender) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    bool enablePanBack(plat::NavigationController& nav) override { return !isChoice; }

    // The result record is that of the order being paid (its "id"); no other
    // field decides.
    static bool saysPaid(const plat::Value& payResult, const std::string& orderId);

    // ---- table ----
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override {
        return 60;
    }
    std::optional<double> heightForHeaderInSection(plat::TableView& tv, int section) override { return 50; }
    plat::ViewPtr viewForHeaderInSection(plat::TableView& tv, int section) override;
    std::optional<double> heightForFooterInSection(plat::TableView& tv, int section) override { return 10; }
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;

private:
    void observeWeixin();
    void stopObservingWeixin();
    void showQueryWayOut(const std::string& text);
    void retryQuery();
    void leaveToRoot();
    std::shared_ptr<plat::Timer> timer_;
    // Counts payment hand-offs; a client's answer counts only for the last one.
    uint64_t payment_ = 0;
};
