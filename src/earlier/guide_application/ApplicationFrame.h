#pragma once
// The look and reactions every page of the step-by-step guide application
// shares: the background, the scrolling content, the transparent bar
// "申请成为小9" that slides away while the applicant scrolls down and comes
// back on the way up, the step card with its header, field boxes, choice
// rows, option groups, the yes/no switch, "下一步", and the reaction to an
// invalid field (scroll, shake, vibration, optional toast).

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// The blue of captions, field texts and step titles.
plat::Color applicationBlue();

// Where a named picture is not among the resources, the view shows `text`
// centred on `ground` instead, so no area stays blank.
void textIfMissing(const std::shared_ptr<plat::ImageView>& view, const std::string& text, double fontSize,
                   plat::Color ground, plat::Color color = plat::Color::white());

// Radio buttons of one option group; index 0 means none chosen, 1 the first row.
struct OptionGroup {
    std::shared_ptr<plat::ImageView> box;
    std::vector<plat::ButtonPtr> radios;
    int64_t firstTag = 0;
    int index = 0;
    // The rule of a tap on one of its radios; true when the tap was one of them.
    bool tapped(const plat::ViewPtr& sender);
    // Selects option `value` (1-based) alone, as a stored draft does.
    void choose(int value);
};

class ApplicationPageViewController : public YTBaseViewController,
                                      public plat::ScrollViewDelegate,
                                      public plat::TextFieldDelegate {
public:
    plat::ViewPtr navView;
    double WillBegin = 0;
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::ImageView> BGimgView;

    static constexpr double kBoxHeight = 50;

    // Background, content area and bar, in that order.
    void buildFrame();
    // The step card 10 points under the bar; returns the top of its first box
    // (20 points under the step icon).
    double buildCard(const std::string& icon, const std::string& title, const std::string& subtitle);
    // A "pic_input" box across the card's inner width at y.
    std::shared_ptr<plat::ImageView> fieldBox(double y, double height = kBoxHeight, double x = 10,
                                              double width = -1);
    // A field filling the box: blue text, blue placeholder, "Done", this page as delegate.
    plat::TextFieldPtr boxField(const std::shared_ptr<plat::ImageView>& box, const std::string& placeholder);
    // A choice row at y: the prompt (later the chosen value) and the arrow.
    plat::ButtonPtr choiceRow(double y, const std::string& prompt, plat::LabelPtr& label);
    // An option group at y with a caption and one radio per label, tagged from firstTag.
    OptionGroup optionGroup(double y, const std::string& caption, const std::vector<std::string>& labels,
                            int64_t firstTag);
    // The yes/no switch at the right end of a box.
    plat::ButtonPtr yesNoSwitch(const std::shared_ptr<plat::ImageView>& box, const std::string& normal,
                                const std::string& selected);
    plat::ButtonPtr nextButton(double y);
    // Card down to the next button plus 20, content down to the card plus 20.
    void fitCard(const plat::ViewPtr& lastView);
    // The bottom offset of the content area.
    double bottomOffset() const;
    // Scroll to y, shake the view, vibrate, and show message when there is one.
    void invalidField(const plat::ViewPtr& view, double offsetY, bool animated, const std::string& message = {});

    void scrollViewWillBeginDragging(plat::ScrollView& sv) override;
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    void tap();

    // A page for a signed-in account only: without one the draft has no
    // owner, so the page asks for a log-in and stores nothing.
    bool needsAccount();
};

}  // namespace earlier
