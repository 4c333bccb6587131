#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTAuthenticationIdentityViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTAuthenticationIdentityViewController)
    ~YTAuthenticationIdentityViewController() override;
    void viewDidLoad() override;

    void PreservationClick(plat::ViewPtr sender) override;
    void manyCilck(plat::ViewPtr sender);
    void imgLoadData();
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    // The sub-pages' answers: each applies its value and ends the screen's
    // registration for that page's answer.
    void NameNotif(const plat::Notification& answer);
    void PhotoNotif(const plat::Notification& answer);
    void CertificatePhotosNotif(const plat::Notification& answer);

    // The card's portrait holds a picture a person gave (not the placeholder).
    bool hasPortrait() const;

    bool isFlag = true;
    int state = 0;
    plat::ImagePtr portraitImg;
    plat::ImagePtr idNumberImg;
    plat::ImagePtr placeholder;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr card;
    plat::ImageViewPtr portraitImgView;
    plat::ImageViewPtr isVerificationImgView;
    plat::ImageViewPtr idNumberImgView;  // invisible; holds the loaded document
    plat::LabelPtr nameLab, phoneLab, idNumberLab, issueTimeLab;
    std::vector<plat::ButtonPtr> rows;

private:
    void listen(const char* name, void (YTAuthenticationIdentityViewController::*handler)(const plat::Notification&));
    std::vector<std::shared_ptr<plat::Timer>> timers_;  // the picture copies, stopped with the screen
    void loadDocument(const std::string& address);
};

}  // namespace earlier
