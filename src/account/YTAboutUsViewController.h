/*
 * Declares a screen that builds its scroll view and picture at load and keeps both as members.
 */
#pragma once
// About the service: one picture.

#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

class YTAboutUsViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTAboutUsViewController)
    void viewDidLoad() override;

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ImageViewPtr aboutImgView;
};
