/*
 * Declares a form page that gathers personal details through text fields, buttons with labels, a
 * date picker and two option groups. Each option group holds its box and its chosen value, and the
 * page reaches both through reference members, so the group and the page name share one state. The
 * text field callbacks are overridden here, which lets the page decide whether a field may start
 * editing and whether a typed change is accepted.
 */
#pragma once

#include <memory>
#include <string>

#include "earlier/guide_application/ApplicationFrame.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace earlier {

class YTRegisteredIndigeneOneViewController : public ApplicationPageViewController {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneOneViewController)
    static constexpr int64_t kIdentityTag = 150, kDegreeTag = 200;
    static constexpr int64_t kOverlayTag = 45000, kPickerTag = 4500, kCancelTag = 4501, kConfirmTag = 4502;

    plat::Value dataDic;
    std::string birthStr, originStr;
    plat::Value areaDic;
    int sexIndex = 0;
    OptionGroup identity, education;
    // The two option groups as the page names them: the box shown and the
    // value chosen (0 none, 1 to 4).
    std::shared_ptr<plat::ImageView>& identityImgView = identity.box;
    // Bound to this object's own group, so a write through either name shows in both. The groups
    // must stay declared above these references, because members are initialised in declaration
    // order. Reference members also remove the implicit copy assignment.
    int& identityIndex = identity.index;
    std::shared_ptr<plat::ImageView>& educationImgView = education.box;
    int& educationlIndex = education.index;

    plat::TextFieldPtr nameTxt, lifeTxt, schoolTxt;
    plat::ButtonPtr sexBtn, birthBtn, originBtn, areaBtn, nextBtn;
    plat::LabelPtr birthLab, originLab, areaLab;
    std::shared_ptr<plat::ImageView> lifeImgView, schoolImgView;
    plat::ViewPtr bgPickerView;
    std::shared_ptr<plat::DatePicker> datePicker;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(plat::Point p) override;
    void SexCilck(plat::ViewPtr sender);
    void BirthCilck(plat::ViewPtr sender);
    void CanDeterPickerCilck(plat::ViewPtr sender);
    void OriginCilck(plat::ViewPtr sender);
    void AreaCilck(plat::ViewPtr sender);
    void IdentityCilck(plat::ViewPtr sender);
    void EducationlCilck(plat::ViewPtr sender);
    void NextCilck(plat::ViewPtr sender);
    void LifetxtChang(plat::ViewPtr sender);
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;

private:
    void showSchoolBox();
    void layoutBelowIdentity();
    void digitsAlert();
};

}  // namespace earlier
