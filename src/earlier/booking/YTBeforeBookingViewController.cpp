/*
 * Builds the page a traveller reads before booking: the guide's picture and name, a notice, the
 * cancellation policy and the button to agree. Rows are placed from top to bottom, each from the
 * end of the one above, so their order in the code matters. The data comes from guideDic, which
 * must be filled before the view loads; its back_order picks the policy for the badge here and
 * again for the card that opens over the page. Agreeing returns to the page beneath, while the
 * disclaimer link pushes a text page.
 */
#include "earlier/booking/YTBeforeBookingViewController.h"

#include <cstdint>
#include <memory>
#include <string>

#include "account/YTDescriptionViewController.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/PaymentPanel.h"
#include "earlier/booking/ServiceBookingParts.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;
using earlier::PaymentPanel;
using namespace earlier::servicebooking;

namespace {

const Color kBlue = Color::rgb(0, 156, 255);

}  // namespace

// Gives the badge picture's name and the policy text for an id from 1 to 3, running from the
// strictest terms to the mildest. For a cancellation 10 days ahead, id 1 refunds nothing, id 2
// refunds 50% and id 3 refunds 85%. In each tier the shares of traveller, guide and platform add
// up to 100%, which an edit of the texts has to preserve.
std::pair<std::string, std::string> YTBeforeBookingViewController::policy(int64_t id) {
    switch (id) {
        case 1:
            return {"x9_i4",
                    "行程开始前30天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n行程开始前14天以上30天以内取消，"
                    "退还旅行者35%的费用，50%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n行程开始前14天内取消，旅行者已付费用"
                    "不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。"};
        case 2:
            return {"x9_i3",
                    "行程开始前14天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n行程开始前7天以上14天以内取消，退"
                    "还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n行程开始前7天内取消，旅行者已付费用不予退"
                    "还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。"};
        case 3:
            return {"x9_i2",
                    "行程开始前7天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n行程开始前3天以上7天以内取消，退还"
                    "旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n行程开始前3天内取消，旅行者已付费用不予退还，"
                    "其中85%转给小9作为补偿款，剩余的15%作为平台服务费。"};
        default:
            // An unknown id yields two empty strings; the callers test for them and draw no
            // picture or text.
            return {"", ""};
    }
}

void YTBeforeBookingViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H(), cx = W / 2;
    auto bar = addNav("", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(picture("icon_fhano"));
    nav_fengexiaLab->setAlpha(0);
    // The background and the map lie behind the scroll view, so they stay in place while the
    // content moves.
    auto bg = std::make_shared<ImageView>(Rect{0, 0, W, H});
    if (auto ground = imageNamedOrNull("login_bj")) bg->setImage(ground);
    bg->setBackgroundColor(Color::rgb(40, 90, 140));
    root->addSubview(bg);
    auto map = std::make_shared<ImageView>(Rect{0, 0, W, H});
    map->setImage(picture("bg_wmap"));
    root->addSubview(map);
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    // Added after the full-screen scroll view, so the transparent bar lies above it and its back
    // button can be touched.
    root->addSubview(bar);
    auto avatar = std::make_shared<ImageView>(Rect{cx - 40, bar->endY() - 10, 80, 80});
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setBorderColor(Color::white());
    avatar->setBorderWidth(1.5);
    // Half of the 80-point side makes a circle, and the clipping below is what cuts the picture to
    // it.
    avatar->setCornerRadius(40);
    avatar->setClipsToBounds(true);
    loadAvatar(avatar, guideDic["icon"].stringValue());
    scrollView->addSubview(avatar);
    auto name = plainLabel({0, avatar->endY() + 10, W, 20}, guideDic["realName"].stringValue(), 15, Color::white(),
                           TextAlignment::Center);
    scrollView->addSubview(name);
    // The height of 120 is provisional; the frame is set again once the notice has been measured.
    auto bubble = std::make_shared<ImageView>(Rect{20, name->endY() + 10, W - 40, 120});
    if (auto box = picture("chat_box2")) bubble->setImage(box->withCapInsets({40, 35, 35, 35}));
    scrollView->addSubview(bubble);
    auto notice = std::make_shared<Label>(Rect{20, 10, bubble->W() - 40, 100});
    notice->font = Font::system(12);
    notice->numberOfLines = 0;
    notice->setAttributedText(AttributedSpaceStr(3,
                                                 "请在付款前确认已经和我沟通过。\n为确保安全性,所以需要我二次确认。\n\n在你付款后"
                                                 "24小时内,我会选择接受或者拒绝。\n如果拒绝,定金会原额退回到你的账户。\n谢谢您的预订"));
    // Room for the spacing under the last line as well, so nothing is cut.
    const Size fit = notice->sizeThatFits({notice->W(), 8000});
    notice->setFrame({20, 10, notice->W(), fit.height + 12});
    bubble->addSubview(notice);
    // The bubble wraps the notice with 10 points above and below. A measured height of 110 gives a
    // label of 122 that ends at 132, and so a bubble of 142. The rows below read bubble->endY(),
    // so this has to come before them.
    bubble->setFrame({20, name->endY() + 10, W - 40, notice->endY() + 10});
    // The badge needs the picture alone; the text is looked up again when the card opens.
    const auto [badgeImage, text] = policy(guideDic["back_order"].intValue());
    auto badge = std::make_shared<Button>(Rect{cx - 40, bubble->endY() + 40, 80, 80});
    badge->accessibilityIdentifier = "policyBadge";
    // The badge and the text link under it open the same policy card.
    badge->addTarget(this, &YTBeforeBookingViewController::TuiDingCilck, TouchUpInside);
    auto badgeView = std::make_shared<ImageView>(Rect{0, 0, 80, 80});
    if (!badgeImage.empty()) badgeView->setImage(picture(badgeImage));
    // The picture covers the whole button, so it must let touches through to it.
    badgeView->setUserInteractionEnabled(false);
    badge->addSubview(badgeView);
    scrollView->addSubview(badge);
    auto link = std::make_shared<Button>(Rect{cx - 70, badge->endY() + 10, 140, 20});
    link->titleLabel()->font = Font::system(12);
    link->setTitle("点击查看TA的退订政策");
    link->setTitleColor(Color::white());
    link->addTarget(this, &YTBeforeBookingViewController::TuiDingCilck, TouchUpInside);
    scrollView->addSubview(link);
    auto agree = roundButton({20, link->endY() + 40, W - 40, 50}, "同意,下一步", kBlue);
    agree->addTarget(this, &YTBeforeBookingViewController::TongYiCilck, TouchUpInside);
    scrollView->addSubview(agree);
    auto hint = plainLabel({20, agree->endY() + 20, W / 2, 20}, "点击后即刻表示您同意", 10, Color::white(),
                           TextAlignment::Right);
    scrollView->addSubview(hint);
    auto disclaimer = std::make_shared<Button>(Rect{hint->endX(), hint->Y(), 60, 20});
    auto dl = plainLabel({0, 0, 60, 17}, "免责申明", 13, Color::white(), TextAlignment::Center);
    // As with the badge, the label must not take the touch meant for its button.
    dl->setUserInteractionEnabled(false);
    disclaimer->addSubview(dl);
    disclaimer->addSubview(line({0, 17, 60, 1}, Color::white()));
    disclaimer->accessibilityIdentifier = "disclaimer";
    disclaimer->addTarget(this, &YTBeforeBookingViewController::ShenMingCilck, TouchUpInside);
    scrollView->addSubview(disclaimer);
    // The hint is the lowest row together with the disclaimer beside it, so the scrolling height
    // is taken from its end plus a margin of 40.
    scrollView->setContentSize({W, hint->endY() + 40});
}

// Lays the policy card over the whole page. The pieces are created with provisional sizes, the
// text is measured, and the card, its pictures and the container are then framed from the inside
// out. A new overlay is built on each call, so the card follows the current back_order.
void YTBeforeBookingViewController::TuiDingCilck() {
    auto root = view();
    const double W = root->W(), H = root->H();
    tuidingView = std::make_shared<View>(Rect{0, 0, W, H});
    // The overlay stays invisible while it is being laid out, and goes to HideArrow as the last
    // step.
    tuidingView->setAlpha(0);
    auto bg = std::make_shared<ImageView>(tuidingView->bounds());
    bg->setImage(picture("pub_bj11"));
    tuidingView->addSubview(bg);
    root->addSubview(tuidingView);
    auto container = std::make_shared<View>(Rect{0, 0, W, 240});
    auto card = std::make_shared<View>(Rect{10, 20, W - 20, 200});
    card->setBackgroundColor(Color::clear());
    container->addSubview(card);
    // The card is drawn by its top, middle and bottom pictures.
    auto cardPicture = [&](const char* name, EdgeInsets caps) {
        // The pictures are added ahead of the label so that the text lies above them; their real
        // frames wait for the card's height.
        auto v = std::make_shared<ImageView>(Rect{0, 0, card->W(), 40});
        if (auto image = picture(name)) v->setImage(image->withCapInsets(caps));
        card->addSubview(v);
        return v;
    };
    auto cardTop = cardPicture("x9_box2_1", {25, 20, 0, 20});
    auto cardBottom = cardPicture("x9_box2_3", {0, 20, 25, 20});
    auto cardMiddle = cardPicture("x9_box2_2", {0, 0, 0, 0});
    const auto [badgeImage, text] = policy(guideDic["back_order"].intValue());
    // The badge hangs over the card's upper edge: it spans 0 to 80 in the container, while the
    // card starts at 20. The label begins at 70 inside the card, which is 90 in the container and
    // so 10 points below the badge.
    auto badge = std::make_shared<ImageView>(Rect{W / 2 - 40, 0, 80, 80});
    if (!badgeImage.empty()) badge->setImage(picture(badgeImage));
    container->addSubview(badge);
    auto label = std::make_shared<Label>(Rect{10, 70, card->W() - 20, 0});
    label->font = Font::system(12);
    label->numberOfLines = 0;
    // Without a text the label keeps height 0 at 70, and the card comes out 110 high.
    if (!text.empty()) {
        label->setText(text);
        // Measured as the label draws it, so no line is cut off.
        const Size size = label->sizeThatFits({card->W() - 20, 2000});
        label->setFrame({10, 70, card->W() - 20, size.height + 12});
    }
    card->addSubview(label);
    // The 40 points under the label hold the bottom picture and the time-zone remark. A label 112
    // high ends at 182, which makes the card 222 high; the bottom picture then starts at 182 and
    // the middle one fills the 142 points between.
    card->setFrame({10, 20, W - 20, label->endY() + 40});
    cardTop->setFrame({0, 0, card->W(), 40});
    cardBottom->setFrame({0, card->H() - 40, card->W(), 40});
    cardMiddle->setFrame({0, 40, card->W(), std::max(0.0, card->H() - 80)});
    card->addSubview(plainLabel({10, card->H() - 30, card->W() - 20, 20}, "(旅行者时间取消预定日期以北京时间为准)", 12,
                                Color::lightGray(), TextAlignment::Center));
    // Centres the container on the screen. With the 222-point card it is 262 high, and on a screen
    // of 667 it starts at 202.5.
    container->setFrame({0, (H - card->endY() - 20) / 2, W, card->endY() + 20});
    tuidingView->addSubview(container);
    HideArrow(tuidingView);
}

// Until the card has been opened once there is no overlay, and a touch does nothing.
void YTBeforeBookingViewController::touchesBegan(Point) {
    if (tuidingView) ShowArrow(tuidingView);
}

// Agreement is not sent or stored here; the page just pops. Without a navigation controller the
// tap has no effect.
void YTBeforeBookingViewController::TongYiCilck() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTBeforeBookingViewController::ShenMingCilck() {
    // Title and text are filled in before the push, so they are there when the page loads its
    // view. Each paragraph opens with a line break and a tab, which separate and indent it.
    auto page = std::make_shared<YTDescriptionViewController>();
    page->titlStr = "免责声明";
    page->contentStr =
        "\n\t「云途星球」是为出境自由行旅行者提供当地居民服务的平台。"
        "\n\t「云途星球」是中介性质的网络平台，为旅行者与当地小9牵线搭桥，并代收、保管小9的服务费用直至行程结束；小9独立提供服务，"
        "与平台之间不存在雇佣或代理关系。"
        "\n\t出境旅行存在交通事故、战争、自然灾害、罢工、抢劫、疾病、绑架等风险，「云途星球」对此不承担责任，并在出行前为旅行者购买保险。"
        "\n\t旅行者与小9应相互尊重；小9仅提供翻译、讲解和陪同，遇到违法行为请向当地警方报告，「云途星球」将配合警方工作。"
        "\n\t「云途星球」不对用户个人资料的真实性作保证，小9在行程前核实旅行者身份，风险自担。"
        "\n\t旅行者在行程结束后方可评价小9，评价后服务费支付给小9，评价应客观公正。"
        "\n\t平台上小9的信息由用户自行发布，并由其本人负责。"
        "\n\t转载的内容不代表「云途星球」赞同其观点。"
        "\n\t因网络维护或故障、黑客、病毒、停电、罢工、灾害、政府行为等平台无法控制的原因造成服务中断或延迟，「云途星球」不承担责任，"
        "但将尽力减少损失。";
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}
