#pragma once
// The guide-service order detail; the opener sets the order and whose view it is.
// Loads the order once, builds the sheet from its records, ends in the bar of
// the order's state and, while the order is unpaid, counts down its time to pay.

#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "screenkit/YTComment15TableViewCell.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "rules/OrderBar.h"
#include "rules/OrderPrice.h"
#include "screenkit/YTBaseViewController.h"

class YTOrderDetails15ViewController : public YTBaseViewController,
                                       public plat::TextFieldDelegate,
                                       public plat::TableViewDataSource,
                                       public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTOrderDetails15ViewController)
    ~YTOrderDetails15ViewController() override;

    std::string orderID;
    // The guide's view of the order (else the traveller's).
    bool isGuide = false;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    // ---- loading ----
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;

    // Which of the two detail screens this is; the featured-line screen
    // derives from this one and overrides what differs.
    virtual rules::DetailKind detailKind() const { return rules::DetailKind::GuideService; }

    // ---- sheet ----
    void choiceReserveView();
    // Texts in parts: the first grey and the second black ("地点：" and the place).
    static plat::AttributedString diDianAttributedColorStr(const std::string& first, const std::string& second);
    // The first at 14 points, the second at 11, in the label's colour ("￥" + whole, "." + fraction).
    static plat::AttributedString cityAttributedColorStr(const std::string& first, const std::string& second);
    // Called first at every build of the sheet.
    virtual void willBuildSheet() {}
    // The 100-high card under the state block: the guide (or the line).
    virtual void addHeaderCard(double W, double y);
    void copyCilck(plat::ViewPtr sender);

    // ---- bar and countdown ----
    // The bar builders, one per state and role; each adds its bar to the view.
    void bottomPayView();
    void bottomPaymentView();
    void bottomCommentView();
    void bottomChatView();
    void bottomRefundView();
    void guideOneBtn();
    void guideTwoBtn();
    // Guide-service screen only; the featured-line screen's refunded order takes guideOneBtn.
    void guideThreeBtn();
    void bottomPayCilck(plat::ViewPtr sender);
    void bottomGuideCilck(plat::ViewPtr sender);
    void openRefundInformation();
    void timeReduce(plat::Timer& timer);

    // ---- cancellation and refund ----
    void cancelOrderLoadData();
    void cancelOrderSuccessful(const plat::Value& answer);
    void cancelOrderFailure(const plat::Value& answer);
    void RefundLoadData();
    void RefundSuccessful(const plat::Value& answer);
    void RefundFailure(const plat::Value& answer);
    void request_A_RefundView();
    void tuiKuanCilck(plat::ViewPtr sender);
    void jiXuRefundLoadData();
    void jiXuRefundSuccessful(const plat::Value& answer);
    void jiXuRefundFailure(const plat::Value& answer);
    static constexpr int64_t kRefundViewTag = 400;
    // The refund quote once it has come; empty before.
    plat::Value back_orderDic = plat::Value::object();

    // ---- price ----
    virtual void detailedJiaGaView();
    // The rows and total the price view shows, computed afresh at every build.
    virtual rules::PriceBreakdown priceBreakdown();
    void showPriceAlert();
    void modifyMoneyLoadData();
    void modifyMoneySuccessful(const plat::Value& answer);
    void modifyMoneyFailure(const plat::Value& answer);
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    void changTxtCilkc(plat::ViewPtr sender);
    static constexpr int64_t kPriceAlertTag = 801;
    static constexpr int64_t kPriceFieldTag = 667;
    static constexpr size_t kPriceMaxLength = 6;
    // The computed total of the price view, coupon applied.
    rules::Amount sumMoneyCents;  // none when the rows have no computed sum
    // The new price as sent ("%.2f" text).
    std::string priceText;
    plat::ViewPtr jiageView;
    rules::PriceBreakdown price;
    bool countdownRunning() const { return countdown_ && countdown_->isValid(); }

    // Records of the answer.
    plat::Value dataDic = plat::Value::object();
    plat::Value insuranceAry = plat::Value::array();
    plat::Value CouponDic = plat::Value::object();
    plat::Value CommentDic = plat::Value::object();
    plat::Value TouristDic = plat::Value::object();
    // Derived from the order's content on first use, then kept.
    const plat::Value& cityDic();
    const plat::Value& guideDic();
    const plat::Value& serviceAry();
    // The featured line of the content (first of "gameInfo"); empty for a guide's services.
    const plat::Value& gameInfoDic();
    // The line's package prices by travellers (featured-line screen; set at every build).
    plat::Value detailPriceArray = plat::Value::array();

    int64_t renshu_index = 0;
    int64_t OrderStatusIndex = 0;
    int64_t seconds = 0;
    int64_t is_confirm_payment = 0;
    // Which request a silent re-login repeats: 0 the detail load.
    int64_t statcIndex = 0;

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr InsuranceView;
    plat::ViewPtr contactView;
    plat::TextFieldPtr phoneTxt, weiXiTxt, beiZhuTxt;
    plat::ButtonPtr couponBtn;
    plat::ViewPtr bottomBar;
    plat::LabelPtr stateLab;

    // The last bar's plan (what the bar shows).
    rules::BarPlan barPlan;

    // ---- services, flights and the comment (OrderDetailTables.cpp) ----
    std::shared_ptr<plat::TableView> tableView;
    std::shared_ptr<plat::TableView> CommentTableView;
    // Adds the services table at y of the sheet; returns its height.
    double addServicesTable(double W, double y);
    // Adds the comment table under the price view when there is a comment.
    void addCommentTable();
    int numberOfSectionsInTableView(plat::TableView& tv) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(plat::TableView& tv, int section) override;
    plat::ViewPtr viewForHeaderInSection(plat::TableView& tv, int section) override;
    // The flight list, built from the order on first use and then kept.
    plat::Value& hangBanArray();
    // One flag per service: it has a flight row.
    std::vector<bool> isExpland();
    void modifyHangBanClick(plat::ViewPtr sender);
    void flightLoadData();
    void flightSuccessful(const plat::Value& answer);
    void flightFailure(const plat::Value& answer);
    void tempBtnClick(plat::ViewPtr sender);
    int64_t cellIndex = 0;
    std::string _hangBanStr;
    plat::Value imgArray_pingLun = plat::Value::array();

    // ---- hand-offs of the bar ----
    void openChat();
    void openItinerary(const std::string& role);
    void guideItineraryAction();
    void openEvaluation();
    plat::Value evaluationTarget();

protected:
    const plat::Value& content();

private:
    void removeBar();
    // Lays a bar out: its buttons right-aligned, each sending the role's action.
    void addBar(const std::vector<rules::BarButton>& buttons);
    rules::BarInput barInput() const;
    void addUnderToasts(const plat::ViewPtr& v);
    void startCountdown();
    void stopCountdown();
    // The time to pay has run out: the lists are told and the screen goes.
    // Found on the answer, it closes at once, its words on the screen below.
    void expire(bool onArrival);
    // Any failure of this screen's requests: the re-login, else the message.
    void requestFailed(const plat::Value& answer);

    plat::Value content_;
    bool contentRead_ = false;
    plat::Value cityDic_, guideDic_, serviceAry_, gameInfoDic_;
    bool cityRead_ = false, guideRead_ = false, serviceRead_ = false, gameInfoRead_ = false;
    std::shared_ptr<plat::Timer> countdown_;

    plat::Value hangBanArray_;
    bool hangBanBuilt_ = false;
    plat::TableViewCellPtr flightCell(plat::TableView& tv, int section);
    std::shared_ptr<YTComment15TableViewCell> commentCell(plat::TableView& tv);
};
