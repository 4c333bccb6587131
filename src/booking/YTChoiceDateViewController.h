#pragma once
// The start-date calendar of a featured line: one tap chooses the tapped day
// and the following days of the line; a choice that meets a busy day of the
// guide is refused, any other is handed back with "dateCilck".

#include "booking/YTTravelDateViewController.h"

class YTChoiceDateViewController : public YTTravelDateViewController {
public:
    PLAT_CLASS_NAME(YTChoiceDateViewController)

    // N: the leading digits of "day" before its first "天"; 0 without them.
    int jichuDate = 0;
    static int lineDays(const plat::Value& line);
    // The start day and the N - 1 calendar days after it, "yyyyMMdd" each.
    static plat::Value followingDays(int year, int month, int day, int n);

    void viewDidLoad() override;
    void BtnCilck(const plat::ViewPtr& sender) override;

protected:
    std::string busyAccount() const override { return guideDic["userID"].stringValue(); }
    bool hasSaveButton() const override { return false; }
    void markChosen(const plat::ButtonPtr& cell, bool chosen) override;
    double rowStep(double) const override { return 50; }
};
