#pragma once
// The confirmation that the guide booking and the featured-line booking share:
// the booking read-only, the usable-coupon count, the coupon chooser, the price
// breakdown with the coupon applied, and the order creation that hands the
// order to the payment screen.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Cents.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "rules/Money.h"
#include "screenkit/YTBaseViewController.h"

class BookingConfirmScreen : public YTBaseViewController {
public:
    static constexpr int64_t kBadgeTag = 55;
    static constexpr int64_t kFirstInsuredTag = 900;

    ~BookingConfirmScreen() override;

    plat::Value dataDic;

    plat::Value serviceAry = plat::Value::array();
    plat::Value insuranceDic = plat::Value::object();
    plat::Value hangBanArray = plat::Value::array();
    std::vector<int> isExpland;
    int renshu_index = 1;
    int64_t ticketNum = 0;
    // The sum before the coupon, in cents; none while sumUnusable.
    rules::Amount sumMoney_cents;
    // A row has no usable price, or the rows add up past the order ceiling:
    // no total to book.
    bool sumUnusable = false;
    int statcIndex = 0;
    plat::Value CouponDic = plat::Value::object();

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr jiageView;  // the price breakdown
    plat::LabelPtr couponLab, badgeLab, sumLab;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void choiceReserveView();
    void detailedJiaGaView();
    void couponCilk();
    void CouponNotif(const plat::Notification& n);
    void reservationsCilck();
    void OrderLoadData();
    void OrderSuccessful(const plat::Value& answer);
    void OrderFailure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;

    // The coupon applied to the sum; none while the sum is unusable.
    rules::Amount totalCents() const;

    struct PriceRow {
        std::string title;
        // None when the entry is missing or unreadable: the row shows "--"
        // and the booking is not sent.
        rules::Amount cents;
        // The amount as the server wrote it, where the row shows an entry as sent.
        std::optional<plat::SplitAmount> shown;
    };

protected:
    virtual std::string selLine() const = 0;
    virtual std::string countAreaId() const = 0;
    virtual plat::ViewPtr makeCard(double width) = 0;
    virtual std::string tripSecondRow() const = 0;
    virtual double listHeaderHeight() const { return 40; }
    virtual void addListHeaderExtras(plat::View& header, double width) {}
    virtual std::optional<plat::SplitAmount> servicePrice(const plat::Value& service) const = 0;
    virtual std::vector<PriceRow> priceRows() const = 0;
    virtual std::string orderPath() const = 0;
    virtual plat::Value orderRequest() const = 0;
    virtual plat::Value orderOf(const plat::Value& answer) const = 0;

    // Lists common to both order requests.
    plat::Value serviceIds() const;
    plat::Value insuranceIds() const;
    plat::Value flights() const;
    void addCommonOrderFields(plat::Value& request) const;

    plat::ViewPtr makeServiceList(double width);
    std::string flightName(const std::string& id) const;

    bool sheetBuilt_ = false;
    double couponBottom_ = 0;
};
