/*
 * Sends one key and value to the server and, once accepted, carries the change into the app.
 * sendField stores the pair in the object, and send, Successful and LoginSuccessful read it from
 * there, so a repeat after a new login needs nothing from the subclass. One pair is held at a
 * time.
 */
#include "account/YTProfileFieldViewController.h"

#include "account/YTEditDetailsViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace plat;

void YTProfileFieldViewController::sendField(const std::string& key, const std::string& value) {
    sentKey_ = key;
    sentValue_ = value;
    send();
}

void YTProfileFieldViewController::send() {
    net::RQHttpKit::AsyncRequestApi("/personal/userDataUpdate", "POST",
                                    paramDic(Value::object({{sentKey_, sentValue_}})), self(),
                                    handler(&YTProfileFieldViewController::Successful),
                                    handler(&YTProfileFieldViewController::Failure), view());
}

void YTProfileFieldViewController::Successful(const Value&) {
    // The stored user is patched before the notification goes out, so a listener that reads it
    // finds the new value.
    net::SignedInState::patchUser(sentKey_, sentValue_);
    NotificationCenter::defaultCenter().post(YTEditDetailsViewController::kChangedNotification, {}, {}, self());
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTProfileFieldViewController::Failure(const Value& failure) {
    // A lapsed session is handled by the new login, whose success repeats the send, so no message
    // is shown.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTProfileFieldViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // The value is empty until sendField has run, so a login before then sends nothing.
    if (!sentValue_.empty()) send();
}

std::shared_ptr<Button> YTProfileFieldViewController::chooserRow(Rect frame, int64_t tag, double textInset,
                                                                 const std::string& text, bool checked) {
    const double W = frame.width();
    auto row = std::make_shared<Button>(frame);
    row->setBackgroundColor(Color::white());
    row->setTag(tag);
    auto label = std::make_shared<Label>(Rect{textInset, 0, W - 2 * textInset, 50});
    label->setText(text);
    label->font = Font::system(15);
    label->textColor = Color::rgb(50, 50, 50);
    // Leaves taps to the row button under the label.
    label->setUserInteractionEnabled(false);
    row->addSubview(label);
    if (checked) {
        auto check = std::make_shared<ImageView>(Rect{W - 35, 15, 20, 20});
        check->setImage(imageNamed("xzxb_main_pic_gx"));
        check->accessibilityIdentifier = "xzxb_main_pic_gx";
        row->addSubview(check);
    }
    return row;
}
