/*
 * Declares the final form page, which keeps the confirm button and the isLog flag; the flag starts
 * false, and LoginSuccessful is overridden so that a finished login can carry on a pending
 * submission.
 */
#pragma once

#include "earlier/guide_application/ApplicationFrame.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace earlier {

class YTRegisteredIndigeneSubmitViewController : public ApplicationPageViewController {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneSubmitViewController)
    bool isLog = false;
    plat::ButtonPtr submitBtn;
    void viewDidLoad() override;
    void registerCilck(plat::ViewPtr sender);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
};

}  // namespace earlier
