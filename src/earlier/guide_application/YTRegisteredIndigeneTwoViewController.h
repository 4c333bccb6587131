/*
 * Declares an application page that combines text fields for contact details with tappable car and
 * seat choices, keeps the choices as plain integers, and puts the e-mail check in a static
 * function that can be called without a page.
 */
#pragma once

#include <memory>
#include <string>

#include "earlier/guide_application/ApplicationFrame.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace earlier {

class YTRegisteredIndigeneTwoViewController : public ApplicationPageViewController {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneTwoViewController)
    static constexpr int64_t kSeatTag = 300;
    int carIndex = 0;
    int textIndex = 0;
    // Owns the seat state. seatImgView and seatIndex below are references into it, so a change
    // through either name is the same change, and the group has to stay a member beside them.
    OptionGroup seats;
    // The seat group as the page names it: the box shown and the value chosen
    // (0 none, 1 to 5).
    std::shared_ptr<plat::ImageView>& seatImgView = seats.box;
    int& seatIndex = seats.index;
    std::shared_ptr<plat::ImageView> emailImgView, qqImgView, weixinImgView, carImgView, modelsImgView;
    plat::TextFieldPtr emailTxt, qqTxt, weixinTxt, modelsTxt;
    plat::ButtonPtr carBtn, nextBtn;

    ~YTRegisteredIndigeneTwoViewController() override;
    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    void CarCilck(plat::ViewPtr sender);
    void SeatCilck(plat::ViewPtr sender);
    void NextCilck(plat::ViewPtr sender);
    static bool validateEmail(const std::string& text);
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    void keyboardWillChangeFrame();
    void hideKeyboard();

private:
    void placeNext();
};

}  // namespace earlier
