#pragma once
// The month calendar on which a traveller picks the travel days of a guide
// booking: the guide's busy days and past days cannot be tapped; "保存" hands
// the chosen days back with the notification "dateCilck" and pops.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "screenkit/YTBaseViewController.h"

class YTTravelDateViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTTravelDateViewController)
    static constexpr const char* kAnswerNotification = "dateCilck";
    static constexpr int64_t kFirstCellTag = 601;
    static constexpr int kCellCount = 42;
    static constexpr int64_t kDayLabelTag = 1;

    ~YTTravelDateViewController() override;

    // Set by the opener: the guide (uid is read) and the days chosen so far.
    plat::Value guideDic;
    plat::Value dateArray = plat::Value::array();

    // The guide's busy days ("yyyy-MM-dd"); none until they have loaded.
    std::optional<std::vector<std::string>> dataArray;
    // The shown month (the two always name the same month), and the moment
    // of opening, which sets "today" for the past days.
    plat::Date currentShowDate = 0, currentMonth = 0;
    plat::Date recordMonth = 0;
    int firstWeekDay = 1;      // Monday 1 .. Sunday 7
    int allDayEveryMonth = 30;

    plat::ViewPtr calendarView, contentView;
    plat::LabelPtr monthLabel;
    const std::vector<std::string> weekArray{"日", "一", "二", "三", "四", "五", "六"};

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    // "保存": the answer.
    void PreservationClick(plat::ViewPtr sender) override;
    virtual void BtnCilck(const plat::ViewPtr& sender);
    void lastMonth();
    void nextMonth();

    // One of the 42 cells of a month's grid (Sunday first).
    struct Cell {
        int year = 0, month = 0, day = 0;
        int offset = 0;  // -1 previous month, 0 the shown month, 1 the next
    };
    static std::vector<Cell> monthCells(int year, int month);
    // Monday 1 .. Sunday 7 of the month's first day.
    static int firstWeekDayOf(int year, int month);

    // The cell button of a tag (601..642), or null.
    plat::ButtonPtr cellButton(int64_t tag) const;
    bool isChosen(const std::string& key) const;

protected:
    // The account whose busy days are shown.
    virtual std::string busyAccount() const { return guideDic["uid"].stringValue(); }
    virtual bool hasSaveButton() const { return true; }
    // Draws the grid of the shown month (the old one removed first).
    void initContentonth();
    void showMonth(plat::Date month);
    bool isUnavailable(const Cell& cell) const;
    virtual void markChosen(const plat::ButtonPtr& cell, bool chosen);
    // Top of one grid row to the next: the cells with a 1-point gap.
    virtual double rowStep(double cell) const { return cell + 1; }
    double gridHeight(double cell) const { return 5 * rowStep(cell) + cell; }
    Cell cellAt(int64_t tag) const;
    void postAnswer(const plat::Value& dates);

    double gridTop_ = 0, gridWidth_ = 0;
};
