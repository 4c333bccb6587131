/*
 * Declares the portrait picture page by answering its base class's questions about titles, answer
 * name and picture layout.
 */
#pragma once

#include <string>

#include "earlier/chat_entry/AuthentPage.h"
#include "earlier/chat_entry/AuthentPicturePage.h"
#include "platform/media/Image.h"
#include "platform/ui/View.h"

namespace earlier {

class YTAuthent_PhotoViewController : public AuthentPicturePage {
public:
    PLAT_CLASS_NAME(YTAuthent_PhotoViewController)

protected:
    std::string pageTitle() const override { return "上传真实照片"; }
    std::string headerPicture() const override { return "me_top2"; }
    const char* answerName() const override { return kPhotoAnswer; }
    // PhotoNotif on the identity screen tests for this same key; with any other spelling it would
    // treat the answer as having no picture.
    const char* answerKey() const override { return "photo"; }
    void showPicture(const plat::ImagePtr& image) override;
    void placeIcon() override;
};

}  // namespace earlier
