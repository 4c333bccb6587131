#pragma once
// The booking form that the guide booking and the featured-line booking share:
// travellers, days from a calendar, extra services with their flight rows,
// the insurance answer, contact fields and the running total. The two forms
// differ in what they load, their card, their price rule and what they hand
// to their confirmation.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Cents.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "rules/Money.h"
#include "screenkit/YTBaseViewController.h"

class BookingFormScreen : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    // Tags of the service list: header button, check mark, price label, flight field.
    static constexpr int64_t kHeaderTag = 666, kCheckTag = 700, kPriceTag = 800, kFlightTag = 900;
    static constexpr int64_t kPlusTag = 400, kMinusTag = 401;

    ~BookingFormScreen() override;

    plat::Value dataDic;

    plat::Value gameInfoDic;
    plat::Value serviceAry = plat::Value::array();
    plat::Value serviceArray = plat::Value::array();
    plat::Value dateArray = plat::Value::array();
    int renshu_index = 1;
    int mixPersonNum = 15;
    // The running total, in cents; none while sumUnusable.
    rules::Amount sumMoney_cents;
    // A chosen entry has no usable price, or the sum passes the order
    // ceiling: no total to book.
    bool sumUnusable = false;
    std::vector<int> isExpland;
    plat::Value hangBanArray;  // built on first use
    plat::Value insuranceDic;  // null until the insurance form answers
    double CellHT = 0;

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ButtonPtr lessBtn, addBtn;
    plat::LabelPtr renshuLab, dateLab, insuranceLab, sumLab;
    plat::ViewPtr serviceListView, insuranceView, contactView;
    std::shared_ptr<plat::TextField> phoneTxt, weixinTxt, beizhuTxt;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    virtual void LoadData() = 0;
    virtual void Successful(const plat::Value& answer) = 0;
    virtual void Failure(const plat::Value& answer);

    void choiceReserveView();

    // Controls.
    void lessCilck();
    void addCilck();
    void buttonAction(const plat::ViewPtr& sender);
    void changTxtCilkc(const plat::ViewPtr& sender);
    void dateCilck();
    void insuranceCilk();
    void reservationsCilck();
    void tap();

    void dateNotif(const plat::Notification& n);
    void insuranceNotif(const plat::Notification& n);

    void keyboardWillChangeFrame(const plat::Notification& n);
    void hideKeyboard(const plat::Notification& n);
    bool textFieldShouldReturn(plat::TextField& tf) override;
    void textFieldDidBeginEditing(plat::TextField& tf) override;

    // The service labels after a change of travellers or days; `growth` also
    // drops services whose table is now too short.
    void sumMoneyAdd(bool growth);
    // Recomputes and shows the total.
    void sumMoney();
    // The flight list entry of a service id ("" when none).
    std::string flightName(const std::string& serviceId) const;
    bool isChosen(const plat::Value& service) const;

protected:
    // What differs between the forms.
    virtual std::string formTitle() const { return "订单预订"; }
    virtual plat::ViewPtr makeCard(double width) = 0;
    virtual double listHeaderHeight() const { return 40; }
    virtual void addListHeaderExtras(plat::View& header, double width) {}
    virtual void refreshListHeader() {}
    // The amount a service's label shows; nullopt: empty label.
    virtual std::optional<plat::SplitAmount> servicePrice(const plat::Value& service) const = 0;
    // nullopt when the sum passes the order ceiling (rules/Money.h).
    virtual rules::Amount computeTotal() const = 0;
    virtual std::shared_ptr<YTBaseViewController> makeCalendar() = 0;
    virtual void showDates() = 0;
    virtual bool needsService() const { return true; }
    virtual std::shared_ptr<YTBaseViewController> makeConfirmation(const plat::Value& summary) = 0;
    virtual plat::Value bookingSummary() const = 0;

    void ensureLists();
    void reloadServices();
    void relayout();
    plat::ViewPtr makeServiceSection(int index, double width, double& height);
    void refreshServiceLabel(int index);
    plat::Value flightList() const;
    // What every booking summary carries from the form itself: services,
    // insurance, contact data, flights and the total.
    void addFormEntries(plat::Value& summary) const;

    bool sheetBuilt_ = false;
    bool observingKeyboard_ = false;
    bool observingDates_ = false, observingInsurance_ = false;
};
