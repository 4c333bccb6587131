/*
 * Declares the calendar screen of one guide: the dates received, the month shown and the views
 * that draw them. guideDic is the input and has to be filled before the view loads. loaded tells
 * whether dates have ever arrived, which decides between a redraw and a new request when the month
 * changes.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTScheduleViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTScheduleViewController)
    static constexpr int64_t kFirstCellTag = 601;
    plat::Value guideDic;
    std::vector<std::string> dataArray;  // "yyyy-MM-dd"
    // All three are 0 until viewDidLoad sets them to the current date.
    plat::Date currentShowDate = 0, currentMonth = 0, recordMonth = 0;
    int firstWeekDay = 0, allDayEveryMonth = 0;
    bool loaded = false;
    std::vector<std::string> weekArray{"日", "一", "二", "三", "四", "五", "六"};
    plat::ViewPtr calendarView, topViewOne, topViewTwo, contentView, footerView;
    plat::LabelPtr monthLabel;
    plat::ButtonPtr lastBtn, nextBtn;

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void initContentonth();
    void lastMonth(plat::ViewPtr sender = nullptr);
    void nextMonth(plat::ViewPtr sender = nullptr);
    plat::ButtonPtr dayButton(int64_t tag) const;
};

}  // namespace earlier
