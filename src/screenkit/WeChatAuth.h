#pragma once
// The answer to a WeChat authorisation a screen asked for ("weixinshouquan"):
// nothing unless it carries the state the screen asked with; then the state is
// spent and the screen stops listening; a refusal or cancel shows its toast.

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "screenkit/YTBaseViewController.h"

// True with the granted code in `code`.
bool takeWeChatAuth(YTBaseViewController& screen, const plat::Notification& n, std::string& state, std::string& code);
