/*
 * Checks a WeChat answer against the state the screen holds, then sorts it by its error code.
 */
#include "screenkit/WeChatAuth.h"

#include "screenkit/AppNotifications.h"

using namespace plat;

bool takeWeChatAuth(YTBaseViewController& screen, const Notification& n, std::string& state, std::string& code) {
    const Value& resp = n.userInfo["AuthResp"];
    // An answer that carries another state was not asked for by this screen: it is ignored.
    if (state.empty() || resp["state"].stringValue() != state) return false;
    // Spent before the error code is read, so a refusal uses it up too, and a repeat of the same
    // answer fails the empty test above.
    state.clear();
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(&screen),
                                                       appnotif::kWeixinShouquan);
    switch (resp["errCode"].intValue()) {
        case 0:
            // The caller's code is written on this path alone.
            code = resp["code"].stringValue();
            return true;
        case -4: screen.alertShowWithMsg("用户拒绝"); return false;
        case -2: screen.alertShowWithMsg("用户取消"); return false;
        default: return false;
    }
}
