#pragma once
// The guide's own data ("向导资料"): head photo, introduction, tags, pictures,
// payout accounts and cancellation policy, loaded from the server, edited
// through child screens and sent for review with "提交审核".

#include "screenkit/PhotoPickFlow.h"
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTGuide_DataViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuide_DataViewController)
    ~YTGuide_DataViewController() override;

    enum : int64_t {
        kHeadRow = 250,
        kIntroRow = 350,
        kTagsRow = 351,
        kPassportRow = 352,
        kPicturesRow = 353,
        kPolicyRow = 354,
        kWeiXinRow = 800,
        kAlipayRow = 801,
        kWeiXinField = 1500,
        kAlipayField = 1501,
        kPhotoSheetTag = 7104,
    };
    enum Request : int { kLoad = 0, kSave = 1, kUpload = 2 };

    plat::Value dataDic = plat::Value::object();
    plat::Value biaoQianArray = plat::Value::array();
    plat::Value pictureIMGAry = plat::Value::array();
    std::string fis_photeUrl, present_photoUrl, userphotoId;
    std::string wx_openid, weixin_nickName, aliacc;
    std::string ImgData;
    int jiekouIndex = kLoad;
    bool built = false;

    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::ImageView> headImgView;
    plat::LabelPtr jianjieLab;
    plat::LabelPtr backNameLab;
    plat::TextFieldPtr weixinTxt, zhifubaoTxt;

    // The checks of "提交审核", in order: the first failing one's toast, or "".
    std::string firstFailedCheck() const;
    // The arguments of the save, from the page as it is now.
    plat::Value saveArguments() const;

    void viewDidLoad() override;
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void GuideProfileView();
    void myGuideCilck(plat::ViewPtr sender);
    void manyCilck(plat::ViewPtr sender);
    void PreservationClick(plat::ViewPtr sender) override;
    void submitLoadDatas();
    void submitSuccessful(const plat::Value& answer);
    void submitFailure(const plat::Value& failure);
    void imgLoadData();
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

    // The children's answers: the introduction editor's, the tag picker's and
    // the album's.
    void sexNotif(const plat::Notification& n);
    void biaoqianNotif(const plat::Notification& n);
    void photGalleryNotif(const plat::Notification& n);

    // WeChat binding.
    void WeiXinNotif(const plat::Notification& n);
    void getAccessTokenWithCode(const std::string& code);
    void getUserInfoWithAccessToken(const std::string& token, const std::string& openId);
    const std::string& pendingAuthState() const { return authState_; }

    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;

private:
    void failed(const plat::Value& failure);
    void cropped(const plat::ImagePtr& image);
    double addHeading(const plat::ViewPtr& section, const std::string& title, const std::string& hint, int64_t tag);
    void showPayoutValue(const plat::TextFieldPtr& field, const std::string& value);
    std::string authState_;  // the WeChat request under way, if any
    bool observingTags_ = false, observingPictures_ = false;
    std::shared_ptr<PhotoPickFlow> photoFlow_;
};
