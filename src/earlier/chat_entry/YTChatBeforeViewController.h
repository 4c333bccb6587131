/*
 * Declares the advice page shown ahead of a chat, with one handler for each of its two buttons.
 */
#pragma once

#include <string>

#include "earlier/chat_entry/ChatRoadPage.h"
#include "platform/ui/View.h"

namespace earlier {

class YTChatBeforeViewController : public ChatRoadPage {
public:
    PLAT_CLASS_NAME(YTChatBeforeViewController)
    void viewDidLoad() override;
    void XingCilck(plat::ViewPtr sender);
    void TianCilck(plat::ViewPtr sender);
    static std::string noticeText();
};

}  // namespace earlier
