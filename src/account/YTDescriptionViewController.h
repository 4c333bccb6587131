#pragma once
// A plain text page with a title; with any title but "免责声明" the logo
// follows the text.

#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

class YTDescriptionViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTDescriptionViewController)

    // Set by the caller before the push; read when the view loads.
    std::string titlStr;
    std::string contentStr;

    void viewDidLoad() override;

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::LabelPtr contentLab;
    plat::ImageViewPtr logoView;  // null on the disclaimer
};
