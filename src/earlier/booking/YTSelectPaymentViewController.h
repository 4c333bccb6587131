#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "earlier/booking/PaymentPanel.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "rules/Money.h"
#include "screenkit/YTBaseViewController.h"

class YTSelectPaymentViewController : public YTBaseViewController,
                                      public plat::TableViewDataSource,
                                      public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTSelectPaymentViewController)
    static constexpr int64_t kAlertPaid = 556, kAlertUnpaid = 557;
    ~YTSelectPaymentViewController() override;

    plat::Value guideDic = plat::Value::object();
    plat::Value cityDic = plat::Value::object();
    plat::Value fuWuAry = plat::Value::array();
    plat::Value tubuDic, daicheDic, jiejiDic;  // null until answered
    plat::Value totalDic = plat::Value::object();
    // The total in cents; none until the services page answers, or when a
    // choice's amount cannot be read or the sum passes the order ceiling.
    rules::Amount totalmoney;
    plat::Value lianxiDic, CouponDic, orderDic, weixinorderDic;

    // Payment panel state: 1 order creation (and panel hidden), 2 WeChat
    // preparation (and panel shown), 3 result query, 4 Alipay preparation.
    int paymentstats = 1;
    int daojishi = 10;
    std::shared_ptr<plat::ScrollView> entireScrollView, paymentScrollView;
    plat::TableViewPtr tableView;
    plat::LabelPtr nomeyLab, nomeyLab3, shijianLab;
    plat::ViewPtr paymentSuccView, passportView;
    // The payment sequence it shares with the first-generation order details.
    std::shared_ptr<earlier::PaymentPanel> panel;

    void viewDidLoad() override;
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void ServiceNotif(const plat::Notification& n);
    void ContactInformationNotif(const plat::Notification& n);
    // The coupon row: the coupon chooser for the dated services, and its answer.
    void chooseCoupon();
    void CouponNotif(const plat::Notification& n);
    bool holdsCoupon() const;
    void PaymentCilck(const plat::ViewPtr& sender);
    void ZhiFuBaoLoadDatas();
    void WeiXinLoadDatas();
    void PaymentSuccess();
    void paySuccLoadData();
    void LoginSuccessful(const plat::Value& answer) override;
    void backClick(plat::ViewPtr sender) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    // The passport-review notice of the signed-in account; a touch closes it.
    void AuditPassport();
    void touchesBegan(plat::Point p) override;

    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override { return 70; }
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    plat::ViewPtr tableHeader(double width);
    plat::ViewPtr tableFooter(double width);

    // The rows for a guide's switches.
    static plat::Value rowsFor(const plat::Value& guide);
    // The arguments of "/order/add".
    plat::Value orderRequest() const;

private:
    void buildPanel();
    void showTotal();
};
