/*
 * Declares the three-step registration page. Each step has a button action that checks the input,
 * a load method that sends it and a pair of handlers for the answer. The private helpers keep the
 * scroll position, the open width and the dots in agreement, so page changes should go through
 * them.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "earlier/account/CodePage.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTRegisterViewController : public YTBaseViewController,
                                 public plat::TextFieldDelegate,
                                 public plat::ScrollViewDelegate {
public:
    PLAT_CLASS_NAME(YTRegisterViewController)
    ~YTRegisterViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void regionCilck(plat::ViewPtr sender);
    void ServiceTermsCilck(plat::ViewPtr sender);
    void registerCilck(plat::ViewPtr sender);
    void VerificationCilck(plat::ViewPtr sender);
    void PwdCilck(plat::ViewPtr sender);
    void HideCilck(plat::ViewPtr sender);
    void HideTwoCilck(plat::ViewPtr sender);
    void backLeftCilck(plat::ViewPtr sender);
    void registerLoadData();
    void VerificationLoadData();
    void PwdLoadData();
    void registerSuccessful(const plat::Value& answer);
    void registerFailure(const plat::Value& failure);
    void VerificationSuccessful(const plat::Value& answer);
    void VerificationFailure(const plat::Value& failure);
    void PwdSuccessful(const plat::Value& answer);
    void PwdFailure(const plat::Value& failure);

    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    void scrollViewWillBeginDragging(plat::ScrollView& sv) override;
    void scrollViewDidEndDragging(plat::ScrollView& sv, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;

    // Offsets at the start, release and rest of the latest swipe, cut to whole points. They mean
    // something only together, once a swipe has come to rest.
    int startContentOffsetX = 0, willEndContentOffsetX = 0, endContentOffsetX = 0;
    plat::ButtonPtr regionBtn;
    std::shared_ptr<plat::TextField> phoneTxt;
    // The countdown in here also guards the first page: registerCilck refuses to send while its
    // count is under 60.
    CodePage code;
    // Fields of the last page; passwordTxt repeats pwdTxt and is only compared with it, never
    // sent.
    std::shared_ptr<plat::TextField> nicknameTxt, pwdTxt, passwordTxt;
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::PageControl> pageControl;
    // Pages whose step is done (their dot shows "d_b").
    std::vector<bool> doneSteps = {false, false, false};

private:
    // Takes a page counted from 0, while setPagesOpen takes a count from 1 to 3. It moves the view
    // and the dots but leaves the open width alone.
    void showPage(int page);
    void refreshDots();
    // The scrollable width in pages.
    int pagesOpen() const;
    // Narrowing can also move the view, when the page on display falls outside the new width.
    void setPagesOpen(int pages);
};

}  // namespace earlier
