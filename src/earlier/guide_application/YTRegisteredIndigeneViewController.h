#pragma once
// The first step-by-step guide application: introduction, basic data,
// contact data, texts, photos and the submission, one chain on one stack,
// each step keeping its values in the account's draft.

#include <memory>

#include "earlier/guide_application/ApplicationFrame.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace earlier {

class YTRegisteredIndigeneViewController : public ApplicationPageViewController {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneViewController)
    void viewDidLoad() override;
    void registerCilck(plat::ViewPtr sender);
    plat::ButtonPtr startBtn;
    std::shared_ptr<plat::ImageView> pictureView;
};

}  // namespace earlier
