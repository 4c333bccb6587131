#pragma once
// What the two rating forms (a mall order's review, a trip's rating) have in
// common: the "评论" page with its "发表" button, five stars, a text of at
// most 500 UTF-16 units under a hint, three photo slots from "MyXIB" with
// their source sheet and delete buttons, the page following the keyboard and
// the photo upload by slot. Each form lays out its own target and fields,
// picks its pictures its own way and sends its own request.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/RQHttpKit.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/StarsView.h"
#include "screenkit/YTBaseViewController.h"

class PhotoRatingForm : public YTBaseViewController, public plat::TextViewDelegate {
public:
    ~PhotoRatingForm() override;

    static constexpr size_t kTextLimit = 500;
    static constexpr int64_t kFirstSlotTag = 300;
    static constexpr int64_t kFirstDeleteTag = 350;
    static const char* const kHint;

    void touchesEnded(plat::Point p) override;

    // Five stars, 5 until touched, fractions allowed.
    std::shared_ptr<StarsView> starsView;
    double score() const;
    void setScore(double score);
    // The tap on the stars (x in the stars view's coordinates).
    void starsTapped(double x);

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::TextViewPtr commTxtView;
    plat::LabelPtr tishiLab;

    // The slot being filled, 0 to 2.
    int imgIndex = 0;
    // The picked pictures by slot, as shown.
    std::array<plat::ImagePtr, 3> imageDic;
    // The same as JPEG, as uploaded.
    std::optional<std::vector<uint8_t>> photoImgData1, photoImgData2, photoImgData3;
    std::optional<std::vector<uint8_t>>& photoData(int slot);

    // Photo slots: an empty one offers the source sheet.
    void photoClick(const plat::ViewPtr& sender);
    void deleteClick(const plat::ViewPtr& sender);
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;

    // Text rules: a return or typing at the limit closes the keyboard; a
    // paste past the limit is cut, never inside a surrogate pair.
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range,
                                         const std::string& replacement) override;
    void textViewDidChange(plat::TextView& tv) override;
    void keyboardWillChangeFrame(const plat::Notification& n);
    void hideKeyboard(const plat::Notification& n);

protected:
    // Left edge of the text beside the target's picture in targetBox.
    static constexpr double kTargetTextLeft = 105;

    // The bar ("评论", "发表") and the page under it.
    void addPage();
    // The white box of what is rated, 100 high: rules above and below and
    // the picture at its left.
    plat::ViewPtr targetBox(double top, double width, const std::string& iconURL);
    // The row of stars ending at `right`; the score starts at 5.
    void addStars(plat::View& card, double right, double top);
    // The text view at frame with the hint at hintFrame inside it.
    void addTextView(plat::View& card, plat::Rect frame, plat::Rect hintFrame);
    // Three square slots side by side from top, the photo `inset` inside
    // each; returns their bottom.
    double addPhotoSlots(plat::View& card, double top, double inset);
    // The card sized to end 10 below `bottom`, onto the page, which scrolls
    // 40 past it.
    void addCard(const plat::ViewPtr& card, double bottom);
    // The page follows the keyboard from now on.
    void followKeyboard();
    static plat::ViewPtr rule(plat::Rect frame);

    // A filled slot was tapped; by default nothing happens.
    virtual void filledSlotTapped(int slot);
    // The source sheet answered for the slot imgIndex.
    virtual void sourceChosen(plat::ActionSheet& sheet, int index) = 0;
    // Shows the picture in its slot and keeps it as JPEG compressed toward
    // jpegLimitKB; false (and the slot as it was) when it cannot be encoded.
    bool fillSlot(int slot, const plat::ImagePtr& image, int jpegLimitKB);

    // An empty text is refused with "请输入你的评价内容" (true then); blanks pass.
    bool refusedWithoutText();

    // Uploads the filled slots' photos to "/fs/upload", one part "file<n>"
    // per filled slot n (1 to 3); false, with nothing sent, when no slot is
    // filled. uploadSlots_ then names the slots sent.
    bool uploadPhotos(net::Handler ok, net::Handler fail);
    std::vector<size_t> uploadSlots_;

    plat::ButtonPtr slotButton(int slot);
    plat::ButtonPtr deleteButton(int slot);
};
