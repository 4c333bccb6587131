#pragma once
// The guide's schedule "我的日程": one month at a time as a grid of 6 x 7 day
// buttons starting on Sunday. Order days (blue) cannot be touched; busy days
// (red) are switched on and off by a tap and all of them, of every month, go
// to the server on "保存".

#include <string>
#include <vector>

#include "platform/foundation/Dates.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

class YTGuideTripViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideTripViewController)
    static constexpr int64_t kFirstCellTag = 601;
    static constexpr int64_t kLastCellTag = 642;

    // One cell of a month grid as drawn.
    struct DayCell {
        int year = 0, month = 0, day = 0;
        int relation = 0;  // -1 previous month, 0 the month on show, 1 the next
        bool past = false;
        bool busy = false;   // its "yyyyMMdd" key is a busy day
        bool order = false;  // its "yyyy-MM-dd" text is an order day
        bool enabled = false;
        std::string key;  // "yyyyMMdd"
    };
    // The 42 cells of the month holding `shown`, with `today` deciding what is past.
    static std::vector<DayCell> monthCells(plat::Date shown, plat::Date today, const std::vector<std::string>& busy,
                                           const std::vector<std::string>& orders);
    // Leading cells of the previous month: the first's weekday (1 Monday .. 7 Sunday), 0 for Sunday.
    static int leadingCells(int firstWeekDay) { return firstWeekDay == 7 ? 0 : firstWeekDay; }

    std::vector<std::string> dateArray;  // busy days, "yyyyMMdd"
    std::vector<std::string> dataArray;  // order days, "yyyy-MM-dd" as sent
    plat::Date currentShowDate = 0, currentMonth = 0;
    // "Today": read from the clock each time the grid is drawn.
    plat::Date recordMonth = 0;
    int32_t firstWeekDay = 0, allDayEveryMonth = 0;
    std::vector<std::string> weekArray{"日", "一", "二", "三", "四", "五", "六"};

    plat::ViewPtr navView;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr calendarView, topViewOne, topViewTwo, contentView;
    plat::LabelPtr monthLabel;
    plat::ViewPtr bottomImgView;
    plat::ButtonPtr leftBtn, rightBtn;

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void PreservationClick(plat::ViewPtr sender) override;
    void SubmitLoadData();
    void SubmitSuccessful(const plat::Value& answer);
    void SubmitFailure(const plat::Value& failure);
    void initContentonth();
    void lastMonth(plat::ViewPtr sender = nullptr);
    void nextMonth(plat::ViewPtr sender = nullptr);
    void BtnCilck(plat::ViewPtr sender);

    // The day button of a cell tag (601 .. 642).
    plat::ButtonPtr dayButton(int64_t tag) const;

private:
    void showMonth(plat::Date d);
    // The request to repeat after a silent re-login: 0 the load, 1 the save.
    int indexStatc = 0;
};
