/*
 * Declares the refund policy screen, which pages through three policies and lets the user settle
 * on one. Its state is the id on show plus flags for the id already stored, and showPage() brings
 * the views in line with both.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTGuideUnsubscribeuideViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideUnsubscribeuideViewController)
    static constexpr int64_t kAlertTag = 1122;
    // A policy id from 1 to 3, not a page number; it also indexes the picture and name tables in
    // showPage().
    int dangciIndex = 2;
    // isDi, isZhong and isGao mark a stored id of 3, 2 or 1. isDangci is different: it says the
    // server has accepted a choice.
    bool isDi = false, isZhong = false, isGao = false, isDangci = false;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr tuiView;
    std::shared_ptr<plat::ImageView> dangciImgView;
    plat::LabelPtr neirongLab, yeshuLab;
    plat::ButtonPtr choiceBtn, leftBtn, rightBtn;

    // The rules text of a policy id ("1", "2", "3"); the page (1..3) of an id.
    static std::string rulesOf(int id);
    // Pages run against the ids: id 3 is page 1, id 2 is page 2 and id 1 is page 3.
    static int pageOf(int id) { return 4 - id; }

    void viewDidLoad() override;
    void LeftCilck(plat::ViewPtr sender);
    void RightCilck(plat::ViewPtr sender);
    void ChoiceCilck(plat::ViewPtr sender);
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    void LoadData(const std::string& id);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;

private:
    void showPage();
    bool marked() const;
    plat::ViewPtr boxView_;
    plat::LabelPtr noteLab_;
    plat::ViewPtr checkRow_;
};

}  // namespace earlier
