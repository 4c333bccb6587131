/*
 * Declares the travel request screen together with the state its handlers share. Input is gathered
 * in the plain members, a tap at a time, and read together when the request is sent. The keyboard
 * and destination answers reach it as notifications, which is why it has a destructor that
 * unsubscribes.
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

class YTDemandViewController : public YTBaseViewController, public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTDemandViewController)
    static constexpr int64_t kDoneAlert = 454;
    ~YTDemandViewController() override;
    // Handed on to the destination screen when that opens; this class does not read it.
    plat::Value dateArray = plat::Value::array();
    // The form's starting values; the buttons do not take them below 1 and 0.
    int adultNumber = 1, childrenNumber = 0;
    // True while the date sheet is for the start, false for the end.
    bool startEndDate = true;
    // Empty until chosen. The first two hold milliseconds as decimal text, not the date shown on
    // the label.
    std::string statrStr, endStr, area_id;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::LabelPtr startLab, endLab, adultNumberLab, childrenNumberLab, destinationLab, PlaceholderLab;
    plat::TextViewPtr txtView;
    plat::ViewPtr txtbgView;  // the remark's frame, holding its hint
    // Null while no sheet is open.
    plat::ViewPtr bgPickerView;
    // Belongs to the sheet opened last and is replaced with the next one.
    std::shared_ptr<plat::DatePicker> datePicker;

    void viewDidLoad() override;
    void DateCiclk(const plat::ViewPtr& sender);
    void CanDeterPickerCilck(const plat::ViewPtr& sender);
    void AddReductionCilck(const plat::ViewPtr& sender);
    void DestinationCilck();
    void DestinationNotif(const plat::Notification& n);
    void addCilck();
    // Does no checking itself, so a request should go through addCilck.
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& text) override;
    // The latest day the picker offers: a year from today.
    static plat::Date latestDate();
    // The label has to be inside its button before this is called.
    static void fitDateLabel(const plat::LabelPtr& label, const std::string& text);
};
