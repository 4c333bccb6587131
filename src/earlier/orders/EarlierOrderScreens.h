#pragma once
// The first-generation order screens of travellers and guides: order and
// trip lists, order details with the time left to pay, the featured-line
// order page, the order-placed page, the guide's lists and detail, the
// guests list and the guest itinerary message.

#include <functional>
#include <memory>
#include <string>

#include "earlier/booking/PaymentPanel.h"
#include "earlier/orders/EarlierOrderRecords.h"
#include "earlier/orders/EarlierPagedLists.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier::orders {

// A once-a-second countdown of seconds left to pay, on the run loop's timer.
class PayCountdown {
public:
    ~PayCountdown();
    void start(int seconds, std::function<void(int)> tick);
    void stop();
    int value = 0;
    bool running() const { return timer_ && timer_->fireDate() < plat::kDistantFuture; }

private:
    std::shared_ptr<plat::Timer> timer_;
    std::function<void(int)> tick_;
};
// "%d分钟%d秒", or "0分0秒" below 1.
std::string countdownText(int seconds);
// "%d分钟%d秒" always, down to "0分钟0秒" (the first detail's label).
std::string minutesSecondsText(int seconds);

// ---- traveller's lists ----

class YTOrderViewController : public EarlierListScreen {
public:
    PLAT_CLASS_NAME(YTOrderViewController)
    std::string title() const override { return "我的订单"; }
    std::vector<std::string> tabTitles() const override { return {"待付款", "待评价", "已评价", "已过期"}; }
    std::string pathFor(int) const override { return "/order/list"; }
    plat::Value argsFor(int list, int page) const override;
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;
    void pageArrived(int list) override;
    bool loadsAtStart(int list) const override { return list == 0; }
    void viewDidLoad() override;
    void selectTab(int tab) override;

    static std::string stateCode(int list);
    plat::LabelPtr pinjiaLab0, pinjiaLab;

private:
    void countAnswered(const plat::Value& answer);
    void countFailed(const plat::Value& failure);
};

// The traveller's trip lists: the first list counts the seconds since its last answer.
class EarlierTripListScreen : public EarlierListScreen {
public:
    ~EarlierTripListScreen() override;
    void pageArrived(int list) override;
    void pageRequested(int list) override;
    void viewDidLoad() override;

    // Seconds since the coming list's last answer, at most 3600.
    int shijian = 0;
    std::shared_ptr<plat::Timer> timer;
};

class YTOrderTwoViewController : public EarlierTripListScreen {
public:
    PLAT_CLASS_NAME(YTOrderTwoViewController)
    std::string title() const override { return "我的旅程"; }
    std::vector<std::string> tabTitles() const override { return {"即将开始的旅程", "过去的旅程"}; }
    std::string pathFor(int list) const override { return list == 0 ? "/order/willgo/list" : "/order/list"; }
    plat::Value argsFor(int list, int page) const override;
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;
    plat::ViewPtr makeEmptyView(int list) override;

    void orederCilck(plat::ViewPtr sender);
    void seeCilck(plat::ViewPtr sender);
    void travelClick(plat::ViewPtr sender);
};

class YTOrderThreeViewController : public EarlierTripListScreen {
public:
    PLAT_CLASS_NAME(YTOrderThreeViewController)
    std::string title() const override { return "我的旅程"; }
    std::vector<std::string> tabTitles() const override { return {"我的预约", "我的旅程"}; }
    std::string pathFor(int) const override { return "/seline/list"; }
    plat::Value argsFor(int list, int page) const override;
    plat::Value rowsOf(int list, const plat::Value& answer) const override;
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;
    plat::ViewPtr makeEmptyView(int list) override;

    void chatCilck(plat::ViewPtr sender);
    void zhifuCilck(plat::ViewPtr sender);
    void chatTwoCilck(plat::ViewPtr sender);
    void commentCilck(plat::ViewPtr sender);
    void tripClick(plat::ViewPtr sender);
    void travelClick(plat::ViewPtr sender);
};

// ---- guide's lists ----

// Fills a guide-side service-order row and wires its itinerary button.
class GuideServiceRows {
public:
    static void fill(YTOrederWillTableViewCell& cell, const plat::Value& order);
    // The list button's action by the itinerary rule.
    static void act(YTBaseViewController& from, const plat::Value& order);
};

class YTGuidOrderViewController : public EarlierListScreen {
public:
    PLAT_CLASS_NAME(YTGuidOrderViewController)
    bool isTrip = false;
    std::string title() const override { return isTrip ? "制定行程" : "我的订单"; }
    std::string pathFor(int) const override { return isTrip ? "/order/guide/travel/list" : "/order/guide/list"; }
    std::string emptyText(int) const override { return "这里暂时还没有订单哦"; }
    bool startsWithHeader() const override { return false; }
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;
    void orederCilck(plat::ViewPtr sender);
};

class YTGuidOrderTwoViewController : public EarlierListScreen {
public:
    PLAT_CLASS_NAME(YTGuidOrderTwoViewController)
    std::string title() const override { return "我的订单"; }
    std::vector<std::string> tabTitles() const override { return {"精选", "自由行"}; }
    std::string pathFor(int list) const override { return list == 0 ? "/seline/guide/list" : "/order/guide/list"; }
    plat::Value rowsOf(int list, const plat::Value& answer) const override;
    std::string emptyText(int) const override { return "这里暂时还没有订单哦"; }
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;
    void orederCilck(plat::ViewPtr sender);
    void chatCilck(plat::ViewPtr sender);
};

// ---- details ----

// What the three service-order details share: the bar over the picture,
// rows of a section, the policy overlay.
class EarlierDetailScreen : public YTBaseViewController {
public:
    plat::Value guideDic = plat::Value::object();
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr tuidingView;

    // The payment panel of the two traveller's details (none on the guide's).
    std::shared_ptr<earlier::PaymentPanel> panel;
    std::shared_ptr<plat::ScrollView> paymentScrollView;
    plat::LabelPtr nomeyLab3, shijianLab2;
    plat::ViewPtr paymentSuccView, passportView;
    int daojishi2 = 10;

    void touchesBegan(plat::Point p) override;
    void tuidingCilck(plat::ViewPtr sender);
    // The panel's buttons.
    void PaymentCilck(plat::ViewPtr sender);
    // The passport-review notice of the signed-in account; a touch closes it.
    void AuditPassport();

protected:
    // Bar over the destination picture; returns the picture's bottom.
    double buildHead(const std::string& barTitle);
    // The white strip under the picture with the chat button (returned, for the caller to wire),
    // the other side's avatar ("head" in place of a missing one when asked) and name over it.
    plat::ButtonPtr buildPeerStrip(bool headWhenNoIcon);
    // Asks before opening the rating of this order: once rated, the guide is paid.
    void confirmRating(const std::string& message);
    // A section header at y; returns its bottom.
    double sectionHeader(const plat::ViewPtr& in, double y, const std::string& text);
    // A white row; returns it (its bottom is the next row's y).
    plat::ViewPtr sectionRow(const plat::ViewPtr& in, double y, double height, const std::string& title,
                             double titleWidth, const std::string& value, double valueFont, bool first);
    // Grows a row to fit a multi-line value.
    void fitRowValue(const plat::ViewPtr& row, double valueFont);
    // The service cards of the order and its travel remark, from y; returns their bottom.
    double detailAndRemarkRows(const plat::ViewPtr& page, double y);
    // The order's amount in yuan, the digits large; returns the row's bottom.
    double feeRow(const plat::ViewPtr& page, double y);
    // Builds the payment panel in the container, for this order.
    void buildPanel(earlier::PaymentPanel::Host kind, int& retry, const std::shared_ptr<plat::ScrollView>& container);
    std::shared_ptr<plat::ScrollView> panelContainer_;
};

class YTOrderDetailsViewController : public EarlierDetailScreen {
public:
    PLAT_CLASS_NAME(YTOrderDetailsViewController)
    int stasindxe = 0;
    int indexPath = 0;
    int paymentstats = 1;
    PayCountdown countdown;
    plat::LabelPtr shijianLab, stateLab;
    plat::ViewPtr paymentView;
    std::shared_ptr<plat::ScrollView> totalscrollView;

    void viewDidLoad() override;
    void backClick(plat::ViewPtr sender) override;
    void LoginSuccessful(const plat::Value& answer) override;
    void queryCilck(plat::ViewPtr sender);
    void PayCilck(plat::ViewPtr sender);
    void EvaluationCilck(plat::ViewPtr sender);
    void LoadDatas();
    void paymentJiemian();

private:
    void rowAnswered(const plat::Value& answer);
    void rowFailed(const plat::Value& failure);
    void showPayPart(int seconds);
    bool lapsed_ = false;
};

class YTOrderDetailsTwoViewController : public EarlierDetailScreen {
public:
    PLAT_CLASS_NAME(YTOrderDetailsTwoViewController)
    int stasindxe = 0;
    int shijianindxe = 0;
    bool isBack = false;
    int backIndxe = 2;
    // The payment panel's retry state: 1 Alipay, 2 WeChat Pay, 3 the result query.
    int InterfaceIndex = 0;
    PayCountdown countdown;
    plat::LabelPtr shijianLab;
    plat::ButtonPtr payButton;
    std::shared_ptr<plat::ScrollView> totalscrollView;

    void viewDidLoad() override;
    void backClick(plat::ViewPtr sender) override;
    void chatCilck(plat::ViewPtr sender);
    void commentClick(plat::ViewPtr sender);
    void tripClick(plat::ViewPtr sender);
    void PayCilck(plat::ViewPtr sender);
    void LoginSuccessful(const plat::Value& answer) override;
    void paymentJiemian();
    bool timeUp() const { return expired_; }

private:
    bool expired_ = false;
};

class YTGuidOrderDetailsViewController : public EarlierDetailScreen {
public:
    PLAT_CLASS_NAME(YTGuidOrderDetailsViewController)
    void viewDidLoad() override;
    void chatCilck(plat::ViewPtr sender);
    void formulateTripClick(plat::ViewPtr sender);
    void tripClick(plat::ViewPtr sender);
    void modifyTripClick(plat::ViewPtr sender);
};

class YTOrderDetailsThreeViewController : public YTBaseViewController, public plat::WebViewDelegate {
public:
    PLAT_CLASS_NAME(YTOrderDetailsThreeViewController)
    plat::Value dataDic = plat::Value::object();
    std::string stactStr;
    plat::WebViewPtr webView;

    void viewDidLoad() override;
    void reservationsCilck(plat::ViewPtr sender);
    void LoadDatas();
    void LoginSuccessful(const plat::Value& answer) override;
    bool webViewShouldStartLoadWithRequest(plat::WebView& webView, const std::string& url,
                                           plat::WebViewNavigationType type) override;
    static std::string pageAddress(const plat::Value& order);

private:
    void lineAnswered(const plat::Value& answer);
    void lineFailed(const plat::Value& failure);
    bool lapsed_ = false;
};

class YTOrderSuccessViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTOrderSuccessViewController)
    plat::Value guideDic = plat::Value::object();
    bool isVerification = true;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr contactView;

    void viewDidLoad() override;
    void backClick(plat::ViewPtr sender) override;
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void qurenCilck(plat::ViewPtr sender);
    void CheckCilck(plat::ViewPtr sender);
    void CallCilck(plat::ViewPtr sender);
    void OutCilck(plat::ViewPtr sender);
    // phoneType then user_id, when it is a number that can be dialled.
    std::optional<std::string> guidePhone() const;
};

// ---- guests ----

class YTGuideGuestViewController : public YTBaseViewController,
                                   public plat::CollectionViewDataSource,
                                   public plat::CollectionViewDelegate {
public:
    PLAT_CLASS_NAME(YTGuideGuestViewController)
    std::shared_ptr<plat::CollectionView> collectionView;
    plat::Value dateArray = plat::Value::array();
    plat::Value indexDic = plat::Value::object();
    plat::ViewPtr detailedView;
    std::string user_id;

    void viewDidLoad() override;
    void LoadData();
    void LoginSuccessful(const plat::Value& answer) override;
    void DetailedView(const plat::Value& guest);
    void DianHuaCilck(plat::ViewPtr sender);
    void TripCilck(plat::ViewPtr sender);
    void touchesBegan(plat::Point p) override;

    int numberOfItemsInSection(plat::CollectionView& cv, int section) override;
    plat::CollectionViewCellPtr cellForItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& indexPath) override;

    // The guest's trip is over: its last day is before the server's today.
    static bool ended(const plat::Value& guest);

private:
    void answered(const plat::Value& answer);
    void failed(const plat::Value& failure);
    void closeCard();
    bool lapsed_ = false;
    plat::ViewPtr emptyView_;
};

class YTGuideMakeTravelViewController : public YTBaseViewController, public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTGuideMakeTravelViewController)
    static constexpr size_t kMinUnits = 50;
    static constexpr size_t kMaxUnits = 1000;
    static const char* const kSample;

    plat::Value dataDic = plat::Value::object();
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::TextView> txtView;
    plat::LabelPtr txtLab;

    void viewDidLoad() override;
    void TiJiaoCilck(plat::ViewPtr sender);
    void LoadDatas();
    void LoginSuccessful(const plat::Value& answer) override;
    void textViewDidChange(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;

private:
    void sent(const plat::Value& answer);
    void sendFailed(const plat::Value& failure);
    bool lapsed_ = false;
};

}  // namespace earlier::orders
