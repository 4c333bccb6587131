/*
 * Declares the certificate picture page, which differs from its base in titles, pictures, answer
 * name and layout hooks.
 */
#pragma once

#include <string>

#include "earlier/chat_entry/AuthentPage.h"
#include "earlier/chat_entry/AuthentPicturePage.h"
#include "platform/media/Image.h"
#include "platform/ui/View.h"

namespace earlier {

class YTAuthent_CertificatePhotosViewController : public AuthentPicturePage {
public:
    PLAT_CLASS_NAME(YTAuthent_CertificatePhotosViewController)
    void viewDidLoad() override;

protected:
    std::string pageTitle() const override { return "上传证件照片"; }
    std::string headerPicture() const override { return "me_top1"; }
    const char* answerName() const override { return kCertificateAnswer; }
    // The identity screen looks for this exact key in the answer before it takes the
    // notification's sender as the picture, so the two spellings must agree.
    const char* answerKey() const override { return "idNumber"; }
    void showPicture(const plat::ImagePtr& image) override;
    void placeIcon() override;
};

}  // namespace earlier
