/*
 * Declares the name entry page, which is its own text field's delegate so that it can cap the
 * length and close the keyboard on Return.
 */
#pragma once

#include <memory>
#include <string>

#include "earlier/chat_entry/AuthentPage.h"
#include "platform/foundation/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace earlier {

class YTAuthent_NameViewController : public AuthentPage, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTAuthent_NameViewController)
    void viewDidLoad() override;
    // Takes over the base page's save action to post the name and go back.
    void PreservationClick(plat::ViewPtr sender) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    std::shared_ptr<plat::TextField> nameTxt;
    // The limit handed to cappedEditAllowed for every edit. The name prefilled from the record is
    // set directly and is not cut to it here.
    static constexpr size_t kNameCap = 10;

protected:
    std::string pageTitle() const override { return "填写真实姓名"; }
    std::string headerPicture() const override { return "me_top3"; }
};

}  // namespace earlier
