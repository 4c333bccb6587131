#pragma once
// The traveller's rating of a finished order: stars, a text and up to three
// photos. The photos go up first (one part per filled slot, named by slot),
// then the rating with their stored names; a stored rating posts "daojishi"
// and returns to the traveller's order list when one lies below.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discover/StarsView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "shell/YTBaseViewController.h"

class YTOrderEvaluationViewController : public YTBaseViewController,
                                        public plat::TextViewDelegate,
                                        public plat::ImagePickerControllerDelegate {
public:
    PLAT_CLASS_NAME(YTOrderEvaluationViewController)
    ~YTOrderEvaluationViewController() override;

    static constexpr size_t kTextLimit = 500;
    static constexpr int64_t kFirstSlotTag = 300;
    static constexpr int64_t kFirstDeleteTag = 350;
    static constexpr double kPopDelay = 1.5;
    static const char* const kHint;

    // Set by the opener: who or what is rated ("icon", "realName" or "name",
    // "country", "area_name", "present_content" or "day", "uid", "id").
    plat::Value guideDic = plat::Value::object();
    // A featured line (else a guide's services).
    bool isChoice = false;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void touchesEnded(plat::Point p) override;

    // Five stars, 5 until touched, fractions allowed.
    std::shared_ptr<StarsView> starsView;
    double score() const;
    // The tap on the stars (x in the stars view's coordinates).
    void starsTapped(double x);

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::TextViewPtr commTxtView;
    plat::LabelPtr tishiLab;
    // The slot being filled, 0 to 2.
    int imgIndex = 0;
    // The picked pictures by slot key "1", "2", "3".
    std::array<plat::ImagePtr, 3> imageDic;
    std::optional<std::vector<uint8_t>> photoImgData1, photoImgData2, photoImgData3;
    std::optional<std::vector<uint8_t>>& photoData(int slot);

    // "发表".
    void PreservationClick(plat::ViewPtr sender) override;
    // A rating is under way (upload, rating or the re-login between them).
    bool isSending() const { return sending_; }
    // The rating was stored; the form sends nothing more.
    bool isSent() const { return sent_; }

    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void LoginFailure(const plat::Value& failure) override;

    // Photo slots.
    void photoClick(const plat::ViewPtr& sender);
    void deleteClick(const plat::ViewPtr& sender);
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;

    // Text rules.
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range,
                                         const std::string& replacement) override;
    void textViewDidChange(plat::TextView& tv) override;
    void keyboardWillChangeFrame(const plat::Notification& n);
    void hideKeyboard(const plat::Notification& n);

private:
    plat::ViewPtr headerCard(double width);
    void presentPicker(plat::ImagePickerSourceType source);
    void fillSlot(int slot, const plat::ImagePtr& image);
    // The whole sending from the photo upload on.
    void sendPhotosAndRating();
    void sendRating(const std::vector<std::string>& fileNames);
    // A failure of either call: the re-login, or the message and a form
    // that can be sent again.
    void sendingFailed(const plat::Value& failure);
    void returnToOrderListLater();
    plat::ButtonPtr slotButton(int slot);
    plat::ButtonPtr deleteButton(int slot);

    bool sending_ = false;
    bool sent_ = false;
    // The slots (1 to 3) whose photos the upload under way carries.
    std::vector<size_t> uploadSlots_;
};
