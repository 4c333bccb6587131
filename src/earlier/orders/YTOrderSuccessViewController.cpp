/*
 * Shows the page that follows an order: a summary, a greeting from the guide, the booked services,
 * and buttons for the guide's contact details and for confirming. All of its content comes from
 * guideDic, which must be set before the view loads. Confirm and back share one path, which either
 * returns to the root screen or, once per screen, asks the user to verify a passport and opens
 * that screen after a short wait. The contact card is an overlay held in contactView, built on
 * request and dropped when closed.
 */
#include "earlier/orders/YTOrderSuccessViewController.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "earlier/orders/OrderPageBlocks.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/OrderViews.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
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
using namespace earlier::orders::pageblocks;

namespace earlier::orders {

// A running y carries the layout: each block is placed at y and then moves it past its own bottom
// edge, so blocks can be added or resized without touching those below.
void YTOrderSuccessViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    // The picture is 2.5 times as wide as it is high, 150 for a width of 375, and the scroll view
    // takes the rest of the screen.
    auto head = std::make_shared<ImageView>(Rect{0, 0, w, w / 2.5});
    head->setImage(imageNamed("toooopimg"));
    head->setBackgroundColor(Color::rgb(31, 132, 223));
    root->addSubview(head);
    auto bar = addNav("", kLeftBack, kNone);
    // The bar lies over the head picture, so its background is cleared and its separator hidden to
    // let the picture show through.
    bar->setBackgroundColor(Color::clear());
    if (nav_leftBtn) nav_leftBtn->setImage(imageNamed("icon_fhano"));
    if (nav_fengexiaLab) nav_fengexiaLab->setAlpha(0);
    root->addSubview(bar);

    scrollView = std::make_shared<ScrollView>(Rect{0, head->frame().maxY(), w, h - head->frame().maxY()});
    scrollView->bounces = false;
    root->addSubview(scrollView);
    auto page = scrollView;
    double y = 10;
    struct Line {
        const char* caption;
        std::string value;
        Font font;
        Color color;
    };
    // The value for 总金额 is left empty because the loop gives that label a styled text instead.
    const Line lines[] = {
        {"出行时间", startDayText(guideDic, "yyyy-MM-dd开始"), Font::boldSystem(17), Color::rgb(242, 99, 101)},
        {"出行地点", guideDic["area_name"].stringValue(), Font::boldSystem(17), Color::rgb(86, 86, 86)},
        {"总金额", "", Font::named("Arial-BoldMT", 17), Color::rgb(253, 163, 43)},
        {"订单编号", guideDic["id"].stringValue(), Font::system(11), Color::gray()}};
    // Rows are 32 apart, starting at 10, 42, 74 and 106, which leaves y at 138 for the dashed
    // line.
    for (const auto& line : lines) {
        makeLabel(page, {20, y, 80, 22}, Font::boldSystem(12), Color::black(), line.caption);
        auto v = makeLabel(page, {w - 250, y, 230, 22}, line.font, line.color, line.value, TextAlignment::Right);
        // Wrapped in a string to compare the characters; comparing two char pointers would compare
        // addresses. Changing the caption in the table means changing it here too.
        if (std::string(line.caption) == "总金额") {
            const std::string money = guideDic["cny_money"].stringValue();
            AttributedString a(money + "元");
            a.addFont(0, utf16Length(money), Font::named("Arial-BoldMT", 17));
            a.addColor(0, utf16Length(money), Color::rgb(253, 163, 43));
            // 元 is one UTF-16 unit and directly follows the amount: for "980" the digits take 0 to
            // 2 and the sign sits at index 3.
            a.addFont(utf16Length(money), 1, Font::system(12));
            a.addColor(utf16Length(money), 1, Color::gray());
            v->setAttributedText(a);
        }
        y += 32;
    }
    auto dash = huaxuxianView();
    dash->setFrame({10, y, dash->frame().width(), 3});
    page->addSubview(dash);
    y += 8;
    auto avatar = std::make_shared<ImageView>(Rect{20, y, 50, 50});
    setImageWithURL(avatar, guideDic["icon"].stringValue());
    avatar->setCornerRadius(25);
    avatar->setClipsToBounds(true);
    avatar->setBorderWidth(1);
    avatar->setBorderColor(Color::rgb(20, 165, 250));
    avatar->setBackgroundColor(Color::rgb(230, 230, 230));
    page->addSubview(avatar);
    auto bubble = std::make_shared<View>(Rect{80, y + 5, w - 100, 40});
    bubble->setBackgroundColor(Color::rgb(31, 132, 223));
    bubble->setCornerRadius(10);
    page->addSubview(bubble);
    const std::string greeting = "您好，我是为你服务的小9，\n期待未来和你度过愉快的假期(^_^)";
    auto hello = makeLabel(bubble, {10, 5, w - 120, 34}, Font::system(12), Color::white(), greeting);
    // Zero lifts the line limit, so the greeting can wrap on narrow screens.
    hello->numberOfLines = 0;
    // Measured at the label's fixed width with ample height, then the label and the bubble are
    // fitted to the result. A text height of 30 puts the label at 5 to 35 and makes the bubble 40
    // high, with 5 of padding above and below.
    const Size hs = labelAutoCalculateRectWith(greeting, hello->font, {w - 120, 1000});
    hello->setFrame({10, 5, w - 120, hs.height});
    bubble->setFrame({80, y + 5, w - 100, hello->frame().maxY() + 5});
    y = bubble->frame().maxY() + 10;

    // Provisional height again, corrected after the services and the note are in place.
    orderDetailsView = std::make_shared<View>(Rect{0, y, w, 300});
    orderDetailsView->accessibilityIdentifier = "orderDetailsView";
    page->addSubview(orderDetailsView);
    auto tag = makeLabel(orderDetailsView, {20, 10, 60, 15}, Font::system(12), Color::white(), "订单详情",
                         TextAlignment::Center);
    tag->setBackgroundColor(Color::rgb(253, 163, 43));
    tag->setCornerRadius(8);
    tag->setClipsToBounds(true);
    const std::string remark = guideDic["remark"].stringValue();
    // Each picture in the middle of a 90-point column, its count right of it.
    ServiceDays::Look look{{"f1", "f2", "x9_icon_feiji"}, 160, false};
    look.iconFrames = {Rect{0, 10, 90, 41}, Rect{0, 10, 90, 41}, Rect{0, 10, 90, 41}};
    look.countFrames = {Rect{90, 20, 50, 20}, Rect{90, 20, 50, 20}, Rect{90, 20, 50, 20}};
    look.iconsCentred = true;
    look.remarkIcon = {0, 10, 90, 41};
    // An empty note is replaced by 暂无消息, so the note block does not appear blank.
    days_ = ServiceDays::build(*this, orderDetailsView, 30, w, guideDic, look, remark.empty() ? "暂无消息" : remark);
    // Must come before beizhuView is read on the next line, since that member is not assigned in
    // this method itself.
    days_->nameViewsOf(*this);
    orderDetailsView->setFrame({0, y, w, beizhuView->frame().maxY()});
    y = orderDetailsView->frame().maxY();

    checkView = std::make_shared<View>(Rect{0, y, w, 70});
    checkView->accessibilityIdentifier = "checkView";
    page->addSubview(checkView);
    auto check = checkView;
    auto contact = makeButton(check, {20, 10, 135, 40}, "小9联系方式", Color::rgb(253, 156, 40));
    contact->setCornerRadius(15);
    contact->titleLabel()->font = Font::boldSystem(14);
    contact->addTarget(this, &YTOrderSuccessViewController::CheckCilck, TouchUpInside);
    // 155 is the button width of 135 plus a margin of 20, mirroring the contact button on the
    // left.
    auto ok = makeButton(check, {w - 155, 10, 135, 40}, "确认", Color::rgb(31, 132, 223));
    ok->setCornerRadius(15);
    ok->titleLabel()->font = Font::boldSystem(14);
    ok->addTarget(this, &YTOrderSuccessViewController::qurenCilck, TouchUpInside);
    // The buttons are the last block, so their bottom edge ends the scrollable content.
    page->setContentSize({w, check->frame().maxY()});
}

// Back does not return to the previous screen: it follows the same path as confirming.
void YTOrderSuccessViewController::backClick(ViewPtr sender) { qurenCilck(sender); }

void YTOrderSuccessViewController::qurenCilck(ViewPtr) {
    auto nav = navigationController();
    const int64_t passport = net::SignedInState::user()["pasp_stat"].intValue();
    // Goes straight to the root when no verification is wanted or pasp_stat is 1 or 3. Any other
    // value leads to the prompt below.
    if (!isVerification || passport == 3 || passport == 1) {
        if (nav) nav->popToRootViewControllerAnimated(true);
        return;
    }
    // Cleared before the wait, so a second press during the two seconds leaves for the root
    // instead of queuing another prompt.
    isVerification = false;
    alertString("为了保证你的财产安全请你进行护照验证！");
    // The user may leave during the wait. A weak pointer does not keep the screen alive for the
    // timer, and the callback gives up if the screen or its navigation controller is gone.
    std::weak_ptr<ViewController> weak = shared_from_this();
    RunLoop::main().after(2, [weak] {
        auto me = weak.lock();
        if (!me || !me->navigationController()) return;
        std::string error;
        // The verification screen belongs to the account area; open it when it is there.
        if (auto vc = ScreenDirectory::make("YTAuthenticationIdentityViewController", Value::object(), error))
            me->navigationController()->pushViewController(vc, true);
    });
}

// Passes on the result of dialableNumber for the same joined string that CallCilck dials. Callers
// have to handle an empty optional.
std::optional<std::string> YTOrderSuccessViewController::guidePhone() const {
    return dialableNumber(guideDic["phoneType"].stringValue() + guideDic["user_id"].stringValue());
}

void YTOrderSuccessViewController::CheckCilck(ViewPtr) {
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    // Pressing the button again replaces the overlay rather than stacking a second one on top.
    if (contactView) contactView->removeFromSuperview();
    contactView = std::make_shared<View>(Rect{0, 0, w, h});
    // Starts fully transparent, and this method does not raise the alpha itself before it hands
    // the overlay to HideArrow.
    contactView->setAlpha(0);
    contactView->accessibilityIdentifier = "contactView";
    auto dim = std::make_shared<ImageView>(Rect{0, 0, w, h});
    dim->setImage(imageNamed("pub_bj11"));
    contactView->addSubview(dim);
    // Centred on the screen: with 320 by 568 the card starts at 20, 104.
    auto card = std::make_shared<View>(Rect{(w - 280) / 2, (h - 360) / 2, 280, 360});
    card->setTag(36000);
    card->setBackgroundColor(Color::white());
    card->setBorderWidth(2);
    card->setBorderColor(Color::white());
    card->setCornerRadius(15);
    card->setClipsToBounds(true);
    contactView->addSubview(card);
    auto cover = std::make_shared<ImageView>(Rect{0, 0, 280, 100});
    cover->setTag(3600);
    cover->setContentMode(ContentMode::ScaleAspectFill);
    cover->setClipsToBounds(true);
    cover->setBackgroundColor(Color::rgb(200, 210, 220));
    setImageWithURL(cover, guideDic["area_img"].stringValue());
    card->addSubview(cover);
    // Centred in the 280-wide card, from 60 to 120, so it straddles the cover's lower edge at 100.
    // It has to be added after the cover to lie on top of it.
    auto icon = std::make_shared<ImageView>(Rect{110, 60, 60, 60});
    icon->setTag(3601);
    icon->setCornerRadius(30);
    icon->setContentMode(ContentMode::ScaleAspectFill);
    icon->setClipsToBounds(true);
    icon->setBorderWidth(1);
    icon->setBorderColor(Color::white());
    icon->setBackgroundColor(Color::rgb(230, 230, 230));
    setImageWithURL(icon, guideDic["icon"].stringValue());
    card->addSubview(icon);
    makeLabel(card, {0, 124, 280, 22}, Font::boldSystem(15), Color::black(), guideDic["realName"].stringValue(),
              TextAlignment::Center)
        ->setTag(3602);
    const char* captions[] = {"QQ", "微信", "邮箱", "手机"};
    const std::string values[] = {guideDic["qq"].stringValue(), guideDic["uweixin"].stringValue(),
                                  guideDic["uemail"].stringValue(),
                                  guideDic["phoneType"].stringValue() + guideDic["user_id"].stringValue()};
    // Captions and values pair up by index, so both arrays must keep the same order. Rows start at
    // 156, 186, 216 and 246 and end at 270, clear of the buttons at 300. Captions are tagged 3603
    // to 3606 and values 3607 to 3610, so a fifth row would run into the tags that follow.
    for (int i = 0; i < 4; ++i) {
        makeLabel(card, {20, 156 + 30.0 * i, 60, 24}, Font::boldSystem(14), Color::black(), captions[i])
            ->setTag(3603 + i);
        makeLabel(card, {80, 156 + 30.0 * i, 180, 24}, Font::system(12), Color::gray(), values[i])->setTag(3607 + i);
    }
    auto call = makeButton(card, {20, 300, 110, 40}, "拨打电话", Color::rgb(253, 156, 40));
    call->setTag(3611);
    call->setCornerRadius(10);
    call->addTarget(this, &YTOrderSuccessViewController::CallCilck, TouchUpInside);
    auto out = makeButton(card, {150, 300, 110, 40}, "关闭", Color::rgb(31, 132, 223));
    out->setTag(3612);
    out->setCornerRadius(10);
    out->addTarget(this, &YTOrderSuccessViewController::OutCilck, TouchUpInside);
    root->addSubview(contactView);
    // Called once the overlay is in the view tree and its card is complete.
    HideArrow(contactView);
}

void YTOrderSuccessViewController::CallCilck(ViewPtr) {
    // Dials the same joined text that the card shows in its phone row.
    dialNumber(*this, guideDic["phoneType"].stringValue() + guideDic["user_id"].stringValue());
}

void YTOrderSuccessViewController::OutCilck(ViewPtr) {
    if (!contactView) return;
    // ShowArrow needs the view, so the pointer is dropped afterwards. With it empty, another close
    // tap stops at the test above and the next contact press starts afresh.
    ShowArrow(contactView);
    contactView.reset();
}

}  // namespace earlier::orders
