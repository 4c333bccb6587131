/*
 * Lets a person type a name and hands it back to whoever listens for the name answer. The field
 * starts with the name on the signed-in record; saving posts the text as a notification and then
 * leaves the page. Nothing is written to the record or sent to the server here.
 */
#include "earlier/chat_entry/YTAuthent_NameViewController.h"

#include <memory>
#include <string>

#include "earlier/account/EntryParts.h"
#include "earlier/chat_entry/AuthentPage.h"
#include "earlier/chat_entry/IdentityParts.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

using namespace plat;
using namespace earlier::identity;

namespace earlier {

void YTAuthent_NameViewController::viewDidLoad() {
    AuthentPage::viewDidLoad();
    auto box = std::make_shared<View>(Rect{10, 40, panel->W() - 20, 60});
    box->setBackgroundColor(Color::rgb(222, 222, 222));
    box->setBorderWidth(1.5);
    box->setBorderColor(Color::lightGray());
    box->setCornerRadius(15);
    box->setClipsToBounds(true);
    panel->addSubview(box);
    // Placed in the coordinates of the box, not the panel: 10 in from each side, and 40 high in a
    // box of 60.
    nameTxt = std::make_shared<TextField>(Rect{10, 10, box->W() - 20, 40});
    nameTxt->placeholder = "请填写你的姓名";
    nameTxt->textAlignment = TextAlignment::Center;
    nameTxt->clearButtonMode = TextFieldViewMode::WhileEditing;
    // Needs the page to be owned by a shared_ptr already, as shared_from_this depends on it.
    nameTxt->setDelegate(std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this()));
    nameTxt->setText(text(net::SignedInState::user()["realName"]));
    box->addSubview(nameTxt);
}

void YTAuthent_NameViewController::PreservationClick(ViewPtr) {
    // Posted before the pop, while the page is still on the stack. The text goes out as typed,
    // even when empty; the identity screen checks for an empty name when it submits.
    NotificationCenter::defaultCenter().post(kNameAnswer, Value::object({{"name", nameTxt->text()}}));
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool YTAuthent_NameViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

bool YTAuthent_NameViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                         const std::string& replacement) {
    // Deleting stays possible after a long paste, so the name can be mended.
    return cappedEditAllowed(range, replacement, kNameCap);
}

}  // namespace earlier
