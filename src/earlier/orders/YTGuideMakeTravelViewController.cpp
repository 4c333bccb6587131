/*
 * Lets a guide write a travel plan for one guest and sends it to the server. viewDidLoad lays out
 * the text view with a sample text above it that acts as a placeholder, and the two text callbacks
 * show or hide that sample and hold the text to its upper limit. The submit button checks the
 * lower limit and calls LoadDatas, which ends in sent or sendFailed. After a lapsed log-in,
 * LoginSuccessful sends again with the text then in the view.
 */
#include "earlier/orders/YTGuideMakeTravelViewController.h"

#include <algorithm>
#include <memory>

#include "earlier/orders/OrderViews.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::orders {

const char* const YTGuideMakeTravelViewController::kSample =
    "时间: 2015-12-22\n景点: 艾菲尔铁塔、凯旋门\n活动: 花上一天时间沿塞纳河 (Seine) 漫步参观艾\n菲尔铁塔 (Eiffel "
    "Tower)，然后..\n美食: 法式大餐、甜筒、烧烤、麻辣烫、火锅、汉堡包、火腿肠";

void YTGuideMakeTravelViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->addSubview(addNav("制定行程", kLeftBack, kNone));
    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, w, h - kBarHeight});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    auto frame = std::make_shared<ImageView>(Rect{10, 10, w - 20, 300});
    // Stretched from its 10-point caps, as the original frame picture is.
    frame->setImage(imageNamed("comp_3")->withCapInsets({10, 10, 10, 10}));
    frame->accessibilityIdentifier = "comp_3";
    // The text view is a child of this picture, and a view that ignores touches also keeps them
    // from its children.
    frame->setUserInteractionEnabled(true);
    scrollView->addSubview(frame);
    txtView = std::make_shared<TextView>(Rect{10, 10, w - 40, 280});
    txtView->font = Font::system(14);
    txtView->textColor = Color::rgb(66, 66, 66);
    txtView->setDelegate(sharedAs<TextViewDelegate>(this));
    txtView->accessibilityIdentifier = "txtView";
    txtView->setBackgroundColor(Color::clear());
    frame->addSubview(txtView);
    txtLab = makeLabel(frame, {15, 5, w - 45, 120}, Font::system(13), Color::lightGray(), kSample);
    txtLab->numberOfLines = 0;
    // The sample lies over the text view, so it must let touches through or a tap on it would not
    // start editing.
    txtLab->setUserInteractionEnabled(false);
    // Measured at the same width of w - 45 that the label gets, so the lines break alike; the 120
    // given above is only provisional.
    const Size fit = labelAutoCalculateRectWith(kSample, txtLab->font, {w - 45, 1000});
    txtLab->setFrame({15, 5, w - 45, fit.height});
    auto submit = makeButton(scrollView, {10, frame->frame().maxY() + 40, w - 20, 50}, "提交", Color::rgb(252, 100, 103));
    submit->titleLabel()->font = Font::system(17);
    submit->setCornerRadius(15);
    submit->setClipsToBounds(true);
    submit->addTarget(this, &YTGuideMakeTravelViewController::TiJiaoCilck, TouchUpInside);
    // The button starts at 350 and ends at 400, so the content is 420 high and can be scrolled
    // when the keyboard shortens the area.
    scrollView->setContentSize({w, submit->frame().maxY() + 20});

    // A tap outside the text ends editing.
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    // The tap must still reach the submit button, as this recognizer covers the whole screen.
    recognizer->cancelsTouchesInView = false;
    // Weak, because the view holds the recognizer and a strong reference in its handler would keep
    // the screen alive. The same pointer serves the keyboard observers, whose calls do nothing
    // once the screen is gone.
    std::weak_ptr<YTGuideMakeTravelViewController> weak =
        std::static_pointer_cast<YTGuideMakeTravelViewController>(shared_from_this());
    recognizer->addTarget([weak](const GestureRecognizerPtr& g) {
        auto me = weak.lock();
        if (!me) return;
        // Climbs from the touched view to the root. A tap on the text view, or on something inside
        // it, finds a TextView on the way and leaves the keyboard up.
        for (auto v = me->view()->hitTest(g->locationInView(me->view())); v; v = v->superview())
            if (std::dynamic_pointer_cast<TextView>(v)) return;
        me->view()->endEditing(true);
    });
    root->addGestureRecognizer(recognizer);
    // The scroll area ends at the keyboard's top while it is up.
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(self(), kKeyboardWillChangeFrameNotification, [weak](const Notification& n) {
        auto me = weak.lock();
        if (!me) return;
        const Rect f = me->scrollView->frame();
        const double keyboard = n.userInfo["frameEnd"]["height"].doubleValue();
        // Worked out from the full view height, not the current frame, so repeated changes do not
        // add up. With a view of 600, a bar of 60 and a keyboard of 250 the area is 290 high; the
        // lower bound of 0 stops a tall keyboard from making it negative.
        me->scrollView->setFrame({0, f.minY(), me->view()->bounds().width(),
                                  std::max(0.0, me->view()->bounds().height() - keyboard - kBarHeight)});
    });
    nc.addObserver(self(), kKeyboardWillHideNotification, [weak](const Notification&) {
        auto me = weak.lock();
        if (!me) return;
        const Rect f = me->scrollView->frame();
        // Gives back the height viewDidLoad set, from the area's top to the bottom of the view.
        me->scrollView->setFrame({f.minX(), f.minY(), f.width(), me->view()->bounds().height() - f.minY()});
    });
}

// Uses txtLab unchecked, as textViewDidChange does, so text must not be put into the view before
// viewDidLoad has created the label.
void YTGuideMakeTravelViewController::textViewDidChangeSelection(TextView& tv) {
    txtLab->setText(tv.text().empty() ? kSample : "");
}

void YTGuideMakeTravelViewController::textViewDidChange(TextView& tv) {
    txtLab->setText(tv.text().empty() ? kSample : "");
    // Exactly 1000 units pass; at 1001 the keyboard is dismissed, the alert appears and the text
    // is cut.
    if (utf16Length(tv.text()) <= kMaxUnits) return;
    tv.resignFirstResponder();
    alertString("行程内容不能超过1000字");
    // Cut at a whole character: a pair is never split.
    tv.setText(truncateUtf16(tv.text(), kMaxUnits));
}

void YTGuideMakeTravelViewController::TiJiaoCilck(ViewPtr) {
    txtView->resignFirstResponder();
    // Counts UTF-16 units like the upper limit, spaces and line breaks included: 49 are refused,
    // 50 are sent.
    if (utf16Length(txtView->text()) < kMinUnits) {
        alertString("行程内容必须多余50字！");
        return;
    }
    LoadDatas();
}

// Reads the text when called, so no copy needs to be kept for a repeat after log-in.
void YTGuideMakeTravelViewController::LoadDatas() {
    Value args = Value::object({{"m_uid", dataDic["uid"].stringValue()},
                                {"email", dataDic["email"].stringValue()},
                                {"msg", txtView->text()}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/hx/upTravel"), "POST", paramDic(args), self(),
                                    handler(&YTGuideMakeTravelViewController::sent),
                                    handler(&YTGuideMakeTravelViewController::sendFailed), view());
}

void YTGuideMakeTravelViewController::sent(const Value&) {
    alertString("提交成功");
    leaveAfter(1);
}

// The text view is left untouched, so the guide can submit the same text again.
void YTGuideMakeTravelViewController::sendFailed(const Value& failure) {
    if (loginAgainIfLapsed(failure)) {
        lapsed_ = true;
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

void YTGuideMakeTravelViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!lapsed_) return;
    // Cleared before sending, so that a further lapse is noted anew.
    lapsed_ = false;
    LoadDatas();
}

}  // namespace earlier::orders
