/*
 * Builds the detail page of one order from guideDic and picks its footer from the order state in
 * stasindxe. For an unpaid order it prepares the payment panel, then asks the server for the
 * order's current row; the answer either starts a countdown beside a pay button or puts up a
 * notice that the order is no longer valid. paymentstats records whether the panel is up, and the
 * back button and the login hook both act on it. If the row request fails because the login has
 * lapsed, it is sent again after the next successful login.
 */
#include "earlier/orders/YTOrderDetailsViewController.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatViewController.h"
#include "earlier/booking/PaymentPanel.h"
#include "earlier/orders/DetailScreen.h"
#include "earlier/orders/OrderCells.h"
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
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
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
#include "rules/ChatRecords.h"
#include "screenkit/YTBaseViewController.h"
#include "rules/AnswerCounts.h"

using namespace plat;

namespace earlier::orders {

namespace {

// Background of the rating and pay buttons. The amount text and the section tag use their own 253,
// 163, 43, so a change here does not reach them.
const Color kOrange = Color::rgb(251, 163, 43);

}  // namespace

// Lays the page out from top to bottom, placing later blocks from the bottom edge of earlier ones.
// guideDic and stasindxe are read while the view loads, so they must be set before that.
void YTOrderDetailsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    const double top = buildHead("订单详情");
    // Spans top - 60 to top + 10. The radius of 35 is half the side of 70, which with clipping
    // turns the picture into a circle.
    auto avatar = std::make_shared<ImageView>(Rect{w - 90, top - 60, 70, 70});
    setImageWithURL(avatar, guideDic["icon"].stringValue());
    avatar->setCornerRadius(35);
    avatar->setClipsToBounds(true);
    avatar->setBorderWidth(1);
    avatar->setBorderColor(Color::white());
    avatar->setBackgroundColor(Color::rgb(230, 230, 230));
    root->addSubview(avatar);
    // As wide as the name needs, up to 160, ending 10 left of the avatar.
    const std::string name = guideDic["realName"].stringValue();
    const Font nameFont = Font::boldSystem(17);
    const Size nameSize = labelAutoCalculateRectWith(name, nameFont, {160, 20});
    const double nameW = std::min(160.0, nameSize.width), nameH = std::min(20.0, nameSize.height);
    makeLabel(root, {w - 100 - nameW, top - 30, nameW, nameH}, nameFont, Color::white(), name)
        ->accessibilityIdentifier = "nameLab";

    // Outer container, three page heights tall, with user scrolling switched off so that a finger
    // cannot move it. The order page fills its first third, and paymentJiemian hands the container
    // to the payment panel.
    totalscrollView = std::make_shared<ScrollView>(Rect{0, top, w, h - top});
    totalscrollView->bounces = false;
    totalscrollView->showsVerticalScrollIndicator = false;
    totalscrollView->scrollEnabled = false;
    totalscrollView->setContentSize({w, 3 * (h - top)});
    root->addSubview(totalscrollView);
    // This inner view is the one the user scrolls. Its content size can only be set at the end,
    // once the height of the services block is known.
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, w, h - top});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    totalscrollView->addSubview(scrollView);
    auto page = scrollView;

    makeLabel(page, {20, 20, 80, 20}, Font::named("Arial-BoldMT", 17), Color::black(), "总金额");
    stateLab = makeLabel(page, {20, 42, 80, 14}, Font::system(10), Color::red(), "");
    auto amount = makeLabel(page, {w - 220, 20, 200, 34}, Font::system(14), Color::gray(), "", TextAlignment::Right);
    {
        const std::string money = guideDic["cny_money"].stringValue();
        AttributedString a(money + "元");
        // Ranges count UTF-16 units and cover the amount alone: for "1280" that is 0 to 4, which
        // leaves the trailing 元 out of the large orange style.
        a.addFont(0, utf16Length(money), Font::named("Arial-BoldMT", 25));
        a.addColor(0, utf16Length(money), Color::rgb(253, 163, 43));
        amount->setAttributedText(a);
    }
    makeLabel(page, {20, 64, 80, 20}, Font::boldSystem(14), Color::black(), "订单编号");
    makeLabel(page, {110, 64, w - 130, 20}, Font::boldSystem(11), Color::rgb(95, 95, 95),
              guideDic["id"].stringValue(), TextAlignment::Right);
    makeLabel(page, {20, 88, 80, 20}, Font::boldSystem(14), Color::black(), "创建时间");
    makeLabel(page, {110, 88, w - 130, 20}, Font::system(11), Color::red(),
              createTimeText(guideDic, "yyy年MM月dd日 HH:mm"), TextAlignment::Right);
    auto dash = huaxuxianView();
    dash->setFrame({10, 118, dash->frame().width(), 3});
    page->addSubview(dash);

    // The height of 300 is provisional; it is replaced below once the bottom of the note is known.
    orderDetailsView = std::make_shared<View>(Rect{0, 130, w, 300});
    orderDetailsView->accessibilityIdentifier = "orderDetailsView";
    page->addSubview(orderDetailsView);
    auto tag = makeLabel(orderDetailsView, {20, 10, 60, 15}, Font::system(12), Color::white(), "订单详情",
                         TextAlignment::Center);
    tag->setBackgroundColor(Color::rgb(253, 163, 43));
    tag->setCornerRadius(8);
    tag->setClipsToBounds(true);
    // An empty note reads "暂无消息"; an order without one shows nothing there.
    const Value& remark = guideDic["remark"];
    const std::string remarkText = remark.isNull() ? "" : (remark.stringValue().empty() ? "暂无消息" : remark.stringValue());
    pageblocks::ServiceDays::Look look{{"x9_icon11", "x9_icon12", "x9_icon13"}, 160, true};
    look.iconFrames = pageblocks::kServiceIcons;
    // Computed from the same frames as the icons, so moving an icon in kServiceIcons is taken into
    // account for its count as well.
    look.countFrames = pageblocks::countsBeside(pageblocks::kServiceIcons);
    look.remarkIcon = {20, 10, 46, 41};
    days_ = pageblocks::ServiceDays::build(*this, orderDetailsView, 30, w, guideDic, look, remarkText);
    days_->nameViewsOf(*this);
    // beizhuView is not assigned in this method itself, so the build and naming calls above have
    // to run before its frame is read.
    orderDetailsView->setFrame({0, 130, w, beizhuView->frame().maxY()});
    double y = orderDetailsView->frame().maxY() + 20;

    // The four actions.
    queryView = std::make_shared<View>(Rect{10, y, w - 20, 70});
    queryView->setTag(72000);
    queryView->accessibilityIdentifier = "queryView";
    page->addSubview(queryView);
    static const char* icons[] = {"lianxi1", "x9_i4", "", "lianxi2"};
    static const char* names[] = {"联系小9", "退订政策", "", "客服帮助"};
    const double cw = (w - 20) / 4;
    // The third slot has no icon, mark or caption and leaves a gap in the row. It still gets a
    // button, tagged 902, which queryCilck ignores. With w = 320 each cell is 75 wide and the gap
    // starts at 150.
    for (int i = 0; i < 4; ++i) {
        auto cell = std::make_shared<View>(Rect{cw * i, 0, cw, 70});
        queryView->addSubview(cell);
        std::string icon = icons[i];
        // The refund policy cell prefers the order's own policy picture to the stock icon, and
        // likewise passes the order's policy level as the mark, with 退 used when there is none.
        if (i == 1 && !policyPicture(guideDic).empty()) icon = policyPicture(guideDic);
        static const char* marks[] = {"聊", "退", "", "客"};
        if (!icon.empty())
            cell->addSubview(pictureOr(icon, {(cw - 34) / 2, 6, 34, 34}, i == 1 && !policyLevel(guideDic).empty()
                                                                          ? policyLevel(guideDic) : marks[i],
                                       i == 1 ? Color::rgb(242, 99, 101) : Color::rgb(31, 132, 223)));
        makeLabel(cell, {0, 44, cw, 20}, Font::system(12), Color::darkGray(), names[i], TextAlignment::Center);
        // Clear and added last, so it lies over the icon and caption and takes taps anywhere in
        // the cell.
        auto b = std::make_shared<Button>(Rect{0, 0, cw, 70});
        b->setBackgroundColor(Color::clear());
        // queryCilck tells the actions apart by this tag alone, so the order of the arrays above
        // and its case numbers must change together.
        b->setTag(900 + i);
        b->accessibilityIdentifier = "query" + std::to_string(900 + i);
        b->addTarget(this, &YTOrderDetailsViewController::queryCilck, TouchUpInside);
        cell->addSubview(b);
    }
    y = queryView->frame().maxY() + 20;

    paymentView = std::make_shared<View>(Rect{0, y, w, 50});
    page->addSubview(paymentView);
    page->setContentSize({w, y + 50});
    // 1 means the order page is showing, 2 that the payment panel is up. It is set before the
    // switch because paymentJiemian passes it to the panel.
    paymentstats = 1;
    // Only state 1 needs the server; its footer stays empty until the row arrives. States 3 and 4
    // use a button without a target as a plain notice, and a value outside 1 to 4 leaves both
    // footer and state label blank.
    switch (stasindxe) {
        case 1:
            stateLab->setText("未付款");
            paymentJiemian();
            LoadDatas();
            break;
        case 2: {
            stateLab->setText("已付款");
            stateLab->textColor = Color::rgb(0, 156, 255);
            auto b = makeButton(paymentView, {0, 0, w, 50}, "立即评价", kOrange);
            b->addTarget(this, &YTOrderDetailsViewController::EvaluationCilck, TouchUpInside);
            break;
        }
        case 3:
            stateLab->setText("已付款");
            stateLab->textColor = Color::rgb(0, 156, 255);
            makeButton(paymentView, {0, 0, w, 50}, "订单已完成", Color::rgb(0, 156, 255));
            break;
        case 4:
            stateLab->setText("未付款");
            makeButton(paymentView, {0, 0, w, 50}, "订单已过期", Color::rgb(0, 156, 255));
            break;
        default: break;
    }
}

// Asks for a single page just long enough to reach this order's place in the list: indexPath 12
// gives a pageSize of 13, which covers rows 0 to 12.
void YTOrderDetailsViewController::LoadDatas() {
    Value args = Value::object({{"pageSize", std::to_string(indexPath + 1)}, {"pageNo", "1"}, {"type", "4"}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/order/list"), "POST", paramDic(args), self(),
                                    handler(&YTOrderDetailsViewController::rowAnswered),
                                    handler(&YTOrderDetailsViewController::rowFailed), view());
}

void YTOrderDetailsViewController::rowAnswered(const Value& answer) {
    // The order is looked up by its number: the rows before it may have been
    // paid or expired since the list was loaded.
    const std::string id = guideDic["id"].stringValue();
    for (const auto& r : answer["respBody"].items()) {
        // An empty id never matches; without that test, an order lacking a number would pair up
        // with a row that lacks one too.
        if (!id.empty() && r["id"].stringValue() == id) {
            // Both limits fit an int, and the lower one is negative, so a time that has already
            // run out is not turned away here.
            showPayPart(rules::boundedInt(r["seconds"], -(1 << 30), 1 << 30));
            return;
        }
    }
    // Reached when no row matches, an empty list included. No countdown starts and the button has
    // no target, so payment cannot be opened from this page.
    makeButton(paymentView, {0, 0, paymentView->bounds().width(), 50}, "订单已失效", Color::rgb(182, 182, 182));
}

// A lapsed login is remembered so that LoginSuccessful can repeat the request. Any other failure
// is shown to the user and the footer stays empty.
void YTOrderDetailsViewController::rowFailed(const Value& failure) {
    if (loginAgainIfLapsed(failure)) {
        lapsed_ = true;
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

// viewDidLoad calls this for state 1 only, which is why the other methods test panel before they
// use it.
void YTOrderDetailsViewController::paymentJiemian() {
    buildPanel(earlier::PaymentPanel::Host::OrderDetails, paymentstats, totalscrollView);
}

void YTOrderDetailsViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // The panel goes first: if it had a request of its own to repeat, this login is used up by
    // that and lapsed_ keeps its value.
    if (panel && panel->repeatAfterLogin()) return;
    // The row is fetched again only while the panel is down. The flag is cleared before the
    // request so that a second lapse can set it anew and a later login does not reload without
    // cause.
    if (lapsed_ && paymentstats == 1) {
        lapsed_ = false;
        LoadDatas();
    }
}

// Adds both halves of the footer without clearing it first. That holds because the request is
// repeated only after a failed answer, when the footer is still empty.
void YTOrderDetailsViewController::showPayPart(int seconds) {
    const double w = paymentView->bounds().width();
    auto left = std::make_shared<View>(Rect{0, 0, w / 2, 50});
    left->setBackgroundColor(Color::rgb(30, 129, 220));
    paymentView->addSubview(left);
    makeLabel(left, {0, 5, w / 2, 10}, Font::system(10), Color::white(), "订单有效时间", TextAlignment::Center);
    shijianLab = makeLabel(left, {0, 15, w / 2, 30}, Font::boldSystem(17), Color::white(), minutesSecondsText(seconds),
                           TextAlignment::Center);
    shijianLab->accessibilityIdentifier = "shijianLab";
    auto pay = makeButton(paymentView, {w / 2, 0, w / 2, 50}, "立即支付", kOrange);
    pay->addTarget(this, &YTOrderDetailsViewController::PayCilck, TouchUpInside);
    // The screen owns the countdown and the countdown keeps the callback, so a strong pointer here
    // would form a cycle and the screen would never be freed.
    std::weak_ptr<YTOrderDetailsViewController> weak =
        std::static_pointer_cast<YTOrderDetailsViewController>(shared_from_this());
    // Start only after shijianLab is assigned, as the callback uses it untested. Inside the
    // callback, left is the remaining seconds, not the view of that name above.
    countdown.start(seconds, [weak](int left) {
        if (auto me = weak.lock()) me->shijianLab->setText(minutesSecondsText(left));
    });
}

// The countdown only shows the time left: at 0 the button still opens the
// panel, and the server's answer to the payment decides.
void YTOrderDetailsViewController::PayCilck(ViewPtr) {
    if (!panel) return;
    // From here on the back button closes the panel instead of leaving, and a login no longer
    // reloads the row.
    paymentstats = 2;
    panel->slideIn();
}

// With the panel up, the first press only slides it out and returns to state 1; the next press
// leaves the screen.
void YTOrderDetailsViewController::backClick(ViewPtr sender) {
    if (paymentstats == 2) {
        paymentstats = 1;
        if (panel) panel->slideOut();
        return;
    }
    YTBaseViewController::backClick(sender);
}

void YTOrderDetailsViewController::queryCilck(ViewPtr sender) {
    if (!sender) return;
    switch (sender->tag()) {
        case 900: openChat(*this, guideDic, "area_id"); break;
        case 901: tuidingCilck(sender); break;
        case 903: {
            auto accounts = chatrecords::ServiceChatAccountList();
            // Help uses the second service account, so with fewer than two in the list the tap
            // does nothing.
            if (accounts.size() < 2) return;
            push(*this, ChatViewController::initWithChatter(accounts[1], false));
            break;
        }
        default: break;
    }
}

void YTOrderDetailsViewController::EvaluationCilck(ViewPtr) {
    // The message warns that rating pays the service fee out to the guide, hence the question
    // before anything is sent.
    confirmRating("是否立即评论？评论以后您的服务费将直接打入小9账上，请您完成行程以后再评论哦。 ");
}

}  // namespace earlier::orders
