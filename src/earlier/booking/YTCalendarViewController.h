/*
 * Declares a calendar screen on top of YTBaseViewController, keeping its input data, the month on
 * show, today's date and its labels and views as public members of one object. LoadData is paired
 * with Successful and Failure, which take the answer as a plat::Value. The month on show and today
 * are stored as separate numbers, so paging through months need not disturb today's date.
 */
#pragma once

#include <cstdint>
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
#include "screenkit/YTBaseViewController.h"

class YTCalendarViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTCalendarViewController)
    static constexpr const char* kAnswer = "CalendarViewController";

    plat::Value guideDic = plat::Value::object();
    plat::Value tubuArray = plat::Value::array(), daicheArray = plat::Value::array(),
                jiejiArray = plat::Value::array();
    // Unlike the three lists above, this starts as a default Value and not as an empty array, so
    // check its type before treating it as a list.
    plat::Value tigongAray;
    int serviceIndex = 0;

    std::vector<std::string> dateArray;
    // Unset means the days have not loaded yet; a set but empty vector means they loaded and none
    // is busy. Test the optional before reading it.
    std::optional<std::vector<std::string>> dataArray;  // busy days once loaded
    int tubuIndex = 0;
    // Zero is no real month or day, so these fields form no usable date until they are filled.
    int shownYear = 0, shownMonth = 0, todayYear = 0, todayMonth = 0, todayDay = 0;
    int firstWeekDay = 1, allDayEveryMonth = 30;
    plat::LabelPtr startLab, endLab, monthLabel;
    plat::ViewPtr calendarView, contentView, topViewOne, topViewTwo;
    std::shared_ptr<plat::ScrollView> scrollView;

    void viewDidLoad() override;
    // Returning false refuses the pan-back gesture for this screen.
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void initContentonth();
    void BtnCilck(const plat::ViewPtr& sender);
    void lastMonth();
    void nextMonth();
    void PreservationClick(plat::ViewPtr sender) override;
    void backClick(plat::ViewPtr sender) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;

    plat::ButtonPtr cell(int n) const;

private:
    void showSummary();
};
