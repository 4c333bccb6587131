/*
 * Declares the page that requests a recovery code for a phone number and keeps the wait between
 * two requests in a counter and a timer.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTForgotPasswordViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTForgotPasswordViewController)
    ~YTForgotPasswordViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void regionCilck(plat::ViewPtr sender);
    void ForgotPwdCilck(plat::ViewPtr sender);
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void timeReduce();
    void ForgotPwdVerNotif();
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;

    // 60 means that no wait is on; ForgotPwdCilck refuses a request at other values.
    int CountdownTime = 60;
    plat::ButtonPtr regionBtn;
    std::shared_ptr<plat::TextField> phoneTxt;
    // Empty until a code request first succeeds, and replaced at each later success. It rests when
    // the count runs out and is stopped when the page leaves the stack.
    std::shared_ptr<plat::Timer> timer;
};

}  // namespace earlier
