#pragma once
// The review form of a mall order: stars, a text of at most 500 characters and
// up to three photos. Photos are uploaded first, one part per filled slot;
// then the review goes out with the stored names joined by ",". A stored
// review posts "shuaxinWeb" and closes the form.

#include "shell/PhotoPickFlow.h"
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "discover/StarsView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "shell/YTBaseViewController.h"

class YTMallEvaluationViewController : public YTBaseViewController,
                                       public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTMallEvaluationViewController)
    ~YTMallEvaluationViewController() override;

    static constexpr size_t kTextLimit = 500;
    static constexpr int64_t kFirstSlotTag = 300;
    static constexpr int64_t kFirstDeleteTag = 350;
    static const char* const kHint;

    // The review target: "icon", "name", "content", "orderId".
    plat::Value dataDic;

    void viewDidLoad() override;
    void touchesEnded(plat::Point p) override;

    // Five stars, score 5 at the start, fractions allowed.
    std::shared_ptr<StarsView> starsView;
    // The sum of the stars' fills.
    double score() const;
    void setScore(double score);
    // The single tap on the row (x in the row's coordinates).
    void starsTapped(double x);

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::TextViewPtr commTxtView;
    plat::LabelPtr tishiLab;
    std::optional<std::vector<uint8_t>> photoImgData1, photoImgData2, photoImgData3;
    int imgIndex = 0;
    std::optional<std::vector<uint8_t>>& photoData(int slot);

    // "发表".
    void PreservationClick(plat::ViewPtr sender) override;
    // Step 2 on: upload the photos when there are any, else the review.
    void sendPhotosAndReview();
    void sendReview(const std::vector<std::string>& fileNames);
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

    // Photo slots.
    void photoClick(const plat::ViewPtr& sender);
    void deleteClick(const plat::ViewPtr& sender);
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    // The cropper's result for the slot imgIndex.
    void cropperDidFinish(const plat::ImagePtr& cropped);

    // Text rules.
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range,
                                         const std::string& replacement) override;
    void textViewDidChange(plat::TextView& tv) override;
    void keyboardWillChangeFrame(const plat::Notification& n);
    void hideKeyboard(const plat::Notification& n);

private:
    plat::ButtonPtr slotButton(int slot);
    plat::ButtonPtr deleteButton(int slot);
    std::shared_ptr<PhotoPickFlow> photoFlow_;
};
