#pragma once

#include <string>

#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// Names of the sub-pages' answers.
inline constexpr const char* kNameAnswer = "NameViewController";
inline constexpr const char* kPhotoAnswer = "PhotoViewController";
inline constexpr const char* kCertificateAnswer = "CertificatePhotosViewController";

// The common frame of the three small pages: bar, header, band, white panel.
class AuthentPage : public YTBaseViewController {
public:
    void viewDidLoad() override;
    plat::ViewPtr panel;

protected:
    virtual std::string pageTitle() const = 0;
    virtual std::string headerPicture() const = 0;
};

}  // namespace earlier
