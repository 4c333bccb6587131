/*
 * Declares a form screen that is its own text-field delegate, so the typing callbacks, the two
 * keyboard handlers and the outcomes Successful and Failure reach one object and share its
 * members. The three fields, the scroll view and navView are shared pointers that stay null until
 * something assigns them, so code that may run before the view is built has to test them first.
 */
#pragma once
// Changes the signed-in account's password, then signs the user out.

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTChangePasswordViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTChangePasswordViewController)
    ~YTChangePasswordViewController() override;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    double scrollHT = 0;  // foot of the row being edited
    plat::ViewPtr navView;
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::TextField> oldPasswordTxt;
    std::shared_ptr<plat::TextField> passwordTxt;
    std::shared_ptr<plat::TextField> pwdTxt;

    void PreservationClick(plat::ViewPtr sender) override;
    void tap();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);

    void keyboardWasShown(const plat::Value& userInfo);
    void keyboardWillBeHidden(const plat::Value& userInfo);
    void textFieldDidBeginEditing(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
};
