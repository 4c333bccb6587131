#pragma once
// What registration and password recovery share: the country row, the phone
// field and the SMS code with its get-code countdown.

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

class YTPhoneCodeViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    ~YTPhoneCodeViewController() override;

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // CountdownTime and the timer of the get-code button.
    account::SmsCountdown countdown;
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::TextField> regionTxt;
    plat::LabelPtr regionLab;
    std::shared_ptr<plat::TextField> phoneTxt;
    plat::ButtonPtr VerificationBtn;
    std::shared_ptr<plat::TextField> VerificationTxt;

    void regionCilck(plat::ViewPtr sender);
    virtual void verificationdCilck(plat::ViewPtr sender) = 0;
    void timeReduce();
    void tap();
    bool textFieldShouldReturn(plat::TextField& tf) override;

protected:
    // Takes the form's country row, phone field (tags from `first`), get-code
    // button (first + 4) and code field (first + 5), and wires the row and button.
    void bindPhoneAndCode(plat::View& form, int64_t first);
    // Starts the (paused) countdown; its button comes back in `restColor`.
    template <class Screen>
    void createCountdown(Screen* screen, plat::Color restColor) {
        countdown.CountdownTime = 60;
        countdown.restColor = restColor;
        countdown.createFor(screen);
    }
};
