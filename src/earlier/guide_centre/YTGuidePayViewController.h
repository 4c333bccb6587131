/*
 * Declares the screen that links payment accounts, where the WeChat link passes in turn through a
 * notification, a token request and a post to the server, with the members below carrying state
 * between those steps.
 */
#pragma once

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTGuidePayViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuidePayViewController)
    enum : int64_t { kAlipayRow = 300, kWeiXinRow = 301 };
    // Holds the open id under the key "openid" once the token request succeeds; the post's success
    // handler and the repeat after a login both read it.
    plat::Value openIDDic;
    ~YTGuidePayViewController() override;
    void viewDidLoad() override;
    void manyCilck(plat::ViewPtr sender);
    void WeiXinNotif(const plat::Notification& n);
    void getAccessTokenWithCode(const std::string& code);
    void LoadDataswxopenid(const std::string& openId);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    // The access-token address, code and keys escaped.
    static std::string accessTokenAddress(const std::string& code);
    const std::string& pendingState() const { return authState_; }

private:
    std::string authState_;  // the WeChat request under way, if any
};

}  // namespace earlier
