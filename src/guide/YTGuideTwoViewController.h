#pragma once
// The guide centre: how complete the guide's data are, and the rows that
// lead to the data page, featured lines, orders, services and the schedule.

#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

class YTGuideTwoViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideTwoViewController)
    enum : int64_t { kDataRow = 300, kLinesRow = 301, kOrdersRow = 302, kServicesRow = 303, kScheduleRow = 304 };

    plat::LabelPtr ziLiaoLab;
    std::shared_ptr<plat::ScrollView> scrollView;

    // "资料完整度N%" of the server's fraction (a number or numeric text).
    static std::string completenessText(const plat::Value& fraction);

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void myGuideCilck(plat::ViewPtr sender);
};
