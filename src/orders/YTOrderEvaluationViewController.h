#pragma once
// The traveller's rating of a finished order: stars, a text and up to three
// photos. The photos go up first (one part per filled slot, named by slot),
// then the rating with their stored names; a stored rating posts "daojishi"
// and returns to the traveller's order list when one lies below.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/media/ImagePicker.h"
#include "screenkit/PhotoRatingForm.h"

class YTOrderEvaluationViewController : public PhotoRatingForm,
                                        public plat::ImagePickerControllerDelegate {
public:
    PLAT_CLASS_NAME(YTOrderEvaluationViewController)

    static constexpr double kPopDelay = 1.5;

    // Set by the opener: who or what is rated ("icon", "realName" or "name",
    // "country", "area_name", "present_content" or "day", "uid", "id").
    plat::Value guideDic = plat::Value::object();
    // A featured line (else a guide's services).
    bool isChoice = false;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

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

    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;

protected:
    // A filled slot opens the viewer on the picked pictures.
    void filledSlotTapped(int slot) override;
    void sourceChosen(plat::ActionSheet& sheet, int index) override;

private:
    plat::ViewPtr headerCard(double width);
    void presentPicker(plat::ImagePickerSourceType source);
    // The whole sending from the photo upload on.
    void sendPhotosAndRating();
    void sendRating(const std::vector<std::string>& fileNames);
    // A failure of either call: the re-login, or the message and a form
    // that can be sent again.
    void sendingFailed(const plat::Value& failure);
    void returnToOrderListLater();

    bool sending_ = false;
    bool sent_ = false;
    // Where the text was being edited as the form was told it goes.
    std::optional<plat::Range> editedRange_;
};
