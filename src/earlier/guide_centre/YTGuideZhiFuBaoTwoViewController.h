/*
 * Declares the form that takes an account twice and saves it. The object is the delegate of both
 * text fields and also receives the answers to its own request. ConfirmCilck leads to LoadDatas,
 * whose outcome arrives in Successful or Failure.
 */
#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// The entry of a new Alipay account, twice.
class YTGuideZhiFuBaoTwoViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTGuideZhiFuBaoTwoViewController)
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::TextFieldPtr zhifubaotxt, zfbtxt;
    plat::ButtonPtr confirmBtn;
    // Needed because viewDidLoad registers a keyboard observer that has to be removed with the
    // screen.
    ~YTGuideZhiFuBaoTwoViewController() override;
    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    void ConfirmCilck(plat::ViewPtr sender);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    void hideKeyboard();
};

}  // namespace earlier
