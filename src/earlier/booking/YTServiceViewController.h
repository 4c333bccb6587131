#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

class YTServiceViewController : public YTBaseViewController {
public:
    // Transfer trips have no limit of their own: only what an int counts.
    static constexpr int kMostTrips = std::numeric_limits<int>::max();
    PLAT_CLASS_NAME(YTServiceViewController)
    static constexpr const char* kAnswer = "ServiceViewController";
    ~YTServiceViewController() override;

    int serviceIndex = 0;
    plat::Value fuwuArray = plat::Value::array();
    plat::Value guideDic = plat::Value::object();
    plat::Value cityDic = plat::Value::object();
    plat::Value totalDic = plat::Value::object();
    plat::Value tigongAray = plat::Value::array();
    plat::Value tprunAry = plat::Value::array(), tpcarAry = plat::Value::array();
    int renshuNumber = 1, renshuNumber1 = 1, renshuNumber2 = 1;
    // Each kind's price in cents; none when its table has no usable price for
    // the choice (shown "--", and the choice is not handed back).
    rules::Amount tubumoney = int64_t(0), daichemoney = int64_t(0), jiejimoney = int64_t(0);
    bool iswalk = true;
    std::optional<std::vector<std::string>> dateArray, dateArray1, dateArray2;

    std::shared_ptr<plat::ScrollView> scrollView, imgScrollView;
    plat::ButtonPtr leftBtn, rightBtn, determineBtn, walkBtn, carBtn;
    plat::ViewPtr bgView, pickView, nomeyView;
    plat::LabelPtr dateLab, renLab, renshuLab, nomeyLab3, walkLab, carLab;
    plat::ImageViewPtr walkImgView, carImgView, xianhuaImgView, dateArrow;

    void viewDidLoad() override;
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void LeftCilck();
    void RightCilck();
    void dateCilck();
    void JianCilck();
    void JiaCilck();
    void PickCilck(const plat::ViewPtr& sender);
    void DetermineCilck();
    void CalendarNotif(const plat::Notification& n);
    void backClick(plat::ViewPtr sender) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;

    // The kind of the page shown: "pay2_iocn1", "pay2_iocn2" or "pay2_iocn3".
    std::string currentKind() const;

    // A day price range: the texts joined, in system fonts of 15, 25, 15, 25
    // and 15 points; the label gives the colour.
    static plat::AttributedString AttributedStr(const std::string& str1, const std::string& str2,
                                                const std::string& str3, const std::string& str4,
                                                const std::string& str5);
    // A per-trip price: 14-point text, a 30-point bold amount, 14-point unit.
    static plat::AttributedString AttributedColorStr(const std::string& a, const std::string& b, const std::string& c);
    // The price line: grey 15-point currency sign, orange 25-point bold amount.
    static plat::AttributedString ColorAttributedStringTwo(const std::string& sign, const std::string& amount);

private:
    void showPage(bool recomputeTransfer);
    void recompute();
    void showPrice(const rules::Amount& cents);
    // The trips for the kind in force at its per-trip price; none past the ceiling.
    rules::Amount transferPrice() const;
    void relayout();
    void paintPicker();
    std::optional<std::vector<std::string>>& datesOfKind(const std::string& kind);
};
