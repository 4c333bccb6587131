/*
 * Gives the application's screens their common parts: the bar, toasts, loading overlay,
 * load-failed placeholder, timed leaving, small animations, text and photo helpers, the hotline
 * and the log-in gate. When a request fails because the log-in lapsed, loginAgainIfLapsed replays
 * the stored credentials through LoginLoadData, and LoginSuccessful stores the answer. If the chat
 * service then cannot keep its own log-in, needLogin brings up the log-in screen, and
 * logonScreenClosed clears what lay under it. The appearance methods keep the leaving flags and
 * end a pending goodbye, so overrides have to call up to them.
 */
#include "screenkit/YTBaseViewController.h"

#include <cmath>
#include <cstdio>

#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/Analytics.h"
#include "platform/services/ChatClient.h"
#include "platform/services/PushClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Window.h"
#include "screenkit/Toast.h"
#include "screenkit/YTBaseView.h"

using namespace plat;

namespace {

const Color kScreenGrey = Color::rgb(239, 239, 239);
const Color kSeparatorGrey = Color::rgb(216, 216, 216);
const Color kHintGrey = Color::rgb(207, 207, 207);
const Color kLinkBlue = Color::rgb(31, 132, 223);

// Laid over a screen saying goodbye: every touch ends on it, and it passes
// none on to the screen behind it.
class GoodbyeCover : public View {
public:
    using View::View;
    PLAT_CLASS_NAME(GoodbyeCover)
    void touchesBegan(Point) override {}
    void touchesMoved(Point) override {}
    void touchesEnded(Point) override {}
    void touchesCancelled(Point) override {}
};

}  // namespace

// ---- life cycle ----

void YTBaseViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    edgesForExtendedLayout = RectEdgeNone;
}

void YTBaseViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // leaving_ is still true here only when viewWillDisappear ran and viewDidDisappear did not, as
    // when a swipe back is let go halfway. stayed_ then tells such a return from a real new
    // appearance, for which viewDidDisappear has cleared both flags.
    stayed_ = leaving_;
    leaving_ = false;
    Analytics::shared().beginLogPageView(className());
}

void YTBaseViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    leaving_ = true;
    // Uses the same className() as the begin call in viewWillAppear, so that the two ends of a
    // page view match.
    Analytics::shared().endLogPageView(className());
}

void YTBaseViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // The screen may have gone by another road before its goodbye timer fired; the timer must not
    // act later, and the cover must not be there if the screen is shown again.
    endGoodbye();
    leaving_ = false;
    stayed_ = false;
}

// ---- bar ----

ViewPtr YTBaseViewController::addNav(const std::string& title, int64_t leftKind, int64_t rightKind) {
    // Builds the bar and returns it without adding it: the caller puts it in the view. Both
    // buttons are made whatever the kinds say, but go into the bar only for a known kind, so a
    // non-null nav_leftBtn or nav_rightBtn does not mean that the button is on screen.
    auto root = view();
    root->setBackgroundColor(kScreenGrey);
    edgesForExtendedLayout = RectEdgeNone;

    const double width = root->bounds().width();
    auto bar = std::make_shared<View>(Rect{0, 0, width, kBarHeight});
    bar->setBackgroundColor(Color::white());

    // The bottom row of the 64-point bar, y 63 to 64.
    nav_fengexiaLab = std::make_shared<Label>(Rect{0, 63, width, 1});
    nav_fengexiaLab->setBackgroundColor(kSeparatorGrey);
    bar->addSubview(nav_fengexiaLab);

    // Centred at y 42, the middle of the 44 points left under a 20-point status bar; the side
    // buttons share that centre (20 + 22 on the left and 22 + 20 on the right).
    titleLab = std::make_shared<Label>(Rect{0, 34, width, 16});
    titleLab->setBackgroundColor(Color::clear());
    titleLab->textAlignment = TextAlignment::Center;
    titleLab->textColor = Color::black();
    titleLab->font = Font::system(18);
    titleLab->setText(title);
    bar->addSubview(titleLab);

    nav_leftBtn = std::make_shared<Button>(Rect{0, 20, 44, 44});
    nav_leftBtn->titleLabel()->font = Font::system(14);
    nav_leftBtn->setTitleColor(Color::lightGray());
    nav_leftBtn->imageView()->setContentMode(ContentMode::Center);

    nav_rightBtn = std::make_shared<Button>(Rect{width - 44, 22, 40, 40});
    nav_rightBtn->titleLabel()->font = Font::system(14);
    nav_rightBtn->setTitleColor(Color::lightGray());

    if (leftKind == kLeftBack) {
        nav_leftBtn->setImage(imageNamed("icon_fhano(1)"));
        // Set only for the back kind: performEscape recognises a real back button by this
        // identifier.
        nav_leftBtn->accessibilityIdentifier = kBackButtonId;
        nav_leftBtn->addTarget(this, &YTBaseViewController::backClick, TouchUpInside);
        bar->addSubview(nav_leftBtn);
    }

    switch (rightKind) {
        case kRightRefresh:
            nav_rightBtn->setImage(imageNamed("The_refresh"));
            nav_rightBtn->addTarget(this, &YTBaseViewController::refreshClick, TouchUpInside);
            bar->addSubview(nav_rightBtn);
            break;
        case kRightText:
            // The screen gives it its title.
            nav_rightBtn->setTitleColor(Color::white());
            nav_rightBtn->titleLabel()->font = Font::system(15);
            // Wider than the icon buttons to hold a word: on a 320-point screen it spans 200 to
            // 305, and the right-aligned text ends 15 points from the edge.
            nav_rightBtn->setFrame({width - 120, 20, 105, 44});
            nav_rightBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
            nav_rightBtn->addTarget(this, &YTBaseViewController::PreservationClick, TouchUpInside);
            bar->addSubview(nav_rightBtn);
            break;
        case kRightHotline:
            nav_rightBtn->setImage(imageNamed("me_ico6"));
            nav_rightBtn->addTarget(this, &YTBaseViewController::phoneClick, TouchUpInside);
            bar->addSubview(nav_rightBtn);
            break;
        case kRightModify:
            nav_rightBtn->setTitle("修改");
            nav_rightBtn->addTarget(this, &YTBaseViewController::modifyClick, TouchUpInside);
            bar->addSubview(nav_rightBtn);
            break;
        default:
            break;
    }
    return bar;
}

void YTBaseViewController::backClick(ViewPtr) {
    // A screen inside a navigation stack is popped; one without a stack is taken to be presented,
    // and is dismissed.
    if (auto nav = navigationController())
        nav->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

bool YTBaseViewController::performEscape() {
    auto back = nav_leftBtn;
    // Escape counts as a tap on the back button, so it works only where a finger could tap: the
    // button is in a window, visible, enabled and taking touches. Otherwise false is returned and
    // nothing happens.
    if (!back || back->accessibilityIdentifier != kBackButtonId || !back->window() || !back->isVisibleInTree() ||
        !back->isEnabled() || !back->isUserInteractionEnabled())
        return false;
    // Goes through the button's actions instead of calling backClick, so whatever action a screen
    // has attached to the button runs.
    back->sendActionsForControlEvents(TouchUpInside);
    return true;
}

// ---- feedback ----

void YTBaseViewController::alertShowWithMsg(const std::string& msg) { alertString(msg); }

void YTBaseViewController::alertString(const std::string& msg) { toastOn(view(), msg); }

void YTBaseViewController::alertShowInFront(const std::string& msg) {
    // Starts from the window showing this screen, else the key window, and looks for the screen on
    // top there. A YTBaseViewController shows the message through its own alertShowWithMsg, which
    // it may override; on another kind of screen the toast is laid on that screen's view, with
    // this one running the fades.
    std::shared_ptr<Window> win = isViewLoaded() ? view()->window() : nullptr;
    if (!win) win = Window::keyWindow();
    auto front = win ? win->topViewController() : nullptr;
    if (auto screen = std::dynamic_pointer_cast<YTBaseViewController>(front)) {
        screen->alertShowWithMsg(msg);
        return;
    }
    toastOn(front && front->isViewLoaded() ? front->view() : view(), msg);
}

void YTBaseViewController::toastOn(const ViewPtr& root, const std::string& msg) {
    // A toast still showing is cleared first, so messages replace each other and do not pile up.
    toast::clearShowing(*root);
    auto layer = std::make_shared<View>(Rect{0, 0, root->bounds().width(), root->bounds().height()});
    layer->setBackgroundColor(Color::clear());
    // Touches go through this layer, so the screen stays usable while the message shows; the cover
    // in YTBaseView::alertString blocks them instead.
    layer->setUserInteractionEnabled(false);
    // addKongBaiImageView looks for this tag to slip its placeholder under a showing toast.
    layer->setTag(kToastLayerTag);
    layer->accessibilityIdentifier = toast::kLayerId;
    root->addSubview(layer);
    root->bringSubviewToFront(layer);

    auto frame = toast::makeFrame(msg, root->bounds().width());
    frame->setCenter({root->bounds().midX(), root->bounds().midY()});
    root->addSubview(frame);
    root->bringSubviewToFront(frame);

    HideArrow(frame);
    // Keeps the screen and the toast's views until it has run, even when the
    // screen has left its stack meanwhile.
    auto self = std::static_pointer_cast<YTBaseViewController>(
        std::shared_ptr<ViewController>(weak_from_this().lock()));
    RunLoop::main().after(toast::kShowSeconds, [self, frame, layer] {
        if (self)
            self->ShowArrow(frame);
        else
            toast::fadeOut(frame);
        layer->removeFromSuperview();
    });
}

// Despite the name, this brings the view in; ShowArrow is the one that fades it out. toastOn calls
// them in that order.
void YTBaseViewController::HideArrow(const ViewPtr& view) { toast::fadeIn(view); }

void YTBaseViewController::ShowArrow(const ViewPtr& view) { toast::fadeOut(view); }

void YTBaseViewController::showLoadingOverlay() {
    auto root = view();
    // One overlay of our own at most, so one hide always clears it.
    if (loadingView) loadingView->removeFromSuperview();
    // Takes the size the view has now, so it should be called once the view has its final bounds.
    loadingView = std::make_shared<YTloadingView>(Rect{0, 0, root->bounds().width(), root->bounds().height()});
    root->addSubview(loadingView);
    root->bringSubviewToFront(loadingView);
}

void YTBaseViewController::hideLoadingOverlay() {
    // Does nothing when no overlay is up, so several ends of one load may each call it.
    if (!loadingView) return;
    loadingView->removeFromSuperview();
    loadingView.reset();
}

// ---- leaving once a form is answered ----

void YTBaseViewController::leaveAfter(double seconds, Leave leave) {
    // Ends editing first: the cover stops touches only, and a focused field would go on taking
    // typed text.
    auto root = view();
    root->endEditing(true);
    if (!goodbyeCover_) {
        // Clear, and above whatever the screen shows: every touch ends on it.
        goodbyeCover_ = std::make_shared<GoodbyeCover>(root->bounds());
        goodbyeCover_->setBackgroundColor(Color::clear());
        goodbyeCover_->accessibilityIdentifier = kGoodbyeCoverId;
    }
    // A cover left by an earlier call is used again, so its frame is refreshed and it is raised
    // above views added since.
    goodbyeCover_->setFrame(root->bounds());
    root->addSubview(goodbyeCover_);
    root->bringSubviewToFront(goodbyeCover_);
    // A new call replaces the pending one, its leave action included: leaveAfter(2) repeated one
    // second later leaves three seconds after the first call.
    if (goodbyeTimer_) goodbyeTimer_->invalidate();
    // The timer holds the screen weakly, so waiting to leave does not keep a closed screen alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    goodbyeTimer_ = RunLoop::main().after(seconds, [weak, leave = std::move(leave)] {
        auto me = std::dynamic_pointer_cast<YTBaseViewController>(weak.lock());
        if (!me) return;
        // Dropped before anything else, since this timer has fired: an endGoodbye reached from
        // below then has no timer to invalidate, and one set by the leave action is not lost.
        me->goodbyeTimer_.reset();
        auto nav = me->navigationController();
        // Whatever is in front now is not this screen's to take away.
        if (!nav || !me->isInFront()) return me->endGoodbye();
        // A given leave action replaces the plain pop and decides where the stack goes.
        if (leave)
            leave(*nav);
        else
            nav->popViewControllerAnimated(true);
        // Still on top means that the leave did not take this screen away, so the cover has to go
        // or the screen would stay deaf to touches. When it did leave, the cover stays through the
        // transition and viewDidDisappear removes it.
        if (nav->topViewController() == me) me->endGoodbye();
    });
}

bool YTBaseViewController::isInFront() {
    auto nav = navigationController();
    // Being on top of the stack is the first condition; a screen without a stack is never in front
    // in this sense.
    if (!nav || nav->topViewController().get() != this) return false;
    // An alert or sheet over it is no screen in front: it goes with the screen.
    auto presented = presentedViewController();
    if (presented && !dynamic_cast<AlertBase*>(presented.get())) return false;
    // Appeared rules out a screen still coming in or already going, and the window check rules out
    // a stack that is itself off screen.
    return appearance() == Appearance::Appeared && isViewLoaded() && view()->window();
}

void YTBaseViewController::endGoodbye() {
    // Timer and cover are each optional here, so this may be called at any stage, also with no
    // goodbye under way.
    if (goodbyeTimer_) goodbyeTimer_->invalidate();
    goodbyeTimer_.reset();
    if (goodbyeCover_) goodbyeCover_->removeFromSuperview();
    goodbyeCover_.reset();
}

void YTBaseViewController::addKongBaiImageView() {
    auto root = view();
    // The tag is the only record of the placeholder, so repeated failures add it just once.
    if (root->viewWithTag(kLoadFailedTag)) return;
    // A third of the width: on a view 381 points wide the box is 127 wide, the picture 127 by 100,
    // and the text starts at 100.
    const double side = root->bounds().width() / 3;
    auto box = std::make_shared<View>(Rect{0, 0, side, side});
    box->setTag(kLoadFailedTag);
    box->setCenter({root->bounds().midX(), root->bounds().midY()});
    auto layer = root->viewWithTag(kToastLayerTag);
    // viewWithTag can find a view deeper down, while inserting below needs a sibling, hence the
    // superview check. Placed so, the placeholder does not hide a message that came with the same
    // failure.
    if (layer && layer->superview() == root)
        root->insertSubviewBelow(box, layer);
    else
        root->addSubview(box);

    auto image = std::make_shared<ImageView>(Rect{0, 0, side, side / 1.27});
    image->setImage(imageNamed("logo111@2x.png"));
    box->addSubview(image);
    auto label = std::make_shared<Label>(Rect{0, side / 1.27, image->W(), 60});
    label->setText("亲,数据加载失败,请重试哦!");
    label->textColor = kHintGrey;
    label->font = Font::system(12);
    label->textAlignment = TextAlignment::Center;
    label->numberOfLines = 0;
    box->addSubview(label);
}

void YTBaseViewController::removeKongBaiImageView() {
    if (auto box = view()->viewWithTag(kLoadFailedTag)) box->removeFromSuperview();
}

ViewPtr YTBaseViewController::noData(const std::string& text) {
    // Returned unattached and with a fixed size of 320 by 100, whatever the screen's width; the
    // caller places it. The picture runs from 9.5 to 90.5 and the text begins right under it.
    auto box = std::make_shared<View>(Rect{0, 0, 320, 100});
    auto image = std::make_shared<ImageView>(Rect{0, 0, 103, 81});
    image->setCenter({160, 50});
    image->setImage(imageNamed("logo111"));
    box->addSubview(image);
    auto label = std::make_shared<Label>(Rect{0, image->endY(), 320, 19});
    label->setText(text);
    label->textAlignment = TextAlignment::Center;
    label->textColor = kHintGrey;
    label->font = Font::system(14);
    box->addSubview(label);
    return box;
}

ViewPtr YTBaseViewController::huaxuxianView() {
    // On a 320-point screen the view is 300 wide and the line runs from 10 to 290 at y 2: 28
    // dashes of 5 points with gaps of 5. The caller places the returned view.
    const double w = view()->bounds().width() - 20, h = 3;
    auto line = std::make_shared<View>(Rect{0, 0, w, h});
    ShapeLayer dash;
    dash.frame = {0, 0, w, h};
    dash.path = {{10, h - 1}, {w - 10, h - 1}};
    dash.fillColor = std::nullopt;
    dash.strokeColor = Color::lightGray();
    dash.lineWidth = 1;
    dash.lineJoin = "round";
    dash.dashPattern = {5, 5};
    line->addShapeLayer(dash);
    return line;
}

// ---- animations ----

void YTBaseViewController::shakeView(const ViewPtr& v) {
    if (!v) return;
    // The starting offset is set outside the animation, so the view swings between -2 and 2 around
    // its place and not from 0 to one side.
    v->setTransform(AffineTransform::translation(-2, 0));
    AnimationOptions o;
    o.autoreverse = true;
    o.repeatCount = 4;
    View::animate(0.07, 0, o, [v] { v->setTransform(AffineTransform::translation(2, 0)); }, [v](bool) {
        AnimationOptions back;
        // Starts from where the view is seen at that moment, so it settles without a jump.
        back.beginFromCurrentState = true;
        View::animate(0.05, 0, back, [v] { v->setTransform(AffineTransform::identity()); });
    });
}

void YTBaseViewController::shakeViewTwo(const ViewPtr& v) {
    if (!v) return;
    v->setTransform(AffineTransform::translation(0, -10));
    AnimationOptions o;
    o.autoreverse = true;
    // In effect endless: ten million passes of at least 3 seconds come to more than 340 days. The
    // completion sets the view back in its place if the animation ends earlier.
    o.repeatCount = 10000000;
    View::animate(3, 0, o, [v] { v->setTransform(AffineTransform::translation(0, 10)); }, [v](bool) {
        AnimationOptions back;
        back.beginFromCurrentState = true;
        View::animate(0.05, 0, back, [v] { v->setTransform(AffineTransform::identity()); });
    });
}

void YTBaseViewController::exChangeOut(const ViewPtr& v, double dur) {
    if (!v) return;
    KeyframeAnimation pop;
    pop.keyPath = "transform";
    // Grows from a tenth, overshoots to 1.2, dips to 0.9 and rests at full size.
    pop.values = {Scale3D{0.1, 0.1, 1}, Scale3D{1.2, 1.2, 1}, Scale3D{0.9, 0.9, 0.9}, Scale3D{1, 1, 1}};
    pop.duration = dur;
    pop.curve = AnimationCurve::EaseInOut;
    // With fillForwards the last frame is held after the end; being scale 1, it leaves the view at
    // its natural size.
    pop.removedOnCompletion = false;
    pop.fillForwards = true;
    v->addAnimation(pop, "transform");
}

// ---- requests ----

Value YTBaseViewController::paramDic(const Value& args) { return net::requestBody(args); }

std::string YTBaseViewController::UrlphoneUUID(const std::string& path) {
    // The path must not carry a query yet, because "?" is added here: "/login" becomes
    // "/login?agent=" and the device identifier.
    return path + "?agent=" + Application::shared().identifierForVendor();
}

// ---- text ----

Size YTBaseViewController::labelAutoCalculateRectWith(const std::string& text, const Font& font, Size maxSize) {
    return YTBaseView::labelAutoCalculateRectWith(text, font, maxSize);
}

Size YTBaseViewController::sizeWithString(const std::string& text, const Font& font) {
    // Wraps at the screen's full width, with 8000 as a height no ordinary text reaches. Unlike
    // labelAutoCalculateRectWith, the result is not rounded up.
    return boundingSize(text, font, {view()->bounds().width(), 8000});
}

AttributedString YTBaseViewController::AttributedStr(const std::string& first, const std::string& second) {
    AttributedString a(first + " " + second);
    // Ranges count UTF-16 units, not bytes, or Chinese text would be marked too far. For "12" and
    // "元" the text is "12 元", 4 units long: the bold font covers 0 to 2 and the small one starts
    // at 4 - 1 = 3, leaving the space with neither.
    a.addFont(0, utf16Length(first), Font::named("Arial-BoldMT", 25));
    const size_t tail = utf16Length(second);
    a.addFont(a.length() - tail, tail, Font::system(14));
    return a;
}

AttributedString YTBaseViewController::ColorAttributedString(const std::string& first, const std::string& second) {
    AttributedString a(first + second);
    // No space is put between the parts here, so the blue range ends exactly where the grey one
    // begins.
    a.addColor(0, utf16Length(first), kLinkBlue);
    const size_t tail = utf16Length(second);
    a.addColor(a.length() - tail, tail, Color::gray());
    return a;
}

AttributedString YTBaseViewController::AttributedSpaceStr(int32_t lineSpacing, const std::string& text) {
    AttributedString a(text);
    a.lineSpacing = lineSpacing;
    return a;
}

// ---- images and data ----

float YTBaseViewController::jpegQualitySearch(const std::function<size_t(double)>& encodedLength, int64_t maxKB) {
    // Whole tenths, so the last step lands on 0.1 exactly.
    int tenths = 10;
    // The division drops the remainder: with maxKB 100, 100,999 bytes still pass and 101,000 are
    // too many.
    auto tooBig = [&](int q) { return static_cast<int64_t>(encodedLength(q / 10.0) / 1000) > maxKB; };
    bool over = tooBig(tenths);
    // Lowers the quality a tenth at a time until the size fits: with a limit of 100 and sizes of
    // 300, 150 and 90 KB at 1.0, 0.9 and 0.8, the result is 0.8. It stops at 0.1 even if that is
    // still too big, so callers cannot take the limit as met.
    while (over && tenths > 1) {
        --tenths;
        over = tooBig(tenths);
    }
    return static_cast<float>(tenths) / 10.0f;
}

float YTBaseViewController::compressImage(const ImagePtr& image, int64_t maxKB) {
    return jpegQualitySearch(
        [&](double q) -> size_t {
            // A missing image or a failed encoding counts as 0 bytes, which fits any limit from 0
            // up, so the search ends at once with quality 1.0. Only the quality is returned; the
            // encoded bytes are dropped.
            if (!image) return 0;
            auto bytes = encodeJpeg(*image, q);
            return bytes ? bytes->size() : 0;
        },
        maxKB);
}

namespace {

// The first six characters are the month only when dates have no separators: "20160315" gives
// "201603", while "2016-03-15" would give "2016-0" and throw months together.
std::string monthOf(const std::string& date) { return utf16Substring(date, 0, 6); }

}  // namespace

// The input need not be sorted: groups come in the order their months first appear, and dates keep
// their order within a group. "20160301", "20160215", "20160320" give one group with the first and
// third, then one with the second.
std::vector<std::vector<std::string>> YTBaseViewController::GroupingDate(const std::vector<std::string>& dates) {
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> rest = dates;
    while (!rest.empty()) {
        const std::string month = monthOf(rest.front());
        std::vector<std::string> group, left;
        // The front date matches its own month, so each round takes at least one date out and the
        // loop ends.
        for (auto& d : rest) (monthOf(d) == month ? group : left).push_back(d);
        groups.push_back(std::move(group));
        rest = std::move(left);
    }
    return groups;
}

Value YTBaseViewController::GroupingDate(const Value& dates) {
    // The same grouping for a JSON-like array: each item is read as text, and an empty array gives
    // an empty array back.
    std::vector<std::string> texts;
    for (const auto& d : dates.items()) texts.push_back(d.stringValue());
    Value out = Value::array();
    for (auto& g : GroupingDate(texts)) {
        Value group = Value::array();
        for (auto& d : g) group.push(d);
        out.push(std::move(group));
    }
    return out;
}

ViewPtr YTBaseViewController::loadXIB(const std::string& nibName, int32_t tag) {
    auto views = loadNib(nibName);
    if (views.empty()) return nullptr;
    // Tag 0 asks for the nib's first view. Another tag is looked for among the top-level views
    // only, not inside them, and null is returned when none has it.
    if (tag == 0) return views.front();
    for (auto& v : views)
        if (v->tag() == tag) return v;
    return nullptr;
}

// ---- hotline ----

void YTBaseViewController::phoneClick(ViewPtr) {
    auto& bundle = Bundle::main();
    // The domestic line is passed ahead of the list of other buttons and so is index 0, the
    // foreign one index 1; sheetIndex depends on this order.
    auto sheet = std::make_shared<ActionSheet>(
        "请选择国内／国外热线方式", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
        "国内：" + bundle.string("hotlineDomesticText"),
        std::vector<std::string>{"国外：" + bundle.string("hotlineAbroadText")});
    sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
    sheet->showInView(view());
}

void YTBaseViewController::actionSheetClickedButtonAtIndex(ActionSheet&, int index) { sheetIndex(index); }

void YTBaseViewController::sheetIndex(int64_t index) {
    // Indexes other than 0 and 1, such as that of the cancel button, dial nothing.
    if (index == 0)
        dial(Bundle::main().string("hotlineDomesticDial"));
    else if (index == 1)
        dial(Bundle::main().string("hotlineAbroadDial"));
}

void YTBaseViewController::dial(const std::string& number) {
    // The web view has no size and is not added to the screen: it serves only to open the "tel:"
    // address, and is kept for the next call.
    if (!phoneCallWebView) phoneCallWebView = std::make_shared<WebView>(Rect{0, 0, 0, 0});
    phoneCallWebView->loadRequest("tel:" + number);
}

// ---- log-in gate and silent re-login ----

namespace {

constexpr const char* kLoginLapsedToast = "登录失效，请重新登录！";

}  // namespace

namespace {
std::function<ViewControllerPtr()>& logonMaker() {
    // Created at first use, so a maker can be registered at any point of start-up. Until one is
    // set the function is empty and needLogin does nothing.
    static std::function<ViewControllerPtr()> maker;
    return maker;
}
}  // namespace

void YTBaseViewController::setLogonScreenMaker(std::function<ViewControllerPtr()> maker) {
    logonMaker() = std::move(maker);
}

namespace {
// The log-in stack needLogin last presented; one is enough at a time.
std::weak_ptr<NavigationController>& shownLogon() {
    // Held weakly: remembering the stack must not keep a closed log-in screen alive.
    static std::weak_ptr<NavigationController> stack;
    return stack;
}

// The screen in front, which the log-in screen comes over: the top of the
// window's presentation chain (a photo library, a picture browser...). An
// alert presented there was asked of the account that is gone: it goes.
ViewControllerPtr frontPresenter(ViewController& asking) {
    auto window = asking.isViewLoaded() ? asking.view()->window() : nullptr;
    // A screen that is not in a window falls back to the key window; null is returned if there is
    // no window or it has no root, and needLogin then presents from the asking screen.
    if (!window) window = Window::keyWindow();
    ViewControllerPtr vc = window ? window->rootViewController() : nullptr;
    if (!vc) return nullptr;
    while (auto presented = vc->presentedViewController()) {
        if (std::dynamic_pointer_cast<AlertBase>(presented)) {
            // Without animation, so that this screen can present the log-in stack straight away.
            vc->dismissViewControllerAnimated(false);
            break;
        }
        vc = presented;
    }
    return vc;
}

// A log-in screen needLogin presented is up.
bool logonShown() {
    auto stack = shownLogon().lock();
    // A live pointer alone proves little, since something may still hold a stack already
    // dismissed; it must also have a presenter and be in a window.
    return stack && stack->presentingViewController() && stack->isViewLoaded() && stack->view()->window();
}
}  // namespace

// Over whatever screen is in front, presented ones included; nothing when the
// log-in screen is already up.
void YTBaseViewController::needLogin() {
    // Several requests may lapse together and each may end here; the first brings the log-in
    // screen and the rest find it up.
    if (logonShown()) return;
    auto logon = logonMaker() ? logonMaker()() : nullptr;
    if (!logon) return;
    auto stack = NavigationController::create(logon);
    stack->setNavigationBarHidden(true);
    // Off any window the screen presents it itself.
    if (auto front = frontPresenter(*this))
        front->presentViewController(stack, true);
    else
        presentViewController(stack, true);
    // Remembered only if the presentation took hold; otherwise logonScreenClosed would search for
    // what lies under a stack that never came up.
    if (stack->presentingViewController()) shownLogon() = stack;
}

void YTBaseViewController::alertShowLoginMsg() {
    auto alert = std::make_shared<AlertView>("提示", "你未登录账号,请先登录！！", sharedAs<AlertViewDelegate>(this),
                                             std::string("确定"));
    alert->show();
}

void YTBaseViewController::alertViewClickedButtonAtIndex(AlertView&, int) {
    net::SignedInState::signOut();
    // Set after signOut, so that nothing done there can overwrite it. logonScreenClosed tests the
    // log-on mark to choose between staying where the user was and going back to the root.
    net::SignedInState::setIsLogon(true);
    needLogin();
}

Value YTBaseViewController::reloginArguments() {
    const Value user = net::SignedInState::user();
    return Value::object({
        {"phoneType", user["phoneType"].stringValue()},
        {"phone", user["user_id"].stringValue()},
        {"pwd", net::SignedInState::password().value_or("")},
        {"type", "MD5"},
        {"jiguangCode", PushClient::shared().registrationID()},
    });
}

// True means that a log-in request was sent and its handlers will finish the matter; false means
// that nothing was sent and the caller still has the failure to deal with.
bool YTBaseViewController::LoginLoadData() {
    // A server that keeps answering "0107" would otherwise get "/login" and
    // the request again without end, whatever road the repeat takes.
    if (net::RepeatAfterLogin::active()) {
        std::fprintf(stderr, "the log-in lapsed again on a repeated request: not logging in again\n");
        return false;
    }
    // Nothing to replay: a request without credentials could only be refused.
    if (net::SignedInState::userField("user_id").empty() || !net::SignedInState::password()) return false;
    auto* me = this;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/login"), "POST", paramDic(reloginArguments()), self(),
                                    [me](const Value& answer) {
                                        // Made before LoginSuccessful and in force while it runs,
                                        // because screens override that method to repeat what had
                                        // lapsed. It is the mark tested at the top of this method
                                        // to stop a second round.
                                        net::RepeatAfterLogin mark(true);
                                        me->LoginSuccessful(answer);
                                    },
                                    handler(&YTBaseViewController::LoginFailure), nullptr);
    return true;
}

bool YTBaseViewController::loginAgainIfLapsed(const Value& failure) {
    const Value& code = failure["errCode"];
    // A code that is missing, or is a number and not text, is no lapse. False can also mean a
    // lapse for which no log-in was sent, so the caller should then show the failure.
    if (!code.isString() || code.stringValue() != net::kErrCodeLoginLapsed) return false;
    return LoginLoadData();
}

void YTBaseViewController::LoginSuccessful(const Value& answer) {
    const Value& body = answer["respBody"];
    // Stored before the chat log-in below, which reads "hx_id" from the stored user.
    net::SignedInState::storeUser(body["user"]);
    net::SignedInState::storeServices(body["services"]);

    auto& chat = ChatClient::shared();
    if (!chat.isAutoLoginEnabled()) {
        // A strong pointer on purpose: the screen has to be there when the chat service answers,
        // even if it was dismissed meanwhile.
        auto me = std::static_pointer_cast<YTBaseViewController>(shared_from_this());
        chat.login(net::SignedInState::userField("hx_id"), net::SignedInState::password().value_or(""),
                   [me](const Value& info, const std::optional<ChatError>& error) {
                       // A failed chat log-in is passed over quietly: the account stays signed in,
                       // and with auto-login still off the next silent log-in tries again.
                       if (error || info.isNull()) return;
                       auto& c = ChatClient::shared();
                       c.setIsAutoLoginEnabled(true);
                       // Read back after setting: if auto-login did not stick, the session is
                       // given up below, with sign-out, message and log-in screen.
                       if (c.isAutoLoginEnabled()) {
                           me->dismissViewControllerAnimated(true);
                           return;
                       }
                       net::SignedInState::signOut();
                       me->alertShowInFront(kLoginLapsedToast);
                       // The second's wait lets the message be seen before the log-in screen
                       // covers it.
                       RunLoop::main().after(1.0, [me] { me->needLogin(); });
                   });
    }
    // Does not wait for the chat service; its answer comes later, to the callback above.
    dismissViewControllerAnimated(true);
}

// Only shows the server's message: the stored account is left as it was and no log-in screen is
// opened.
void YTBaseViewController::LoginFailure(const Value& failure) { alertShowWithMsg(failure["msg"].stringValue()); }

void YTBaseViewController::logonScreenClosed() {
    // With the mark at "1" the screens underneath are kept: the mark is cleared and nothing is
    // sent back to the root.
    if (UserDefaults::standard().stringForKey(net::kDefaultsIsLogon) == "1") {
        net::SignedInState::setIsLogon(false);
        return;
    }
    // What the log-in screen came over (a library, a picture) belonged to
    // the account that went: it goes with the log-in screen, down to the
    // main stack, which returns to the root while still covered.
    ViewControllerPtr bottom;
    if (auto stack = shownLogon().lock()) {
        bottom = stack->presentingViewController();
        while (bottom && bottom->presentingViewController()) bottom = bottom->presentingViewController();
        // Nothing lies between when the bottom screen presented the log-in stack itself, so there
        // is nothing extra to dismiss. With a photo library between them, the bottom screen
        // presents the library and is kept for the dismissal below.
        if (bottom && bottom->presentedViewController() == stack) bottom.reset();
    }
    NotificationCenter::defaultCenter().post("backRootNotif");
    // Dismissing from the bottom screen takes down the whole chain above it in one move, the
    // log-in stack included.
    if (bottom) bottom->dismissViewControllerAnimated(true);
}
