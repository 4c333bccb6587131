/*
 * Declares the form page for a title and three longer texts, with limits of 20 and 500 and a
 * minimum of 100, all counted in UTF-16 units. Editing callbacks keep the limits, hints and
 * counters up to date, and textIndex tells the keyboard handlers which input is active. Leaving by
 * the back button, by a swipe or by the next button goes through Preservation, which stores the
 * texts.
 */
#pragma once

#include <memory>
#include <string>

#include "earlier/guide_application/ApplicationFrame.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace earlier {

// The page is itself the delegate of its three text views, so each callback receives the view
// concerned and must tell them apart by address.
class YTRegisteredIndigeneThreeViewController : public ApplicationPageViewController,
                                                public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneThreeViewController)
    static constexpr size_t kTitleLimit = 20, kTextLimit = 500, kTextMinimum = 100;
    std::shared_ptr<plat::ImageView> biaotiImgView, introductionImgView, cityImgView, characteristicImgView;
    plat::TextFieldPtr biaotiTxt;
    std::shared_ptr<plat::TextView> introductionTxtView, cityTxtView, characteristicTxtView;
    // For each text, the name without a number is the hint shown while it is empty, and the name
    // ending in 2 is the length counter.
    plat::LabelPtr introdLab, introdLab2, cityLabel, cityLabel2, characteristicLabel, characteristicLabel2;
    plat::ButtonPtr nextBtn;
    int textIndex = 0;

    ~YTRegisteredIndigeneThreeViewController() override;
    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    void backClick(plat::ViewPtr sender) override;
    // A completed swipe back keeps the texts as the back button does.
    void finishPanBack(plat::NavigationController& nav) override { Preservation(); }
    void textFieldDidChange(plat::ViewPtr sender);
    void NextCilck(plat::ViewPtr sender);
    void Preservation();
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textViewShouldBeginEditing(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    void textViewDidChange(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& text) override;
    void keyboardWillChangeFrame();
    void hideKeyboard();

private:
    plat::LabelPtr hintOf(const plat::TextView& tv) const;
    plat::LabelPtr counterOf(const plat::TextView& tv) const;
};

}  // namespace earlier
