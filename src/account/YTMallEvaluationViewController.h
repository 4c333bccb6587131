#pragma once
// The review form of a mall order: stars, a text of at most 500 characters and
// up to three photos. Photos are uploaded first, one part per filled slot;
// then the review goes out with the stored names joined by ",". A stored
// review posts "shuaxinWeb" and closes the form.

#include <memory>
#include <string>
#include <vector>

#include "screenkit/PhotoPickFlow.h"
#include "screenkit/PhotoRatingForm.h"

class YTMallEvaluationViewController : public PhotoRatingForm {
public:
    PLAT_CLASS_NAME(YTMallEvaluationViewController)

    // The review target: "icon", "name", "content", "orderId".
    plat::Value dataDic;

    void viewDidLoad() override;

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

    // The cropper's result for the slot imgIndex.
    void cropperDidFinish(const plat::ImagePtr& cropped);

protected:
    void sourceChosen(plat::ActionSheet& sheet, int index) override;

private:
    std::shared_ptr<PhotoPickFlow> photoFlow_;
};
