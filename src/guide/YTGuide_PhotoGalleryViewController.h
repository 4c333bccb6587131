#pragma once
// The guide's pictures: the home-page picture, the cover and the album; every
// change is posted as "YTGuide_PhotoGalleryViewController" with
// {"fis_photeUrl", "present_photoUrl", "pictureIMGAry"}.

#include <string>

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTGuide_PhotoGalleryViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuide_PhotoGalleryViewController)
    static constexpr const char* kChangedNotification = "YTGuide_PhotoGalleryViewController";

    std::string fis_photeUrl;
    std::string present_photoUrl;
    plat::Value pictureIMGAry = plat::Value::array();
    void viewDidLoad() override;
};
