// The featured-line order page, the order-placed page, the guests list and
// the guest itinerary message.

#include <algorithm>

#include "screenkit/WebBridge.h"
#include "booking/YTChoicePaymentViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "earlier/orders/EarlierOrderScreens.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Keyboard.h"

using namespace plat;

namespace earlier::orders {

namespace {

// The label is added to the given view before it is returned, so callers can ignore the result or
// use it to measure the text and correct the frame. The rectangle is in the coordinates of that
// parent view.
LabelPtr makeLabel(const ViewPtr& in, Rect r, const Font& font, Color color, const std::string& text,
                   TextAlignment align = TextAlignment::Left) {
    auto l = std::make_shared<Label>(r);
    l->font = font;
    l->textColor = color;
    l->textAlignment = align;
    l->setText(text);
    in->addSubview(l);
    return l;
}

// Title colour is fixed to white, so the background passed in has to contrast with it. The caller
// attaches the action itself through the returned button.
ButtonPtr makeButton(const ViewPtr& in, Rect r, const std::string& title, Color background) {
    auto b = std::make_shared<Button>(r);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->setBackgroundColor(background);
    in->addSubview(b);
    return b;
}

// Without a navigation controller nothing is pushed and the new screen is dropped when the
// caller's pointer goes.
void push(ViewController& from, const ViewControllerPtr& vc) {
    if (auto nav = from.navigationController()) nav->pushViewController(vc, true);
}

// The service blocks of a guest card or the order-placed page: icon, count and
// the days month by month; returns the bottom.
double serviceBlocks(const ViewPtr& in, double y, double w, const Value& order, const char* const icons[3],
                     double dayWidth) {
    // Each kind names the order field with its days, the field with its count and the unit written
    // after the count. The order of kinds, names and the caller's icons must agree, since one
    // index k reads all three.
    struct Kind {
        const char *dates, *num, *unit;
    };
    const Kind kinds[] = {{"tp_run_date", "tp_run_num", "人"}, {"tp_car_date", "tp_car_num", "人"},
                          {"serve_pp_date", "pp_num", "次"}};
    for (size_t k = 0; k < 3; ++k) {
        auto days = fieldDays(order, kinds[k].dates);
        // A kind without days takes no room: y stays as it is and the next block moves up into its
        // place. If all three are empty, the y passed in is returned unchanged.
        if (days.empty()) continue;
        // The height of 100 is provisional. The block clips its content, so the frame has to be
        // set again below once the rows are known, or later months would be cut off.
        auto block = std::make_shared<View>(Rect{0, y, w, 100});
        block->setClipsToBounds(true);
        in->addSubview(block);
        static const char* names[] = {"徒步", "带车", "接机"};
        block->addSubview(pictureOr(icons[k], {22, 12, 40, 40}, names[k], Color::rgb(31, 132, 223)));
        makeLabel(block, {20, 54, 80, 20}, Font::system(14), Color::rgb(31, 132, 223),
                  std::string("共") + order[kinds[k].num].stringValue() + kinds[k].unit);
        // The right column has its own running offset. One month whose days fit in 24 points goes
        // 10, 25 after the heading, 49 at the row's bottom and 54 after the gap. A second such
        // month ends at 98.
        double by = 10;
        for (const auto& group : YTBaseViewController::GroupingDate(days)) {
            makeLabel(block, {w - dayWidth - 20, by, dayWidth, 15}, Font::system(12), Color::gray(), monthHeading(group));
            by += 15;
            std::string text;
            // Drops the first six characters, year and month, since the heading above already
            // gives the month: 20151222 becomes 22. The days of one month are joined by single
            // spaces into one label.
            for (const auto& d : group) text += (text.empty() ? "" : " ") + utf16SubstringFrom(d, 6);
            // The cell is loaded just to read how far its date label is inset, and is not added to
            // the page. The inset shifts the day numbers to the right of the month heading.
            auto cell = YTOrederDetailsTableViewCell::loadFromNib();
            auto l = makeLabel(block, {w - dayWidth - 20 + cell->dateLab->frame().minX(), by, dayWidth, 24},
                               Font::system(20), Color::rgb(31, 132, 223), text);
            l->numberOfLines = 0;
            l->accessibilityIdentifier = "dayRow";
            // Measured against a height of 5000 so that a long list of days can wrap within
            // dayWidth. The row keeps at least 24 points, and the next month starts 5 points below
            // the real bottom.
            const Size fit = YTBaseViewController::labelAutoCalculateRectWith(text, l->font, {dayWidth, 5000});
            l->setFrame({l->frame().minX(), by, dayWidth, std::max(24.0, fit.height)});
            by = l->frame().maxY() + 5;
        }
        // The icon ends at 52 and the count label at 74, so a block with a single short month (by
        // = 54) still needs 80 points to show both. With two short months by = 98 decides the
        // height.
        block->setFrame({0, y, w, std::max(by, 80.0)});
        y = block->frame().maxY();
    }
    return y;
}

// The remark block; returns the bottom.
double remarkBlock(YTBaseViewController& screen, const ViewPtr& in, double y, double w, const std::string& remark,
                   double textWidth) {
    // As in serviceBlocks, the height is a first guess and is replaced when the text has been
    // measured.
    auto block = std::make_shared<View>(Rect{0, y, w, 60});
    block->setClipsToBounds(true);
    in->addSubview(block);
    block->addSubview(pictureOr("pay_icon5", {22, 10, 40, 40}, "备注", Color::rgb(253, 163, 43)));
    // An empty remark is replaced before measuring, so the size belongs to the text that is really
    // shown.
    const std::string text = remark.empty() ? "暂无消息" : remark;
    auto l = makeLabel(block, {w - textWidth - 20, 20, textWidth, 20}, Font::system(11), Color::gray(), text);
    l->numberOfLines = 0;
    const Size fit = YTBaseViewController::labelAutoCalculateRectWith(text, l->font, {textWidth, 3000});
    l->setFrame({w - textWidth - 20, 20, textWidth, std::max(fit.height, 14.0)});
    // The text starts at 20, so a measured height of 40 ends at 60, exactly where the fixed height
    // stops being enough. A height of 30 gives a block of 60, and a height of 75 gives one of 95.
    block->setFrame({0, y, w, fit.height < 40 ? 60 : l->frame().maxY()});
    // The dashed line is placed after the block has its final frame, because its position is taken
    // from the block's height: in a block of 60 it sits at 57.
    auto dash = screen.huaxuxianView();
    dash->setFrame({10, block->bounds().height() - 3, w - 20, 3});
    block->addSubview(dash);
    return block->frame().maxY();
}

// Shared by the order-placed page and the guests list. A number that dialableNumber rejects ends
// in an alert and no address is loaded.
void dialNumber(YTBaseViewController& screen, const std::string& number) {
    auto dialable = dialableNumber(number);
    if (!dialable) {
        screen.alertString("电话号码无效");
        return;
    }
    // The web view is made on the first call, stored in the screen and used again for later calls.
    // Being a field, it outlives this function while the tel: request is handled. It has no size
    // and is not added to the page.
    if (!screen.phoneCallWebView) screen.phoneCallWebView = std::make_shared<WebView>(Rect{0, 0, 0, 0});
    screen.phoneCallWebView->loadRequest("tel:" + *dialable);
}

}  // namespace

// ---- featured-line order page ----

std::string YTOrderDetailsThreeViewController::pageAddress(const Value& order) {
    // The id is percent-encoded so that a character such as & or # in it stays part of the value
    // instead of changing the query.
    return WebBridge::serverPageAddress("/seline/detail?orderid=" + percentEncode(order["id"].stringValue()));
}

// Both dataDic and stactStr are read here, so the code that opens the screen has to set them
// before the view loads.
void YTOrderDetailsThreeViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->addSubview(addNav("订单详情", kLeftBack, kNone));
    // The pay bar exists just for the status text "0". The same flag shortens the web view by 60
    // points, so that the page ends where the bar begins.
    const bool payBar = stactStr == "0";
    webView = std::make_shared<WebView>(Rect{0, kBarHeight, w, h - kBarHeight - (payBar ? 60 : 0)});
    // Set before loadRequest, so that the first page load already passes through
    // webViewShouldStartLoadWithRequest.
    webView->setDelegate(sharedAs<WebViewDelegate>(this));
    webView->scalesPageToFit = true;
    webView->scrollView()->bounces = false;
    webView->scrollView()->showsVerticalScrollIndicator = false;
    webView->setBackgroundColor(Color::clear());
    root->addSubview(webView);
    webView->loadRequest(pageAddress(dataDic));
    // Everything after this line builds the pay bar; for other statuses the page is complete here.
    if (!payBar) return;
    auto bar = std::make_shared<View>(Rect{0, h - 60, w, 60});
    bar->setBackgroundColor(Color::white());
    bar->accessibilityIdentifier = "payBar";
    root->addSubview(bar);
    auto line = std::make_shared<View>(Rect{0, 0, w, 1});
    line->setBackgroundColor(Color::rgb(216, 216, 216));
    bar->addSubview(line);
    auto total = makeLabel(bar, {0, 0, w * 0.7 - 20, 60}, Font::system(14), Color::rgb(50, 50, 50), "",
                           TextAlignment::Right);
    const std::string amount = "￥" + dataDic["cny_money"].stringValue();
    // Ranges are counted in UTF-16 units, not in the bytes of the std::string. The caption has 3
    // units, so the amount starts at 3; for cny_money "120" the amount is "￥120" and its range is
    // 4 units long. A changed caption needs changed offsets.
    AttributedString a("合计：" + amount);
    a.addFont(0, 3, Font::system(14));
    a.addColor(0, 3, Color::rgb(50, 50, 50));
    a.addFont(3, utf16Length(amount), Font::system(20));
    a.addColor(3, utf16Length(amount), Color::rgb(250, 90, 93));
    total->setAttributedText(a);
    makeButton(bar, {w * 0.7, 1, w * 0.3, 59}, "立即支付", Color::rgb(0, 156, 255))
        ->addTarget(this, &YTOrderDetailsThreeViewController::reservationsCilck, TouchUpInside);
}

// The payment screen receives the same order that this page was opened with. Its fields are filled
// before the push, while no view of it has been shown.
void YTOrderDetailsThreeViewController::reservationsCilck(ViewPtr) {
    auto pay = std::make_shared<YTChoicePaymentViewController>();
    pay->guideDic = dataDic;
    pay->isChoice = false;
    push(*this, pay);
}

bool YTOrderDetailsThreeViewController::webViewShouldStartLoadWithRequest(WebView& wv, const std::string& url,
                                                                          WebViewNavigationType) {
    // Commands are obeyed only from pages of the configured server.
    return WebBridge::route(wv, url, false, [this](const std::string& command, const std::string&) {
        // goToNext requests the featured line and opens its page when the answer arrives.
        // getSession is answered by running setSession in the page with the value of
        // net::UserIDTime(). Another command has no effect here; whether the address is then
        // loaded is decided by the result of WebBridge::route.
        if (command == "goToNext") LoadDatas();
        else if (command == "getSession") webView->stringByEvaluatingJavaScriptFromString(WebBridge::scriptCall("setSession", net::UserIDTime()));
    });
}

// gameID is sent only if the order carries game_id; without it the request still goes out, minus
// that argument. The method takes its input from dataDic alone, which lets LoginSuccessful repeat
// it without saved arguments.
void YTOrderDetailsThreeViewController::LoadDatas() {
    Value args = Value::object();
    if (dataDic.has("game_id")) args.set("gameID", dataDic["game_id"].stringValue());
    net::RQHttpKit::AsyncRequestApi("/enjoy/getGameByID", "POST", paramDic(args), self(),
                                    handler(&YTOrderDetailsThreeViewController::lineAnswered),
                                    handler(&YTOrderDetailsThreeViewController::lineFailed), view());
}

void YTOrderDetailsThreeViewController::lineAnswered(const Value& answer) {
    auto page = std::make_shared<YTChoiceDetailViewController>();
    page->dataDic = answer["respBody"];
    push(*this, page);
}

// When loginAgainIfLapsed takes over, no message is shown. The flag records that a request is
// still owed, and LoginSuccessful sends it again.
void YTOrderDetailsThreeViewController::lineFailed(const Value& failure) {
    if (loginAgainIfLapsed(failure)) {
        lapsed_ = true;
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

// A login with nothing pending stops after the base class has handled it. The flag is cleared
// before the request is repeated, so that if this one fails for the same reason, lineFailed can
// set it again.
void YTOrderDetailsThreeViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!lapsed_) return;
    lapsed_ = false;
    LoadDatas();
}

// ---- order-placed page ----

void YTOrderSuccessViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    // The picture's height follows from the width: a screen 320 wide gets a picture 128 high, and
    // the scroll view below takes what is left of the screen.
    auto head = std::make_shared<ImageView>(Rect{0, 0, w, w / 2.5});
    head->setImage(imageNamed("toooopimg"));
    head->setBackgroundColor(Color::rgb(31, 132, 223));
    root->addSubview(head);
    // Added after the picture and made transparent, so the title bar lies on top of the picture
    // and lets it show through. The button and the divider are touched only after addNav, and only
    // if they are there.
    auto bar = addNav("", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    if (nav_leftBtn) nav_leftBtn->setImage(imageNamed("icon_fhano"));
    if (nav_fengexiaLab) nav_fengexiaLab->setAlpha(0);
    root->addSubview(bar);

    scrollView = std::make_shared<ScrollView>(Rect{0, head->frame().maxY(), w, h - head->frame().maxY()});
    scrollView->bounces = false;
    root->addSubview(scrollView);
    auto page = scrollView;
    // y is the running bottom of the page. Each section starts at y and moves it on, so a section
    // added in between must do the same or it will be overlapped.
    double y = 10;
    struct Line {
        const char* caption;
        std::string value;
        Font font;
        Color color;
    };
    // The total has an empty value because its text has two styles and is set as attributed text
    // inside the loop.
    const Line lines[] = {
        {"出行时间", startDayText(guideDic, "yyyy-MM-dd开始"), Font::boldSystem(17), Color::rgb(242, 99, 101)},
        {"出行地点", guideDic["area_name"].stringValue(), Font::boldSystem(17), Color::rgb(86, 86, 86)},
        {"总金额", "", Font::named("Arial-BoldMT", 17), Color::rgb(253, 163, 43)},
        {"订单编号", guideDic["id"].stringValue(), Font::system(11), Color::gray()}};
    for (const auto& line : lines) {
        makeLabel(page, {20, y, 80, 22}, Font::boldSystem(12), Color::black(), line.caption);
        auto v = makeLabel(page, {w - 250, y, 230, 22}, line.font, line.color, line.value, TextAlignment::Right);
        // The caption is a const char*, so it is turned into a std::string to compare characters
        // instead of addresses. The test depends on the caption text: a changed caption in the
        // table must be changed here too, or the amount stays blank.
        if (std::string(line.caption) == "总金额") {
            const std::string money = guideDic["cny_money"].stringValue();
            // The amount and its unit get separate ranges. For "300" the large style covers units
            // 0 to 2 and the small grey one covers the single unit at 3.
            AttributedString a(money + "元");
            a.addFont(0, utf16Length(money), Font::named("Arial-BoldMT", 17));
            a.addColor(0, utf16Length(money), Color::rgb(253, 163, 43));
            a.addFont(utf16Length(money), 1, Font::system(12));
            a.addColor(utf16Length(money), 1, Color::gray());
            v->setAttributedText(a);
        }
        // Rows are 22 high with a gap of 10. Four rows take y from 10 to 138.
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
    hello->numberOfLines = 0;
    // The greeting may wrap differently with the screen width, so the label is sized from the
    // measured text first and the bubble then from the label's bottom plus 5.
    const Size hs = labelAutoCalculateRectWith(greeting, hello->font, {w - 120, 1000});
    hello->setFrame({10, 5, w - 120, hs.height});
    bubble->setFrame({80, y + 5, w - 100, hello->frame().maxY() + 5});
    // The taller of bubble and avatar decides where the next section starts. A text 30 high gives
    // a bubble ending at y + 45, so the avatar's y + 50 wins and the section begins at y + 60.
    y = std::max(bubble->frame().maxY(), avatar->frame().maxY()) + 10;

    auto details = std::make_shared<View>(Rect{0, y, w, 300});
    page->addSubview(details);
    auto tag = makeLabel(details, {20, 10, 60, 15}, Font::system(12), Color::white(), "订单详情", TextAlignment::Center);
    tag->setBackgroundColor(Color::rgb(253, 163, 43));
    tag->setCornerRadius(8);
    tag->setClipsToBounds(true);
    // Same order as the kinds in serviceBlocks: walking, car, airport pickup.
    static const char* const icons[3] = {"f1", "f2", "x9_icon_feiji"};
    // Starts at 30, just below the tag that ends at 25. The bottom of the service blocks is where
    // the remark begins, and the remark's bottom becomes the height of the whole section,
    // replacing the provisional 300.
    double dy = serviceBlocks(details, 30, w, guideDic, icons, 160);
    dy = remarkBlock(*this, details, dy, w, guideDic["remark"].stringValue(), 160);
    details->setFrame({0, y, w, dy});
    y = details->frame().maxY();

    auto check = std::make_shared<View>(Rect{0, y, w, 70});
    page->addSubview(check);
    auto contact = makeButton(check, {20, 10, 135, 40}, "小9联系方式", Color::rgb(253, 156, 40));
    contact->setCornerRadius(15);
    contact->titleLabel()->font = Font::boldSystem(14);
    contact->addTarget(this, &YTOrderSuccessViewController::CheckCilck, TouchUpInside);
    auto ok = makeButton(check, {w - 155, 10, 135, 40}, "确认", Color::rgb(31, 132, 223));
    ok->setCornerRadius(15);
    ok->titleLabel()->font = Font::boldSystem(14);
    ok->addTarget(this, &YTOrderSuccessViewController::qurenCilck, TouchUpInside);
    // Set last, because the buttons' bottom is known only after all the sections above have been
    // measured.
    page->setContentSize({w, check->frame().maxY()});
}

// Going back is treated like the confirm button, so both ways out pass the same passport check and
// lead to the root screen instead of the previous one.
void YTOrderSuccessViewController::backClick(ViewPtr sender) { qurenCilck(sender); }

// Leaves at once if no check was asked for or if pasp_stat is 1 or 3. Otherwise the flag is
// cleared first, so the reminder comes once: with isVerification set and pasp_stat 0, the first
// press shows the alert and schedules the passport screen, and a second press goes to the root.
void YTOrderSuccessViewController::qurenCilck(ViewPtr) {
    auto nav = navigationController();
    const int64_t passport = net::SignedInState::user()["pasp_stat"].intValue();
    if (!isVerification || passport == 3 || passport == 1) {
        if (nav) nav->popToRootViewControllerAnimated(true);
        return;
    }
    isVerification = false;
    alertString("为了保证你的财产安全请你进行护照验证！");
    // The delayed call holds the screen weakly, so waiting does not keep it alive. After two
    // seconds it does nothing if the screen is gone or is no longer in a navigation controller.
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

// The number is the phoneType prefix followed by user_id, the same text that the contact card
// shows and CallCilck dials. An empty optional means it cannot be dialled.
std::optional<std::string> YTOrderSuccessViewController::guidePhone() const {
    return dialableNumber(guideDic["phoneType"].stringValue() + guideDic["user_id"].stringValue());
}

// Builds the contact card anew on each press from guideDic. A card still on screen is removed
// first, so two never lie on top of each other.
void YTOrderSuccessViewController::CheckCilck(ViewPtr) {
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    if (contactView) contactView->removeFromSuperview();
    contactView = std::make_shared<View>(Rect{0, 0, w, h});
    contactView->setAlpha(0);
    contactView->accessibilityIdentifier = "contactView";
    auto dim = std::make_shared<ImageView>(Rect{0, 0, w, h});
    dim->setImage(imageNamed("pub_bj11"));
    dim->setBackgroundColor(Color::rgb(0, 0, 0, 0.5));
    contactView->addSubview(dim);
    // Centred on the screen: with 320 by 568 points the card starts at (20, 104).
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
    // Added after the cover because it overlaps it: the cover ends at 100 and the portrait reaches
    // from 60 to 120. In the reverse order its upper part would be hidden.
    auto icon = std::make_shared<ImageView>(Rect{110, 60, 60, 60});
    icon->setTag(3601);
    icon->setCornerRadius(30);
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
    // Captions take the tags 3603 to 3606 and values 3607 to 3610, right before the buttons' 3611
    // and 3612. A fifth row would collide with these numbers. The rows lie 30 apart from 156, so
    // the last ends at 270, above the buttons at 300.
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
    // In spite of its name, HideArrow is the call made when an overlay opens, and ShowArrow the
    // one when it closes. The overlay is added with alpha 0 before it is handed over.
    HideArrow(contactView);
}

// The card stays open while dialling; only OutCilck closes it.
void YTOrderSuccessViewController::CallCilck(ViewPtr) {
    dialNumber(*this, guideDic["phoneType"].stringValue() + guideDic["user_id"].stringValue());
}

// The field is reset after closing, so a second tap finds no card and returns.
void YTOrderSuccessViewController::OutCilck(ViewPtr) {
    if (!contactView) return;
    ShowArrow(contactView);
    contactView.reset();
}

// ---- guests ----

namespace {

// The layout inside is fixed for 80 by 120 points, the same as itemSize in viewDidLoad; change
// both together. The portrait ends at 64, and the three text lines follow without gaps from 66 to
// 116.
class YTGuideGuestCollectionViewCell : public CollectionViewCell {
public:
    YTGuideGuestCollectionViewCell() : CollectionViewCell(Rect{0, 0, 80, 120}) {
        nameImgView = std::make_shared<ImageView>(Rect{10, 4, 60, 60});
        nameImgView->accessibilityIdentifier = "nameImgView";
        contentView()->addSubview(nameImgView);
        nameLab = makeLabel(contentView(), {0, 66, 80, 18}, Font::system(13), Color::black(), "", TextAlignment::Center);
        dateLab = makeLabel(contentView(), {0, 84, 80, 16}, Font::system(10), Color::gray(), "", TextAlignment::Center);
        dayLab = makeLabel(contentView(), {0, 100, 80, 16}, Font::system(10), Color::gray(), "", TextAlignment::Center);
    }
    PLAT_CLASS_NAME(YTGuideGuestCollectionViewCell)
    ImageViewPtr nameImgView;
    LabelPtr nameLab, dateLab, dayLab;
};

// Used by the grid and by the guest card. The default picture is set explicitly for an empty
// address, which also replaces whatever a reused cell was showing.
void guestIcon(const ImageViewPtr& view, const Value& guest) {
    const std::string icon = guest["icon"].stringValue();
    if (icon.empty()) view->setImage(imageNamed("me_pass_img1"));
    else setImageWithURL(view, icon);
}

}  // namespace

// A guest without service days counts as not ended. The last day itself still belongs to the trip:
// with 20151222 as the last day, the result is false on 20151222 and true from 20151223.
bool YTGuideGuestViewController::ended(const Value& guest) {
    auto days = serviceDays(guest);
    if (days.empty()) return false;
    // In the yyyyMMdd form the greatest text is also the latest date, so the days need not be
    // sorted. The list was checked for being empty above, which dereferencing the result requires.
    const std::string last = *std::max_element(days.begin(), days.end());
    // Today comes from the guest record's SYS_TIME, not from the device clock. The value is
    // divided by 1000 to turn milliseconds into seconds.
    const std::string today = formatDate(Date(guest["SYS_TIME"].intValue() / 1000), "yyyyMMdd");
    return Value(last).intValue() < Value(today).intValue();
}

void YTGuideGuestViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->addSubview(addNav("我的客人", kLeftBack, kNone));
    auto layout = std::make_shared<FlowLayout>();
    layout->itemSize = {80, 120};
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 10;
    layout->sectionInset = {10, 10, 10, 10};
    collectionView = std::make_shared<CollectionView>(Rect{0, kBarHeight, w, h - kBarHeight}, layout);
    collectionView->setBackgroundColor(Color::clear());
    // The name "Cell" has to match the one used in cellForItemAtIndexPath, where cells are fetched
    // by it.
    collectionView->registerClass<YTGuideGuestCollectionViewCell>("Cell");
    collectionView->setDataSource(sharedAs<CollectionViewDataSource>(this));
    collectionView->setDelegate(sharedAs<CollectionViewDelegate>(this));
    root->addSubview(collectionView);
    // Called last, since answered works on collectionView and needs it to exist.
    LoadData();
}

void YTGuideGuestViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/getguests"), "POST", Value::object(), self(),
                                    handler(&YTGuideGuestViewController::answered),
                                    handler(&YTGuideGuestViewController::failed), view());
}

void YTGuideGuestViewController::answered(const Value& answer) {
    // The list is rebuilt, not extended, so loading again after a login does not show guests
    // twice. Entries that are not objects are left out, and row numbers then refer to this
    // filtered list.
    dateArray = Value::array();
    for (const auto& r : answer["respBody"].items())
        if (r.isObject()) dateArray.push(r);
    // The old notice is removed before a new one may be made, so repeated empty answers do not
    // pile up and a filled answer clears it.
    if (emptyView_) emptyView_->removeFromSuperview();
    emptyView_.reset();
    if (dateArray.count() == 0) {
        emptyView_ = noData("暂无数据");
        const Rect f = emptyView_->frame();
        const Rect cf = collectionView->bounds();
        // Centred in the grid: a notice of 100 by 40 in an area of 320 by 500 lands at (110, 230).
        emptyView_->setFrame({(cf.width() - f.width()) / 2, (cf.height() - f.height()) / 2, f.width(), f.height()});
        collectionView->addSubview(emptyView_);
    }
    // Comes after dateArray is complete, because the reload asks for its count and reads its
    // entries.
    collectionView->reloadData();
}

// Works with LoginSuccessful as on the order page: a lapsed login sets the flag in place of a
// message, and the next login loads the list again.
void YTGuideGuestViewController::failed(const Value& failure) {
    if (loginAgainIfLapsed(failure)) {
        lapsed_ = true;
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

void YTGuideGuestViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!lapsed_) return;
    lapsed_ = false;
    LoadData();
}

int YTGuideGuestViewController::numberOfItemsInSection(CollectionView&, int) { return int(dateArray.count()); }

CollectionViewCellPtr YTGuideGuestViewController::cellForItemAtIndexPath(CollectionView& cv, const IndexPath& indexPath) {
    auto cell = cv.dequeueReusableCell<YTGuideGuestCollectionViewCell>("Cell", indexPath);
    if (!cell) cell = std::make_shared<YTGuideGuestCollectionViewCell>();
    const Value& guest = dateArray[size_t(indexPath.row)];
    cell->nameImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell->nameImgView->setBorderWidth(1);
    cell->nameImgView->setBorderColor(Color::white());
    // Half the height of the 60-point picture gives a radius of 30 and so, with clipping, a
    // circle.
    cell->nameImgView->setCornerRadius(cell->nameImgView->bounds().height() / 2);
    cell->nameImgView->setClipsToBounds(true);
    guestIcon(cell->nameImgView, guest);
    cell->nameLab->setText(guest["realName"].stringValue());
    // A current guest shows the start day and the number of days; an ended one shows that the trip
    // is over and whether it was rated, which is a comNum of 1 or more.
    if (!ended(guest)) {
        cell->dateLab->setText(startDayText(guest, "MM月dd日开始"));
        cell->dayLab->setText("共" + std::to_string(serviceDays(guest).size()) + "天");
        // The colour is set in both branches because cells are reused: without this line a cell
        // that last showed a rating would keep its blue or orange.
        cell->dayLab->textColor = Color::gray();
    } else {
        cell->dateLab->setText("行程已结束");
        const bool rated = guest["comNum"].intValue() >= 1;
        cell->dayLab->setText(rated ? "已评价" : "未评价");
        cell->dayLab->textColor = rated ? Color::rgb(31, 132, 223) : Color::rgb(243, 164, 32);
    }
    return cell;
}

void YTGuideGuestViewController::didSelectItemAtIndexPath(CollectionView&, const IndexPath& indexPath) {
    // A tap may refer to a row that the current list no longer has, so the index is checked before
    // it is used.
    if (size_t(indexPath.row) >= dateArray.count()) return;
    const Value& guest = dateArray[size_t(indexPath.row)];
    DetailedView(guest);
    // Kept for DianHuaCilck, which dials this value as the phone number after the card has been
    // closed.
    user_id = guest["user_id"].stringValue();
}

void YTGuideGuestViewController::DetailedView(const Value& guest) {
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    // TripCilck passes this record on to the itinerary screen, so it must outlast the card.
    indexDic = guest;
    if (detailedView) detailedView->removeFromSuperview();
    detailedView = std::make_shared<View>(Rect{0, 0, w, h});
    detailedView->setAlpha(0);
    detailedView->accessibilityIdentifier = "detailedView";
    auto dim = std::make_shared<ImageView>(Rect{0, 0, w, h});
    dim->setImage(imageNamed("pub_bj11"));
    dim->setBackgroundColor(Color::rgb(0, 0, 0, 0.5));
    detailedView->addSubview(dim);
    const double pw = w - 60;
    auto panel = std::make_shared<View>(Rect{30, 70, pw, 400});
    panel->setBackgroundColor(Color::white());
    panel->setCornerRadius(20);
    panel->setClipsToBounds(true);
    detailedView->addSubview(panel);
    // The portrait is added to the overlay and not to the panel, because it sticks out 40 points
    // above the panel's top at 70. Inside the panel, which clips, its upper half would be cut off.
    auto avatar = std::make_shared<ImageView>(Rect{(w - 80) / 2, 30, 80, 80});
    avatar->setBorderWidth(2);
    avatar->setBorderColor(Color::white());
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setCornerRadius(40);
    avatar->setClipsToBounds(true);
    avatar->setBackgroundColor(Color::rgb(230, 230, 230));
    guestIcon(avatar, guest);
    detailedView->addSubview(avatar);
    makeLabel(panel, {0, 40, pw, 20}, Font::boldSystem(16), Color::black(), guest["realName"].stringValue(),
              TextAlignment::Center);
    const bool over = ended(guest);
    // Ended trips have one button, so the scroll area may reach down to 320. Otherwise it stops at
    // 270 to leave room for the itinerary button at 280.
    auto area = std::make_shared<ScrollView>(Rect{0, 60, pw, over ? 260.0 : 210.0});
    area->bounces = false;
    area->showsVerticalScrollIndicator = false;
    panel->addSubview(area);
    auto tag = makeLabel(area, {20, 10, 60, 15}, Font::system(12), Color::white(), "订单详情", TextAlignment::Center);
    tag->setBackgroundColor(Color::rgb(253, 163, 43));
    tag->setCornerRadius(8);
    tag->setClipsToBounds(true);
    double y = 30;
    // Stays empty if the start day cannot be parsed, and the row then shows a caption without a
    // value. A start day of 20151222 becomes 2015年12月22日.
    std::string first;
    if (auto d = parseDate(startDay(guest), "yyyyMMdd")) first = formatDate(*d, "yyyy年MM月dd日");
    const std::pair<const char*, std::string> rows[] = {{"订单编号", guest["id"].stringValue()},
                                                        {"出行时间", first},
                                                        {"总金额", guest["cny_money"].stringValue() + "元"},
                                                        {"电子邮箱", guest["email"].stringValue()}};
    for (const auto& [caption, value] : rows) {
        makeLabel(area, {25, y, 80, 20}, Font::boldSystem(12), Color::black(), caption);
        auto v = makeLabel(area, {pw - 140, y, 120, 20}, Font::boldSystem(12), Color::gray(), value);
        v->numberOfLines = 0;
        // A long value, such as an e-mail address, wraps within 120 points, so each row's height
        // is measured and the next starts 2 points below it. Four one-line rows take y from 30 to
        // 118.
        const Size fit = labelAutoCalculateRectWith(value, v->font, {120, 200});
        v->setFrame({pw - 140, y, 120, std::max(20.0, fit.height)});
        y = v->frame().maxY() + 2;
    }
    auto booking = std::make_shared<View>(Rect{0, y, pw, 300});
    area->addSubview(booking);
    auto tag2 = makeLabel(booking, {20, 10, 60, 15}, Font::system(12), Color::white(), "预定详情", TextAlignment::Center);
    tag2->setBackgroundColor(Color::rgb(253, 163, 43));
    tag2->setCornerRadius(8);
    tag2->setClipsToBounds(true);
    static const char* const icons[3] = {"x9_icon11", "x9_icon12", "x9_icon13"};
    double by = serviceBlocks(booking, 30, pw, guest, icons, 120);
    by = remarkBlock(*this, booking, by, pw, guest["remark"].stringValue(), 120);
    // The provisional height of 300 gives way to the measured one before the content size is taken
    // from it; otherwise the area would scroll too far or not far enough.
    booking->setFrame({0, y, pw, by});
    area->setContentSize({pw, booking->frame().maxY()});

    // Counts with 260 in both cases, so the contact button stays at 330 whether or not the
    // itinerary button is shown above it.
    const double callY = 60 + 260 + 10;
    auto call = makeButton(panel, {20, callY, pw - 40, 40}, "联系游客", Color::rgb(177, 176, 176));
    call->setCornerRadius(10);
    call->addTarget(this, &YTGuideGuestViewController::DianHuaCilck, TouchUpInside);
    if (!over) {
        auto trip = makeButton(panel, {20, callY - 50, pw - 40, 40}, "制定行程", Color::rgb(27, 152, 251));
        trip->setCornerRadius(10);
        trip->addTarget(this, &YTGuideGuestViewController::TripCilck, TouchUpInside);
    }
    root->addSubview(detailedView);
    HideArrow(detailedView);
}

// Does nothing without an open card, so the buttons and touchesBegan can call it without checking.
// Resetting the field also tells touchesBegan that the next touch is an ordinary one.
void YTGuideGuestViewController::closeCard() {
    if (!detailedView) return;
    ShowArrow(detailedView);
    detailedView.reset();
}

void YTGuideGuestViewController::DianHuaCilck(ViewPtr) {
    closeCard();
    dialNumber(*this, user_id);
}

// indexDic is not touched by closeCard, so the guest's record is still there to hand over.
void YTGuideGuestViewController::TripCilck(ViewPtr) {
    closeCard();
    auto message = std::make_shared<YTGuideMakeTravelViewController>();
    message->dataDic = indexDic;
    push(*this, message);
}

// While a card is open, a touch that arrives here just closes it and is not passed on to the base
// class.
void YTGuideGuestViewController::touchesBegan(Point p) {
    if (detailedView) {
        closeCard();
        return;
    }
    YTBaseViewController::touchesBegan(p);
}

// ---- guest itinerary message ----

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
    frame->setBackgroundColor(Color::white());
    frame->setBorderWidth(1);
    frame->setBorderColor(Color::rgb(220, 220, 220));
    frame->setCornerRadius(6);
    // The text view is a child of this picture, so the picture has to accept touches for a tap to
    // reach the text.
    frame->setUserInteractionEnabled(true);
    scrollView->addSubview(frame);
    txtView = std::make_shared<TextView>(Rect{10, 10, w - 40, 280});
    txtView->font = Font::system(14);
    txtView->textColor = Color::rgb(66, 66, 66);
    txtView->setDelegate(sharedAs<TextViewDelegate>(this));
    txtView->accessibilityIdentifier = "txtView";
    txtView->setBackgroundColor(Color::clear());
    frame->addSubview(txtView);
    // A separate label serves as the placeholder. It lies over the text view, so it takes no
    // touches; otherwise a tap on the sample text would not start editing.
    txtLab = makeLabel(frame, {15, 5, w - 45, 120}, Font::system(13), Color::lightGray(), kSample);
    txtLab->numberOfLines = 0;
    txtLab->setUserInteractionEnabled(false);
    const Size fit = labelAutoCalculateRectWith(kSample, txtLab->font, {w - 45, 1000});
    txtLab->setFrame({15, 5, w - 45, fit.height});
    auto submit = makeButton(scrollView, {10, frame->frame().maxY() + 40, w - 20, 50}, "提交", Color::rgb(252, 100, 103));
    submit->titleLabel()->font = Font::system(17);
    submit->setCornerRadius(15);
    submit->setClipsToBounds(true);
    submit->addTarget(this, &YTGuideMakeTravelViewController::TiJiaoCilck, TouchUpInside);
    scrollView->setContentSize({w, submit->frame().maxY() + 20});

    // A tap outside the text ends editing.
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    // The tap is still delivered to the view under it, so the submit button works while the
    // recognizer also ends editing.
    recognizer->cancelsTouchesInView = false;
    // The recognizer and both observers capture this weak pointer. The recognizer hangs on the
    // controller's own view, so a strong pointer there would form a cycle and keep the screen
    // alive.
    std::weak_ptr<YTGuideMakeTravelViewController> weak =
        std::static_pointer_cast<YTGuideMakeTravelViewController>(shared_from_this());
    recognizer->addTarget([weak](const GestureRecognizerPtr& g) {
        auto me = weak.lock();
        if (!me) return;
        // Walks from the touched view up through its parents. If one of them is a text view, the
        // tap was inside the text and editing goes on.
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
        // The keyboard's height is subtracted together with the title bar's: with a view of 568
        // and a keyboard of 216, the scroll area gets 352 less kBarHeight. The lower limit of 0
        // prevents a negative height.
        const double keyboard = n.userInfo["frameEnd"]["height"].doubleValue();
        me->scrollView->setFrame({0, f.minY(), me->view()->bounds().width(),
                                  std::max(0.0, me->view()->bounds().height() - keyboard - kBarHeight)});
    });
    nc.addObserver(self(), kKeyboardWillHideNotification, [weak](const Notification&) {
        auto me = weak.lock();
        if (!me) return;
        const Rect f = me->scrollView->frame();
        // Gives the scroll area its full height back, from its unchanged top down to the bottom of
        // the view.
        me->scrollView->setFrame({f.minX(), f.minY(), f.width(), me->view()->bounds().height() - f.minY()});
    });
}

// Repeats the placeholder rule of textViewDidChange, so that the sample text is also brought up to
// date when just the cursor moves.
void YTGuideMakeTravelViewController::textViewDidChangeSelection(TextView& tv) {
    txtLab->setText(tv.text().empty() ? kSample : "");
}

void YTGuideMakeTravelViewController::textViewDidChange(TextView& tv) {
    txtLab->setText(tv.text().empty() ? kSample : "");
    // Length is counted in UTF-16 units, so an emoji outside the basic plane counts as two. A text
    // of exactly kMaxUnits is accepted; a longer one ends editing, raises the alert and is then
    // cut.
    if (utf16Length(tv.text()) <= kMaxUnits) return;
    tv.resignFirstResponder();
    alertString("行程内容不能超过1000字");
    // Cut at a whole character: a pair is never split.
    tv.setText(truncateUtf16(tv.text(), kMaxUnits));
}

void YTGuideMakeTravelViewController::TiJiaoCilck(ViewPtr) {
    txtView->resignFirstResponder();
    // Uses the same units as the upper limit, and spaces and line breaks count too. Exactly
    // kMinUnits is enough; an empty text is stopped here as well.
    if (utf16Length(txtView->text()) < kMinUnits) {
        alertString("行程内容必须多余50字！");
        return;
    }
    LoadDatas();
}

// The message is read from the text view at the time of sending, so a repeat after a new login
// sends what the field holds then. The recipient's uid and email come from the guest record passed
// in by TripCilck.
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
    // Waits a second so that the message can be read before the screen closes. If the user has
    // already left, the weak pointer or the missing navigation controller keeps another screen
    // from being popped.
    std::weak_ptr<ViewController> weak = shared_from_this();
    RunLoop::main().after(1, [weak] {
        auto me = weak.lock();
        if (me && me->navigationController()) me->navigationController()->popViewControllerAnimated(true);
    });
}

// The typed text stays in the field after a failure, so it can be submitted again, either by the
// user or by LoginSuccessful once the login is renewed.
void YTGuideMakeTravelViewController::sendFailed(const Value& failure) {
    if (loginAgainIfLapsed(failure)) {
        lapsed_ = true;
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

// Submits again without the length check in TiJiaoCilck, which the text passed before the first
// attempt.
void YTGuideMakeTravelViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!lapsed_) return;
    lapsed_ = false;
    LoadDatas();
}

}  // namespace earlier::orders
