#pragma once
// The guide application form: service city, full name, identity-document
// number, occupation, WeChat id and two cropped photos. "提交" checks the
// form, uploads both photos, sends the application, keeps a copy for the
// account and marks the account as under review.

#include "screenkit/PhotoPickFlow.h"
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTGuideApplicationTwoViewController : public YTBaseViewController,
                                            public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTGuideApplicationTwoViewController)

    enum : int64_t {
        kNameTag = 101,
        kWeiXinTag = 102,
        kOwnPhotoTag = 300,
        kOwnDeleteTag = 301,
        kCardPhotoTag = 400,
        kCardDeleteTag = 401,
        kPhotoSheetTag = 7101,
    };

    plat::Value cityDic;
    plat::TextFieldPtr cityTxt, nameTxt, cardTxt, majorTxt, weiXinTxt;
    std::optional<std::string> nameImgData;  // JPEG bytes as uploaded
    std::optional<std::string> cardImgData;
    int64_t photIndex = 0;
    std::shared_ptr<plat::ScrollView> scrollView;

    // The checks of "提交", in order: the first failing one's toast, or "" when all pass.
    std::string firstFailedCheck() const;
    // Typing limit of a field by its tag.
    static size_t limitForTag(int64_t tag);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(plat::Point p) override;

    void cityCilck(plat::ViewPtr sender);
    void morjCilck(plat::ViewPtr sender);
    void frontCoverCilck(plat::ViewPtr sender);
    void cardImgCilck(plat::ViewPtr sender);
    void PreservationClick(plat::ViewPtr sender) override;

    void imgLoadData();
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void fileSuccessful(const plat::Value& answer);
    void fileFailure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void cropperDidFinish(const plat::ImagePtr& cropped);

private:
    plat::ButtonPtr slotButton(int64_t tag) const;
    void photoSlotTapped(plat::ViewPtr sender, int64_t photoTag, int64_t deleteTag);
    void fillFromSavedCopy();
    void failed(const plat::Value& failure);
    std::shared_ptr<PhotoPickFlow> photoFlow_;
};
