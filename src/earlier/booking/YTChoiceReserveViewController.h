/*
 * Declares a booking screen that keeps its choices in loosely typed Value members, next to the
 * labels and views that show them. Plain taps have handlers without arguments, while the date,
 * insurance and coupon choices also have a method that takes a notification. Two sets of load,
 * success and failure methods stand side by side, so a reply has to go to the pair belonging to
 * its own request. sumMoney reports through its bool, so a caller must look at the result before
 * going on with the total.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
#include "screenkit/YTBaseViewController.h"

class YTChoiceReserveViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTChoiceReserveViewController)
    ~YTChoiceReserveViewController() override;
    plat::Value dataDic = plat::Value::object();
    plat::Value detailDic;
    // Created as arrays, so they can be looped over or appended to before any data has been
    // assigned.
    plat::Value serviceAry = plat::Value::array();
    plat::Value serviceArray = plat::Value::array();
    plat::Value dateArray = plat::Value::array();
    plat::Value detailPriceArray = plat::Value::array();
    plat::Value insuranceDic, CouponDic;
    // Starts equal to mixPersonNum; both are 1 until code assigns something else.
    int renshu_index = 1;
    int mixPersonNum = 1;
    // Held in whole cents, so 12.50 is 1250 and adding prices gathers no floating-point error.
    int64_t sumCents = 0;
    int64_t ticketNum = 0;
    std::string stactStr = "0";
    bool built = false;

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::LabelPtr renshuLab, dateLab, insuranecLab, keyongLab, couPonLab, moneyLab;
    plat::ViewPtr InsuranceView, jiageView, servicesView;
    plat::ButtonPtr couponBtn;

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void orderLoadData();
    void orderSuccessful(const plat::Value& answer);
    void orderFailure(const plat::Value& failure);
    // Overrides a base class method, unlike Successful and orderSuccessful, which belong to this
    // class.
    void LoginSuccessful(const plat::Value& answer) override;
    void lessCilck();
    void addCilck();
    // Takes the pressed view, so one handler can serve several service views and tell them apart.
    void serviceCilck(const plat::ViewPtr& sender);
    void dateCilck();
    void insuranceCilk();
    void couponCilk();
    void dateNotif(const plat::Notification& n);
    void insuranceNotif(const plat::Notification& n);
    void CouponNotif(const plat::Notification& n);
    // False (and "数据异常", closing) when a chosen service lacks a price.
    bool sumMoney();

private:
    void choiceReserveView();
    bool rebuildServiceRows();
    void restack();
    void dropCoupon();
    void dataFault();
    void showTotal();
};
