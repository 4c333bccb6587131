/*
 * Declares the recovery page that checks a sent code, with its request handlers public beside the
 * button action that leads to them.
 */
#pragma once

#include <string>

#include "earlier/account/CodePage.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTForgotPwdVerViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTForgotPwdVerViewController)
    ~YTForgotPwdVerViewController() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void VerificationCilck(plat::ViewPtr sender);
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void WangLoadData();
    void WangSuccessful(const plat::Value& answer);
    void WangFailure(const plat::Value& failure);
    bool textFieldShouldReturn(plat::TextField& tf) override;

    // Country code without the "+" and phone number. Whoever makes the page fills them before its
    // view loads; they feed both the label and the request for a new code.
    std::string codeStr, phoneStr;
    CodePage code;
};

}  // namespace earlier
