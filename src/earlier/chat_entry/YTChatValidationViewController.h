/*
 * Declares the passport check that comes before a consultation or a payment.
 */
#pragma once

#include "earlier/chat_entry/ChatRoadPage.h"
#include "platform/ui/Alert.h"
#include "platform/ui/View.h"

namespace earlier {

class YTChatValidationViewController : public ChatRoadPage {
public:
    PLAT_CLASS_NAME(YTChatValidationViewController)
    void viewDidLoad() override;
    void TongYiCilck(plat::ViewPtr sender);
    void ShenMingCilck(plat::ViewPtr sender);
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    // Read when the agree button is tapped, so it has to be set by then.
    bool isPayment = false;
    plat::ViewPtr card;
};

}  // namespace earlier
