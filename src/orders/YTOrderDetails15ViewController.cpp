/*
 * Loads one order and shows it as a scrolling sheet with a bar of buttons that fits its state.
 * Successful fills dataDic and the side records, and choiceReserveView builds everything from
 * them; a changed price takes the same way again. The bar plan from the rules decides the state
 * text, the buttons and whether the time to pay counts down. The requests note their number in
 * statcIndex before they start, so that a new login can repeat the last one. Cancelling, refunding
 * and running out of time all post "daojishi" to the rest of the app.
 */
#include "orders/YTOrderDetails15ViewController.h"

#include <algorithm>
#include <cmath>

#include "screenkit/BookingParts.h"
#include "booking/YTChoicePaymentViewController.h"
#include "net/RQHttpKit.h"
#include "orders/OrderSheetParts.h"
#include "orders/YTBackOrderDetailsViewController.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "rules/OrderServices.h"

using namespace plat;
using booking::hairline;
using booking::makeLabel;
using booking::whiteBlock;
using orders::labelGrey;

namespace {

Color stateBlue() { return Color::rgb(27, 154, 252); }
Color stateRed() { return Color::rgb(250, 90, 93); }

// A mutable-copy-like read: an object stays, anything else is an empty object.
Value objectOr(const Value& v) { return v.isObject() ? v : Value::object(); }

// "label … value" row: the grey label at the left, the value right-aligned.
TextFieldPtr valueField(const ViewPtr& block, double y, double W, const std::string& label, const std::string& value,
                        const std::string& placeholder, const std::string& id) {
    // With W = 375 the value runs from 110 to 360, which leaves the same margin of 15 at the right
    // as the label has at the left.
    block->addSubview(makeLabel({15, y, 100, 50}, label, 15, labelGrey()));
    auto f = std::make_shared<TextField>(Rect{110, y, W - 125, 50});
    f->setText(value);
    f->placeholder = placeholder;
    f->font = Font::system(14);
    f->textAlignment = TextAlignment::Right;
    // The field stands in for a label that can show a placeholder when the value is empty;
    // disabled, it takes no typing.
    f->setEnabled(false);
    f->accessibilityIdentifier = id;
    block->addSubview(f);
    return f;
}

}  // namespace

// The timer's own callback would notice that the screen has gone, but not before its next tick.
YTOrderDetails15ViewController::~YTOrderDetails15ViewController() { stopCountdown(); }

// Puts up just the background and the navigation bar. The sheet waits for the answer to LoadData,
// so code that runs before that answer must not count on scrollView or dataDic.
void YTOrderDetails15ViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->setBackgroundColor(booking::screenGrey());
    view()->addSubview(addNav("订单详情", kLeftBack, kRightText));
    LoadData();
}

// Stops the count once the screen has left its navigation stack. A screen pushed on top of this
// one makes it disappear too; it is then still found in the stack, and the count goes on, because
// the time to pay keeps running meanwhile.
void YTOrderDetails15ViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // Off its stack for good: the count has nothing left to act on.
    auto nav = navigationController();
    if (!nav) return stopCountdown();
    for (const auto& vc : nav->viewControllers())
        if (vc.get() == this) return;
    stopCountdown();
}

// ---- loading ----

void YTOrderDetails15ViewController::LoadData() {
    // Noted before the request starts, so that a login in between finds out what to repeat. Guide
    // and traveller read the order from different paths, but the same two handlers take the
    // answer.
    statcIndex = 0;
    net::RQHttpKit::AsyncRequestApi(isGuide ? "/Guide15/queryServerOrderDetail" : "/personal/queryOrderdetail", "POST",
                                    paramDic(Value::object({{"order_id", orderID}})), self(),
                                    handler(&YTOrderDetails15ViewController::Successful),
                                    handler(&YTOrderDetails15ViewController::Failure), view());
}

// Takes the answer apart into the fields the sheet is built from. dataDic and is_confirm_payment
// have to be set before barInput is asked below, because the bar plan is worked out from them.
void YTOrderDetails15ViewController::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    // Without an order there is nothing to show, nor any time to count down.
    if (!body["ls"].isObject() || body["ls"].count() == 0) return alertString("请求错误");
    dataDic = body["ls"];
    insuranceAry = body["lsInsurance"].isArray() ? body["lsInsurance"] : Value::array();
    is_confirm_payment = dataDic["is_confirm_payment"].intValue();
    // Takes the first record of a list in the answer. A missing or empty list leaves the target as
    // it was, and a first entry that is not an object becomes an empty one, so a count above zero
    // can serve as the test for a coupon.
    auto firstOf = [&](const char* key, Value& into) {
        const Value& list = body[key];
        if (list.isArray() && list.count() > 0) into = objectOr(list[size_t(0)]);
    };
    firstOf("lsTicket", CouponDic);
    firstOf("lsComment", CommentDic);
    firstOf("lsPay", TouristDic);
    // An answer that says the time to pay is already over offers nothing to
    // pay or cancel, not even for the second before a first tick.
    if (rules::planBar(barInput()).startsCountdown && dataDic["seconds"].intValue() <= 0) return expire(true);
    // The count is taken from a fresh answer only: a sheet rebuilt later (a
    // price change) keeps the time that has run since.
    seconds = dataDic["seconds"].intValue();
    choiceReserveView();
}

// When the login has lapsed no message is shown, since the load is repeated by LoginSuccessful
// after the new login.
void YTOrderDetails15ViewController::Failure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertString(format("%@", answer["msg"]));
}

// Repeats the request that was started last, going by the number it left in statcIndex: 0 for the
// load, 1 for the cancellation, 3 for the refund quote, 4 for the refund itself and 5 for a new
// price. These numbers and the ones set in the request methods must change together. Whatever else
// a request needs, such as priceText, is kept in a member, so nothing has to be typed twice.
void YTOrderDetails15ViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    switch (statcIndex) {
        case 0: return LoadData();
        case 1: return cancelOrderLoadData();
        case 2: return flightLoadData();
        case 3: return RefundLoadData();
        case 4: return jiXuRefundLoadData();
        case 5: return modifyMoneyLoadData();
        default: return;
    }
}

// ---- derived records ----

const Value& YTOrderDetails15ViewController::content() {
    // The "content" field of the order is JSON text inside the answer, so it is parsed on first
    // use and kept. The flag is set whatever the parse gives: unreadable text becomes an empty
    // object once and is not parsed again. The first call must therefore come after dataDic is
    // filled, and a later change of dataDic does not show up here.
    if (!contentRead_) {
        contentRead_ = true;
        content_ = objectOr(Value::parse(dataDic["content"].stringValue()).value_or(Value()));
    }
    return content_;
}

const Value& YTOrderDetails15ViewController::cityDic() {
    // The city, guide, service and flight records share one pattern: the first call cuts the part
    // out of content() and later calls return the kept value. A part of the wrong type turns into
    // an empty one, so callers can read keys or count entries without a check of their own.
    if (!cityRead_) cityRead_ = true, cityDic_ = objectOr(content()["city"]);
    return cityDic_;
}

const Value& YTOrderDetails15ViewController::guideDic() {
    if (!guideRead_) guideRead_ = true, guideDic_ = objectOr(content()["guide"]);
    return guideDic_;
}

const Value& YTOrderDetails15ViewController::serviceAry() {
    if (!serviceRead_) {
        serviceRead_ = true;
        const Value& list = content()["serviceList"];
        serviceAry_ = list.isArray() ? list : Value::array();
    }
    return serviceAry_;
}

const Value& YTOrderDetails15ViewController::gameInfoDic() {
    if (!gameInfoRead_) {
        gameInfoRead_ = true;
        const Value& lines = content()["gameInfo"];
        // Of the list just the first entry is used; an empty list gives an empty object instead of
        // a read past its end.
        gameInfoDic_ = lines.isArray() && lines.count() > 0 ? objectOr(lines[size_t(0)]) : Value::object();
    }
    return gameInfoDic_;
}

// ---- sheet ----

void YTOrderDetails15ViewController::choiceReserveView() {
    // Lays the sheet out from top to bottom. y holds the top edge of the next block, and after
    // each block it grows by that block's height, mostly with a gap of 20. A block that changes
    // its height must change its step too, or the next one overlaps it. The method runs after a
    // load and again after a price change, so it has to replace what the earlier run left.
    willBuildSheet();
    // Both are read anew on each build: priceBreakdown passes renshu_index on when the price block
    // is made further down, and bottomGuideCilck goes by OrderStatusIndex.
    renshu_index = dataDic["tp_run_num"].intValue();
    OrderStatusIndex = dataDic["status"].intValue();

    if (scrollView) scrollView->removeFromSuperview();
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    // The 114 are the 64 above the sheet and the 50 of the bar below it. On a view 667 high the
    // sheet is 553 high and ends at 617, exactly where addBar puts the bar.
    scrollView = std::make_shared<ScrollView>(Rect{0, 64, W, H - 114});
    scrollView->setBackgroundColor(Color::clear());
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->accessibilityIdentifier = "orderSheet";
    addUnderToasts(scrollView);
    double y = 15;

    // Order number and copy.
    auto strip = whiteBlock({0, y, W, 40});
    strip->addSubview(hairline({0, 0, W, 1}));
    strip->addSubview(hairline({0, 39, W, 1}));
    strip->addSubview(makeLabel({15, 0, 65, 40}, "订单编号:", 13, labelGrey()));
    auto idLab = makeLabel({80, 0, W - 160, 40}, dataDic["id"].stringValue(), 13);
    idLab->accessibilityIdentifier = "orderNumber";
    strip->addSubview(idLab);
    auto copy = std::make_shared<Button>(Rect{W - 65, 7, 50, 26});
    copy->setTitle("复制");
    copy->setTitleColor(Color::black());
    copy->titleLabel()->font = Font::system(13);
    copy->setBorderWidth(1);
    copy->setBorderColor(Color::rgb(170, 170, 170));
    copy->setCornerRadius(3);
    copy->addTarget(this, &YTOrderDetails15ViewController::copyCilck, TouchUpInside);
    strip->addSubview(copy);
    scrollView->addSubview(strip);
    y += 40 + 20;

    // Time and state.
    barPlan = rules::planBar(barInput());
    auto timeBlock = whiteBlock({0, y, W, 103});
    timeBlock->addSubview(hairline({0, 0, W, 1}));
    timeBlock->addSubview(hairline({15, 51, W - 15, 1}));
    timeBlock->addSubview(hairline({0, 102, W, 1}));
    timeBlock->addSubview(makeLabel({15, 1, 100, 50}, "订单时间", 15, labelGrey()));
    // The server's time is in milliseconds and formatDate is given seconds; the whole-number
    // division drops the rest, so 61999 becomes 61. An order without the key gets an empty text
    // rather than the date that a zero would give.
    const int64_t createdMs = dataDic["createDate"].intValue();
    timeBlock->addSubview(makeLabel({110, 1, W - 125, 50},
                                    dataDic.has("createDate") ? formatDate(double(createdMs / 1000), "yyyy-MM-dd HH:mm:ss") : "",
                                    14, Color::black(), TextAlignment::Right));
    timeBlock->addSubview(makeLabel({15, 52, 100, 50}, "订单状态", 15, labelGrey()));
    stateLab = makeLabel({110, 52, W - 125, 50}, barPlan.stateText, 14,
                         barPlan.colour == rules::StateColour::Red ? stateRed() : stateBlue(), TextAlignment::Right);
    stateLab->accessibilityIdentifier = "orderState";
    timeBlock->addSubview(stateLab);
    scrollView->addSubview(timeBlock);
    y += 103 + 20;

    addHeaderCard(W, y);
    y += 100 + 20;

    // Travellers and first day.
    auto people = whiteBlock({0, y, W, 101});
    people->addSubview(hairline({0, 0, W, 1}));
    people->addSubview(hairline({15, 51, W - 15, 1}));
    people->addSubview(hairline({0, 100, W, 1}));
    // An order of transfers alone has no travellers to count: its trips instead.
    const rules::PartyLine party = rules::partyLine(dataDic);
    auto partyTitle = makeLabel({15, 1, 100, 50}, party.title, 15, labelGrey());
    partyTitle->accessibilityIdentifier = "travellerTitle";
    people->addSubview(partyTitle);
    // Right-aligned as wide as the row leaves, so a long count is never cut.
    auto count = makeLabel({115, 1, W - 130, 50}, party.value, 14, Color::black(), TextAlignment::Right);
    count->adjustsFontSizeToFitWidth = true;
    count->minimumScaleFactor = 0.5;
    count->accessibilityIdentifier = "travellerCount";
    people->addSubview(count);
    people->addSubview(makeLabel({15, 52, 100, 50}, "出行时间", 15, labelGrey()));
    // The day arrives as eight digits and is shown with dashes. A text that cannot be read as a
    // day leaves the row empty instead of showing the raw value.
    auto start = parseDate(dataDic["start_date"].stringValue(), "yyyyMMdd");
    people->addSubview(makeLabel({W - 135, 52, 120, 50}, start ? formatDate(*start, "yyyy-MM-dd") : "", 14,
                                 Color::black(), TextAlignment::Right));
    scrollView->addSubview(people);
    y += 101 + 20;

    // Booked services, with their flights; the insured persons follow directly.
    y += addServicesTable(W, y);

    // Insured persons.
    const size_t insured = insuranceAry.count();
    // The heading takes 51 and each insured person 40, so three people make a block of 171. With
    // nobody insured the 51 remain, and the heading row carries the note that nothing has been
    // filled in.
    InsuranceView = whiteBlock({0, y, W, 51 + 40.0 * double(insured)});
    InsuranceView->addSubview(hairline({0, 0, W, 1}));
    InsuranceView->addSubview(makeLabel({15, 0, 100, 50}, "保单信息", 15, labelGrey()));
    if (insured == 0) {
        InsuranceView->addSubview(
            makeLabel({100, 0, W - 115, 50}, "暂未填写保单信息", 14, Color::white(150 / 255.0), TextAlignment::Right));
    } else {
        InsuranceView->addSubview(hairline({10, 50, W - 20, 1}));
        for (size_t i = 0; i < insured; ++i) {
            // Rows are placed from the same 51 and 40 as the block's height above; the numbers
            // have to stay in step, or the last row sticks out of the block.
            const double ry = 51 + 40.0 * double(i);
            InsuranceView->addSubview(makeLabel({15, ry, 80, 40}, format("被投保人%d", int64_t(i + 1)), 14, labelGrey()));
            InsuranceView->addSubview(makeLabel({105, ry, W - 120, 40}, insuranceAry[i]["INSURANCE_NAME"].stringValue(), 14,
                                                booking::textDark(), TextAlignment::Right));
        }
    }
    InsuranceView->addSubview(hairline({0, InsuranceView->frame().height() - 1, W, 1}));
    scrollView->addSubview(InsuranceView);
    y += InsuranceView->frame().height() + 20;

    // Contact data.
    contactView = whiteBlock({0, y, W, 171});
    contactView->addSubview(hairline({0, 0, W, 1}));
    phoneTxt = valueField(contactView, 0, W, "联系电话", dataDic["phone"].stringValue(), "", "phoneTxt");
    contactView->addSubview(hairline({15, 51, W - 15, 1}));
    weiXiTxt = valueField(contactView, 52, W, "微信号", dataDic["weixin"].stringValue(), "暂未填写", "weiXiTxt");
    contactView->addSubview(hairline({0, 101, W, 1}));
    auto band = std::make_shared<View>(Rect{0, 102, W, 20});
    band->setBackgroundColor(Color::white(239 / 255.0));
    contactView->addSubview(band);
    contactView->addSubview(hairline({0, 121, W, 1}));
    beiZhuTxt = valueField(contactView, 122, W, "旅行备注", dataDic["remark"].stringValue(), "暂未填写旅行备注", "beiZhuTxt");
    contactView->addSubview(hairline({0, 170, W, 1}));
    scrollView->addSubview(contactView);
    y += 171 + 20;

    // Coupon.
    couponBtn = std::make_shared<Button>(Rect{0, y, W, 50});
    couponBtn->setBackgroundColor(Color::white());
    couponBtn->addSubview(hairline({0, 0, W, 1}));
    couponBtn->addSubview(hairline({0, 49, W, 1}));
    couponBtn->addSubview(makeLabel({15, 0, 100, 50}, "优惠券", 15, labelGrey()));
    // CouponDic stays empty when the answer brought no coupon, so the count is the test here, not
    // the coupon's name.
    const bool hasCoupon = CouponDic.count() > 0;
    auto couponLab = makeLabel({110, 0, W - 125, 50}, hasCoupon ? CouponDic["name"].stringValue() : "未选择", 15,
                               hasCoupon ? Color::black() : labelGrey(), TextAlignment::Right);
    couponLab->accessibilityIdentifier = "couponName";
    couponBtn->addSubview(couponLab);
    scrollView->addSubview(couponBtn);
    y += 50;
    // A height for the time being: detailedJiaGaView sets it again once the price block is in
    // place.
    scrollView->setContentSize({W, y + 20});

    // Needs couponBtn, whose lower edge gives the top of the price block, so it cannot move above
    // the coupon.
    detailedJiaGaView();
    addCommentTable();
    // A plan with no builder calls none of the methods below, and the bar of the earlier state
    // would stay on screen without this.
    removeBar();
    switch (barPlan.builder) {
        case rules::BarBuilder::PayView: bottomPayView(); break;
        case rules::BarBuilder::PaymentView: bottomPaymentView(); break;
        case rules::BarBuilder::CommentView: bottomCommentView(); break;
        case rules::BarBuilder::ChatView: bottomChatView(); break;
        case rules::BarBuilder::RefundView: bottomRefundView(); break;
        case rules::BarBuilder::GuideOne: guideOneBtn(); break;
        case rules::BarBuilder::GuideTwo: guideTwoBtn(); break;
        case rules::BarBuilder::GuideThree: guideThreeBtn(); break;
        case rules::BarBuilder::None: break;
    }
    // A rebuild while the count is running must not start a second timer, or seconds would go down
    // by two each second.
    if (barPlan.startsCountdown && !countdownRunning()) startCountdown();
}

void YTOrderDetails15ViewController::addHeaderCard(double W, double y) {
    // The guide's card.
    auto card = whiteBlock({0, y, W, 100});
    auto pic = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    pic->setBackgroundColor(Color::white(239 / 255.0));
    pic->setCornerRadius(3);
    pic->setClipsToBounds(true);
    pic->setContentMode(ContentMode::ScaleAspectFill);
    const std::string icon = dataDic["icon"].stringValue();
    if (!icon.empty()) setImageWithURL(pic, icon);
    card->addSubview(pic);
    // The place takes what the name leaves, so a long place is not cut at half width.
    const std::string name = dataDic["realName"].stringValue();
    // The name gets the width it needs, up to half of the free space; the place begins 10 after
    // it, but not further right than the fixed start for short names. With W = 375 the half is
    // 127.5. A name 60 wide puts the place at 192.5 with 167.5 of room, while a name that fills
    // the half puts it at 242.5 with 117.5.
    const double nameWidth =
        std::min((W - 120) / 2, std::ceil(labelAutoCalculateRectWith(name, Font::system(16), {W, 30}).width));
    card->addSubview(makeLabel({105, 10, nameWidth, 30}, name, 16, Color::white(20 / 255.0)));
    const double placeX = std::max(105 + nameWidth + 10, 105 + (W - 120) / 2 - 40);
    auto place = makeLabel({placeX, 10, W - 15 - placeX, 30}, "", 14, Color::black(), TextAlignment::Right);
    place->adjustsFontSizeToFitWidth = true;
    place->minimumScaleFactor = 0.7;
    place->setAttributedText(
        diDianAttributedColorStr("地点：", cityDic()["country"].stringValue() + " " + cityDic()["area_name"].stringValue()));
    card->addSubview(place);
    auto intro = makeLabel({105, 45, W - 115, 40}, dataDic["present_content"].stringValue(), 14, Color::white(150 / 255.0));
    // Zero lets the introduction wrap over as many lines as its height of 40 can hold.
    intro->numberOfLines = 0;
    card->addSubview(intro);
    scrollView->addSubview(card);
}

AttributedString YTOrderDetails15ViewController::diDianAttributedColorStr(const std::string& first,
                                                                         const std::string& second) {
    // The split is measured as the length of an attributed string because the colour ranges count
    // in that unit. The byte length of first would be too large for Chinese text and would colour
    // part of second as well.
    AttributedString a(first + second);
    const size_t split = AttributedString(first).length();
    a.addColor(0, split, labelGrey());
    a.addColor(split, a.length() - split, Color::black());
    return a;
}

AttributedString YTOrderDetails15ViewController::cityAttributedColorStr(const std::string& first,
                                                                       const std::string& second) {
    // Used for amounts, with the whole part larger than the fraction. "￥128" and ".50" are split
    // at 4, so the first four characters are set in 14 and the remaining three in 11.
    AttributedString a(first + second);
    const size_t split = AttributedString(first).length();
    a.runs.push_back({0, split, Font::system(14), std::nullopt});
    a.runs.push_back({split, a.length() - split, Font::system(11), std::nullopt});
    return a;
}

void YTOrderDetails15ViewController::copyCilck(ViewPtr) {
    Pasteboard::general().setString(dataDic["id"].stringValue());
    alertString("复制成功");
}

// A toast shown just before a rebuild stays in front of the new sheet.
void YTOrderDetails15ViewController::addUnderToasts(const ViewPtr& v) {
    // A search by tag can also find a view deeper down, but inserting below works just among
    // direct children of this view. Hence the check of the superview, with a plain add as the way
    // out.
    auto layer = view()->viewWithTag(kToastLayerTag);
    if (layer && layer->superview() == view())
        view()->insertSubviewBelow(v, layer);
    else
        view()->addSubview(v);
}

// ---- bar ----

rules::BarInput YTOrderDetails15ViewController::barInput() const {
    // Put together anew on each call, so a plan or a bar made after a change of dataDic or
    // is_confirm_payment already reflects it.
    return rules::barInputFrom(dataDic, isGuide, detailKind(), is_confirm_payment);
}

void YTOrderDetails15ViewController::removeBar() {
    if (bottomBar) bottomBar->removeFromSuperview();
    bottomBar.reset();
}

void YTOrderDetails15ViewController::addBar(const std::vector<rules::BarButton>& buttons) {
    // Replaces the bar as a whole, so a bar does not pile up on an earlier one when a builder is
    // called again.
    removeBar();
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    bottomBar = std::make_shared<View>(Rect{0, H - 50, W, 50});
    bottomBar->setBackgroundColor(Color::white());
    bottomBar->accessibilityIdentifier = "orderBar";
    bottomBar->addSubview(hairline({0, 0, W, 1}));
    const size_t n = buttons.size();
    for (size_t i = 0; i < n; ++i) {
        const auto& planned = buttons[i];
        // The rules work out the left edge from the width, the number of buttons and the position,
        // so the width of 80 used here has to agree with what they reckon with.
        auto b = std::make_shared<Button>(Rect{rules::barButtonX(W, n, i), 10, 80, 30});
        b->setTitle(planned.title);
        b->titleLabel()->font = Font::system(14);
        b->setTag(planned.tag);
        b->setCornerRadius(3);
        if (planned.leading) {
            b->setTitleColor(Color::white());
            b->setBackgroundColor(Color::rgb(27, 157, 252));
        } else {
            b->setTitleColor(Color::black());
            b->setBorderWidth(1);
            b->setBorderColor(Color::rgb(170, 170, 170));
        }
        // The two sides have separate tag numbers and separate handlers: bottomGuideCilck knows
        // the 2001 to 2112 range, bottomPayCilck the 1101 to 1221 range. A button sent to the
        // wrong handler would do nothing.
        if (isGuide)
            b->addTarget(this, &YTOrderDetails15ViewController::bottomGuideCilck, TouchUpInside);
        else
            b->addTarget(this, &YTOrderDetails15ViewController::bottomPayCilck, TouchUpInside);
        bottomBar->addSubview(b);
    }
    addUnderToasts(bottomBar);
}

// This builder and the ones after it differ just in the bar they name. Titles, tags and order of
// the buttons come from the rules, so a button is changed there and its tag answered in one of the
// two handlers below.
void YTOrderDetails15ViewController::bottomPayView() { addBar(rules::barButtons(rules::BarBuilder::PayView, barInput())); }
void YTOrderDetails15ViewController::bottomPaymentView() {
    addBar(rules::barButtons(rules::BarBuilder::PaymentView, barInput()));
}
void YTOrderDetails15ViewController::bottomCommentView() {
    addBar(rules::barButtons(rules::BarBuilder::CommentView, barInput()));
}
void YTOrderDetails15ViewController::bottomChatView() { addBar(rules::barButtons(rules::BarBuilder::ChatView, barInput())); }
void YTOrderDetails15ViewController::bottomRefundView() {
    addBar(rules::barButtons(rules::BarBuilder::RefundView, barInput()));
}
void YTOrderDetails15ViewController::guideOneBtn() { addBar(rules::barButtons(rules::BarBuilder::GuideOne, barInput())); }
void YTOrderDetails15ViewController::guideTwoBtn() { addBar(rules::barButtons(rules::BarBuilder::GuideTwo, barInput())); }
void YTOrderDetails15ViewController::guideThreeBtn() {
    addBar(rules::barButtons(rules::BarBuilder::GuideThree, barInput()));
}

// The state bars' "退款信息" buttons, whatever their tag.
static bool isRefundInformation(const ViewPtr& sender) {
    // The title is the mark, so a new wording in the rules has to be repeated here. A sender that
    // is not a button gives a null pointer and counts as no match.
    auto b = std::dynamic_pointer_cast<Button>(sender);
    return b && b->currentTitle() == "退款信息";
}

void YTOrderDetails15ViewController::openRefundInformation() {
    auto info = std::make_shared<YTBackOrderDetailsViewController>();
    info->guideDic = dataDic;
    // The refund screen is handed the whole order and learns from this flag whether it concerns a
    // featured line.
    info->isChoice = detailKind() == rules::DetailKind::FeaturedLine;
    if (auto nav = navigationController()) nav->pushViewController(info, true);
}

void YTOrderDetails15ViewController::bottomPayCilck(ViewPtr sender) {
    // Answers the traveller's buttons. The refund information button is recognised by its title
    // before the tags are looked at, because its tag may be one that means something else in the
    // switch.
    if (!sender) return;
    if (isRefundInformation(sender)) return openRefundInformation();
    switch (sender->tag()) {
        case 1111:
            openChat();
            break;
        case 1112:
            openItinerary("游客");
            break;
        case 1221:
            openEvaluation();
            break;
        // Cancelling cannot be taken back from here, so the request waits for a second yes.
        case 1101: {
            auto alert = AlertController::create("提示", "是否确认取消订单");
            alert->addAction({"取消", AlertActionStyle::Cancel, nullptr});
            // The action holds the screen weakly, so the alert does not keep it alive, and a tap
            // after the screen has gone does nothing.
            std::weak_ptr<ViewController> weak = weak_from_this();
            alert->addAction({"确定", AlertActionStyle::Default, [weak](const AlertAction&) {
                                  if (auto me = std::static_pointer_cast<YTOrderDetails15ViewController>(weak.lock()))
                                      me->cancelOrderLoadData();
                              }});
            presentViewController(alert, true);
            break;
        }
        case 1102: {
            auto pay = std::make_shared<YTChoicePaymentViewController>();
            pay->isChoice = false;
            // The payment screen gets the order number and the amount held in dataDic, not the sum
            // worked out from the services.
            pay->guideDic = Value::object({{"id", dataDic["id"].stringValue()}, {"cny_money", dataDic["cny_money"].stringValue()}});
            if (auto nav = navigationController()) nav->pushViewController(pay, true);
            break;
        }
        case 1201:
            if (is_confirm_payment == 2) break;  // the refund information screen comes with its own work
            // A quote that has been fetched is shown again without a request, so closing and
            // reopening the refund sheet on this screen gives the same figures.
            if (back_orderDic.count() > 0)
                request_A_RefundView();
            else
                RefundLoadData();
            break;
        default:
            break;
    }
}

void YTOrderDetails15ViewController::bottomGuideCilck(ViewPtr sender) {
    // Answers the guide's buttons. The itinerary tags act for a guide service alone; for other
    // kinds of order they fall through without effect.
    if (!sender) return;
    if (isRefundInformation(sender)) return openRefundInformation();
    const bool service = detailKind() == rules::DetailKind::GuideService;
    switch (sender->tag()) {
        case 2111:
            return openChat();
        case 2001:
            // One tag stands for two jobs, told apart by the order's status: at 0 it changes the
            // price, at 1 it goes to the itinerary, provided the order is a guide service and
            // is_confirm_payment is not 2.
            if (OrderStatusIndex == 0) return showPriceAlert();
            if (OrderStatusIndex == 1 && service && is_confirm_payment != 2) return guideItineraryAction();
            return;
        case 2002:
            if (service) guideItineraryAction();
            return;
        case 2112:
            if (service) openItinerary("");
            return;
        default:
            return;
    }
}

// ---- cancellation and refund ----

void YTOrderDetails15ViewController::requestFailed(const Value& answer) {
    // The shared ending of a failed cancellation, refund quote or refund. If the login has lapsed
    // the message is left out, and the number in statcIndex brings the same request back after the
    // login.
    if (loginAgainIfLapsed(answer)) return;
    alertString(format("%@", answer["msg"]));
}

// Also called by LoginSuccessful, without the confirming alert: the person has already agreed when
// the request is repeated.
void YTOrderDetails15ViewController::cancelOrderLoadData() {
    statcIndex = 1;
    net::RQHttpKit::AsyncRequestApi("/personal/cancelOrder", "POST",
                                    paramDic(Value::object({{"order_id", dataDic["id"].stringValue()}})), self(),
                                    handler(&YTOrderDetails15ViewController::cancelOrderSuccessful),
                                    handler(&YTOrderDetails15ViewController::cancelOrderFailure), view());
}

// The count has to stop before the wait of one second at the end. With one second left, a tick in
// that wait would otherwise call expire, report the order as expired and ask to leave a second
// time.
void YTOrderDetails15ViewController::cancelOrderSuccessful(const Value&) {
    // Nothing left to pay: the count ends with the order.
    stopCountdown();
    alertString("订单取消成功");
    NotificationCenter::defaultCenter().post("daojishi", Value::object({{"Status", "0"}}));
    // The wait leaves the message on screen for a moment before the screen goes.
    leaveAfter(1);
}

void YTOrderDetails15ViewController::cancelOrderFailure(const Value& answer) { requestFailed(answer); }

// The first of two steps: it asks what would be paid back and changes no state here beyond
// statcIndex. The refund is requested by jiXuRefundLoadData, after the person has seen the quote.
void YTOrderDetails15ViewController::RefundLoadData() {
    statcIndex = 3;
    net::RQHttpKit::AsyncRequestApi("/personal/queryBackMoeny", "POST",
                                    paramDic(Value::object({{"order_id", dataDic["id"].stringValue()}})), self(),
                                    handler(&YTOrderDetails15ViewController::RefundSuccessful),
                                    handler(&YTOrderDetails15ViewController::RefundFailure), view());
}

void YTOrderDetails15ViewController::RefundSuccessful(const Value& answer) {
    const Value& quote = answer["respBody"];
    // An empty quote is turned away because the sheet would show blank amounts, and because an
    // empty back_orderDic is what bottomPayCilck takes as "not fetched yet".
    if (!quote.isObject() || quote.count() == 0) return alertString("请求错误");
    back_orderDic = quote;
    request_A_RefundView();
}

void YTOrderDetails15ViewController::RefundFailure(const Value& answer) { requestFailed(answer); }

void YTOrderDetails15ViewController::request_A_RefundView() {
    // Builds the refund sheet from back_orderDic, which must be filled first. The layer covers the
    // whole view and carries a tag by which tuiKuanCilck finds it again.
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    auto layer = std::make_shared<ImageView>(Rect{0, 0, W, H});
    layer->setImage(imageNamed("pub_bj11"));
    layer->setTag(kRefundViewTag);
    layer->setUserInteractionEnabled(true);  // takes every touch
    layer->accessibilityIdentifier = "refundView";
    layer->setAlpha(0);

    const double CW = W - 70;
    // The height starts at zero because the rules of the refund policy vary in number and length;
    // the real frame is set at the end, when y has passed everything.
    auto card = std::make_shared<View>(Rect{0, 0, CW, 0});
    card->setBackgroundColor(Color::white());
    card->setCornerRadius(10);
    card->setClipsToBounds(true);
    auto title = makeLabel({0, 0, CW, 50}, "申请退款", 15, Color::black(), TextAlignment::Center);
    title->setBackgroundColor(Color::rgb(241, 241, 241));
    card->addSubview(title);
    card->addSubview(hairline({0, 50, CW, 1}));
    double y = 56;
    // Adds one line of caption and value and moves y on by 30. It shares y and card by reference,
    // so the order of the calls is the order on the sheet.
    auto row = [&](const std::string& caption, double captionWidth, const std::string& value, Color colour, bool bold,
                   const char* id) {
        card->addSubview(makeLabel({15, y, captionWidth, 30}, caption, 14, labelGrey()));
        auto v = makeLabel({15 + captionWidth, y, CW - 30 - captionWidth, 30}, value, 14, colour, TextAlignment::Right);
        if (bold) v->font = Font::boldSystem(14);
        v->accessibilityIdentifier = id;
        card->addSubview(v);
        y += 30;
    };
    row("订单金额", 65, "￥" + back_orderDic["cny_money"].stringValue(), Color::black(), false, "refundOrderMoney");
    row("根据政策应退金额", 120, "￥" + back_orderDic["moeny"].stringValue(), stateRed(), false, "refundDue");
    card->addSubview(hairline({15, y + 2, CW - 30, 1}));
    y += 5;
    row("退订政策:", 65, back_orderDic["back_name"].stringValue(), Color::black(), true, "refundPolicy");
    // "type" is the position of the rule that applies, counted from zero: with 1 the second rule
    // is printed in red. A number beyond the list leaves them all black.
    const int64_t applies = back_orderDic["type"].intValue();
    const Value& rules = back_orderDic["datas"];
    const size_t n = rules.isArray() ? rules.count() : 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string text = rules[i].stringValue();
        // Each rule is measured with the font and width its label uses. If one of them changes
        // without the other, the text is cut off or leaves a gap. Rounding up keeps a fraction of
        // a point from costing the last line.
        const double h = std::ceil(labelAutoCalculateRectWith(text, Font::system(12), {CW - 30, 1000}).height);
        auto rule = makeLabel({15, y + 5, CW - 30, h}, text, 12,
                              int64_t(i) == applies ? stateRed() : Color::black());
        rule->numberOfLines = 0;
        rule->accessibilityIdentifier = format("refundRule%d", int64_t(i));
        card->addSubview(rule);
        y += 5 + h;
    }
    y += 10;
    card->addSubview(hairline({0, y, CW, 1}));
    y += 1;
    // Two buttons of half the card's width share one handler and are told apart by tag: 401 goes
    // on with the refund, 402 just closes the sheet.
    auto button = [&](const char* text, int64_t tag, Color colour, double x) {
        auto b = std::make_shared<Button>(Rect{x, y, CW / 2, 50});
        b->setTitle(std::string(text));
        b->setTitleColor(colour);
        b->titleLabel()->font = Font::system(14);
        b->setTag(tag);
        b->addTarget(this, &YTOrderDetails15ViewController::tuiKuanCilck, TouchUpInside);
        card->addSubview(b);
    };
    button("继续退款", 401, labelGrey(), 0);
    button("放弃退款", 402, Color::rgb(27, 152, 252), CW / 2);
    auto divider = std::make_shared<View>(Rect{CW / 2, y + 10, 1, 30});
    divider->setBackgroundColor(Color::rgb(216, 216, 216));
    card->addSubview(divider);
    y += 50;
    // y is now the full height, so half of what remains centres the card: with H = 667 and a card
    // of 301 it starts at 183. The 35 at the left matches the 70 taken off the width.
    card->setFrame({35, (H - y) / 2, CW, y});
    layer->addSubview(card);
    addUnderToasts(layer);
    // The layer was added with an alpha of 0 and fades in; without this step it would stay
    // invisible and yet cover the screen.
    View::animate(0.3, 0.3, AnimationOptions{}, [layer] { layer->setAlpha(1); });
}

void YTOrderDetails15ViewController::tuiKuanCilck(ViewPtr sender) {
    // Closes the sheet first, whichever button was tapped, and looks at the tag afterwards.
    // Removal waits the same 0.3 seconds as the fade, so the layer does not vanish halfway.
    if (auto layer = view()->viewWithTag(kRefundViewTag)) {
        layer->setTag(0);  // a second tap finds no view to close
        sheetGoes(*layer, 0.3);
        View::animate(0.3, [layer] { layer->setAlpha(0); });
        RunLoop::main().after(0.3, [layer] { layer->removeFromSuperview(); });
    }
    if (!sender || sender->tag() != 401) return;
    // Under type 3 the policy gives no refund, so the person is told so and no request is sent.
    if (back_orderDic["type"].stringValue() == "3") return alertString("根据退订政策不能退款");
    jiXuRefundLoadData();
}

void YTOrderDetails15ViewController::jiXuRefundLoadData() {
    statcIndex = 4;
    // Asks for the refund itself. The amount is not sent, just the order number, so the figure on
    // the sheet is for reading.
    net::RQHttpKit::AsyncRequestApi("/personal/backMoenyDo", "POST",
                                    paramDic(Value::object({{"order_id", dataDic["id"].stringValue()}})), self(),
                                    handler(&YTOrderDetails15ViewController::jiXuRefundSuccessful),
                                    handler(&YTOrderDetails15ViewController::jiXuRefundFailure), view());
}

void YTOrderDetails15ViewController::jiXuRefundSuccessful(const Value&) {
    alertString("退款成功");
    // Observers can tell the two endings apart: a refund posts Status "1", while a cancellation,
    // an expiry and a new price post "0".
    NotificationCenter::defaultCenter().post("daojishi", Value::object({{"Status", "1"}}));
    leaveAfter(1.5);
}

void YTOrderDetails15ViewController::jiXuRefundFailure(const Value& answer) { requestFailed(answer); }

// ---- price ----

void YTOrderDetails15ViewController::detailedJiaGaView() {
    // Builds the price block below the coupon, replacing an earlier one: a row of 40 for each
    // entry, a dividing line and the total. Three rows give 3 * 40 + 1 + 40 = 161. It can be
    // called again on a standing sheet, since its place comes from couponBtn and not from y.
    if (jiageView) jiageView->removeFromSuperview();
    const double W = scrollView->bounds().width();
    price = priceBreakdown();
    // Kept for showPriceAlert, which shows it as the present price; it is empty when no sum could
    // be worked out.
    sumMoneyCents = price.sumCents;
    const double top = couponBtn->frame().maxY() + 20;
    jiageView = whiteBlock({0, top, W, 0});
    jiageView->accessibilityIdentifier = "priceView";
    double y = 0;
    int row = 0;
    for (const auto& r : price.rows) {
        // A package row has a narrower amount and gives the 20 it saves to the title. In both
        // cases the title starts at 15 and ends 10 before the amount: at 375 wide that is 280 and
        // 290 for a package.
        const double amountWidth = r.package ? 70 : 100;
        jiageView->addSubview(makeLabel({15, y, r.package ? W - 110 : W - 130, 40}, r.title, 15, labelGrey()));
        auto amount = makeLabel({W - 15 - amountWidth, y, amountWidth, 40}, "", 14, Color::black(), TextAlignment::Right);
        // A row without a price says so in grey, so that it is not mistaken for one that costs
        // nothing.
        if (!r.priced)
            amount->setText(rules::kUnpricedText), amount->textColor = Color::white(150 / 255.0);
        else
            amount->setAttributedText(r.deduction ? booking::deductionText(r.amount, Color::black())
                                                  : cityAttributedColorStr("￥" + r.amount.whole, "." + r.amount.fraction));
        amount->accessibilityIdentifier = format("priceRow%d", int64_t(row++));
        jiageView->addSubview(amount);
        y += 40;
    }
    jiageView->addSubview(hairline({15, y, W - 30, 1}));
    y += 1;
    jiageView->addSubview(makeLabel({15, y, 70, 40}, "合计金额", 15, Color::black()));
    auto total = makeLabel({W - 115, y, 100, 40}, "", 14, booking::priceRed(), TextAlignment::Right);
    // A total that cannot be read is shown as a fixed text; putting it together from whole part
    // and fraction would give an amount the order does not have.
    if (price.totalUnreadable)
        total->setText(kUnreadableAmount);
    else
        total->setAttributedText(cityAttributedColorStr("￥" + price.total.whole, "." + price.total.fraction));
    total->accessibilityIdentifier = "priceTotal";
    jiageView->addSubview(total);
    if (price.differs && !price.sumUnusable) {
        // The computed sum beside the held amount, struck out.
        auto text = cityAttributedColorStr("￥" + price.computed.whole, "." + price.computed.fraction);
        // The struck amount ends 10 to the left of the total, so both widths are measured. At 375
        // wide, a total of 60 and a computed width of 52 put it at 375 - 15 - 60 - 10 - 52 = 238.
        // Measuring the whole text at 14, although the fraction is drawn at 11, leaves it a little
        // room.
        const double width = std::ceil(labelAutoCalculateRectWith(text.text, Font::system(14), {200, 40}).width) + 2;
        const double totalWidth =
            std::ceil(labelAutoCalculateRectWith(total->text(), Font::system(14), {100, 40}).width);
        auto struck = makeLabel({W - 15 - totalWidth - 10 - width, y, width, 40}, "", 14, Color::black(),
                                TextAlignment::Right);
        struck->setAttributedText(text);
        struck->accessibilityIdentifier = "priceComputed";
        auto line = std::make_shared<View>(Rect{1, 19.5, width - 1, 1});
        line->setBackgroundColor(Color::black());
        struck->addSubview(line);
        jiageView->addSubview(struck);
    }
    y += 40;
    // The block was made with no height; it gets its frame and its outer lines now that y is
    // known.
    jiageView->setFrame({0, top, W, y});
    jiageView->addSubview(hairline({0, 0, W, 1}));
    jiageView->addSubview(hairline({0, y - 1, W, 1}));
    scrollView->addSubview(jiageView);
    // Replaces the height set by choiceReserveView, so that the price block can be scrolled fully
    // into view with 40 to spare.
    scrollView->setContentSize({W, jiageView->frame().maxY() + 40});
}

rules::PriceBreakdown YTOrderDetails15ViewController::priceBreakdown() {
    // Works out the price from the booked services, the number of travellers, the days and the
    // coupon, and sets it against the amount held in cny_money. renshu_index has to be current,
    // which choiceReserveView sees to before the price block is built.
    return rules::guideOrderPrice(serviceAry(), renshu_index, dataDic["days"].intValue(), CouponDic, dataDic["cny_money"]);
}

// Asks the guide for a new price. The answer comes back through alertViewClickedButtonAtIndex,
// where the alert's tag sorts it from the flight alert and from those of the base class. The
// field's tag does the same for the text field methods.
void YTOrderDetails15ViewController::showPriceAlert() {
    auto alert = std::make_shared<AlertView>("修改订单价格",
                                             sumMoneyCents ? "￥" + formatCents(*sumMoneyCents) : std::string(kUnreadableAmount),
                                             sharedAs<AlertViewDelegate>(this), std::string("取消"),
                                             std::vector<std::string>{"确定"});
    alert->setTag(kPriceAlertTag);
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    if (auto field = alert->textFieldAtIndex(0)) {
        field->setTag(kPriceFieldTag);
        field->placeholder = "请输入你要修改的价格";
        field->keyboardType = KeyboardType::NumberPad;
        field->returnKeyType = ReturnKeyType::Done;
        // The delegate keeps wrong characters out before they are entered, and the change action
        // trims what has become too long; the two work together on this field.
        field->setDelegate(sharedAs<TextFieldDelegate>(this));
        field->addTarget(this, &YTOrderDetails15ViewController::changTxtCilkc, EditingChanged);
    }
    alert->show();
}

void YTOrderDetails15ViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Tells the alerts apart by tag and hands an unknown one to the base class, which would
    // otherwise miss its own answers. Index 1 is the confirming button; any other closes the alert
    // without effect.
    if (alert.tag() == rules::kFlightAlertTag) {
        if (index != 1) return;
        auto field = alert.textFieldAtIndex(0);
        _hangBanStr = field ? field->text() : "";
        const Value& services = serviceAry();
        // cellIndex names the service whose flight is being edited. It is checked at both ends
        // because the services are a list from the server, and an index outside it must not be
        // read.
        if (cellIndex >= 0 && size_t(cellIndex) < services.count()) {
            Value& list = hangBanArray();
            if (auto at = rules::flightIndexFor(list, services[size_t(cellIndex)]["ID"].stringValue())) {
                // The entry is taken out, given the typed name and put back at the same index, so
                // its other keys stay as they were.
                Value entry = list[*at];
                entry.set("name", _hangBanStr);
                list.at(*at) = entry;
            }
        }
        return flightLoadData();
    }
    if (alert.tag() != kPriceAlertTag) return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    if (index != 1) return;
    auto field = alert.textFieldAtIndex(0);
    // Text that gives no price ends here with a message and sends nothing. A usable one goes into
    // priceText, where a repeat after a login finds it again.
    auto typed = rules::typedPrice(field ? field->text() : "");
    if (!typed) return alertString("修改价格失败");
    priceText = *typed;
    modifyMoneyLoadData();
}

bool YTOrderDetails15ViewController::textFieldShouldChangeCharactersInRange(TextField& tf, Range range,
                                                                           const std::string& replacement) {
    // Lets digits alone into the price field; other fields are not restricted. The number pad is
    // not enough, since text can also be pasted.
    if (tf.tag() != kPriceFieldTag) return true;
    if (range.location >= kPriceMaxLength) return false;
    // A deletion comes with an empty replacement, skips this loop and is allowed.
    for (char c : replacement)
        if (c < '0' || c > '9') return false;
    return true;
}

bool YTOrderDetails15ViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void YTOrderDetails15ViewController::changTxtCilkc(ViewPtr sender) {
    // Trims the price after a change. The check before the change looks at where the text goes in,
    // not at how long it becomes: digits pasted at the start pass it and can make the price too
    // long, which is put right here by keeping the first kPriceMaxLength units.
    auto field = std::dynamic_pointer_cast<TextField>(sender);
    if (!field || field->tag() != kPriceFieldTag) return;
    if (field->textLength() > kPriceMaxLength) field->setText(utf16Substring(field->text(), 0, kPriceMaxLength));
}

void YTOrderDetails15ViewController::modifyMoneyLoadData() {
    // The price travels in priceText and not as an argument, so LoginSuccessful can call this
    // again without knowing it.
    statcIndex = 5;
    net::RQHttpKit::AsyncRequestApi("/order15/setPrice", "POST",
                                    paramDic(Value::object({{"orderid", dataDic["id"].stringValue()}, {"price", priceText}})),
                                    self(), handler(&YTOrderDetails15ViewController::modifyMoneySuccessful),
                                    handler(&YTOrderDetails15ViewController::modifyMoneyFailure), view());
}

void YTOrderDetails15ViewController::modifyMoneySuccessful(const Value& answer) {
    // An answer can arrive and still refuse the change: a setPrice below 1 means that nothing was
    // changed, so the old amount stays in dataDic and on the sheet.
    if (answer["respBody"]["setPrice"].intValue() < 1) return alertString("修改价格失败");
    alertString("修改成功");
    // Must come before the rebuild, which reads the amount from dataDic. The order is not loaded
    // again, so this one field is brought up to date by hand.
    dataDic.set("cny_money", priceText);
    NotificationCenter::defaultCenter().post("daojishi", Value::object({{"Status", "0"}}));
    choiceReserveView();
    // The rebuilt sheet starts at its top, so it is moved to its end. With a content of 900 in a
    // sheet of 553 the offset is 347; a content shorter than the sheet would give a negative
    // number, and zero is used instead.
    const double hidden = scrollView->contentSize().height - scrollView->bounds().height();
    scrollView->setContentOffset({0, hidden > 0 ? hidden : 0});
}

void YTOrderDetails15ViewController::modifyMoneyFailure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertString(format("%@", answer["msg"]));
}

// ---- countdown ----

void YTOrderDetails15ViewController::startCountdown() {
    // The timer holds the screen weakly: a screen that has gone stops its count.
    std::weak_ptr<ViewController> weak = weak_from_this();
    countdown_ = RunLoop::main().scheduleTimer(1, true, [weak](Timer& t) {
        auto me = std::static_pointer_cast<YTOrderDetails15ViewController>(weak.lock());
        if (!me) return t.invalidate();
        me->timeReduce(t);
    });
}

// Can be called at any time and more than once: without a timer it does nothing. Dropping the
// pointer after the timer is ended lets a later build start a new one.
void YTOrderDetails15ViewController::stopCountdown() {
    if (countdown_) countdown_->invalidate();
    countdown_.reset();
}

void YTOrderDetails15ViewController::timeReduce(Timer&) {
    // Runs once a second. A count that starts at 3 expires on the third tick, when it reaches 0;
    // the test also catches values below zero.
    seconds -= 1;
    if (seconds > 0) return;
    expire(false);
}

void YTOrderDetails15ViewController::expire(bool onArrival) {
    // Ends an order whose time to pay is over. If the count ran out on screen, the message is
    // shown here and the screen leaves after a second; if the time was already over when the
    // answer came, the screen goes back at once.
    stopCountdown();
    NotificationCenter::defaultCenter().post("daojishi", Value::object({{"Status", "0"}}));
    if (!onArrival) {
        alertString("订单已过期");
        return leaveAfter(1);
    }
    auto nav = navigationController();
    // Popping takes away whatever is on top, so if another screen has come to the front in the
    // meantime, this one just shows its message and stays.
    if (!nav || nav->topViewController().get() != this) return alertString("订单已过期");
    const auto& stack = nav->viewControllers();
    // Fetched before the pop changes the stack. The shared pointer keeps the screen below alive,
    // and the code after the pop uses no member of this screen, which may be on its way out by
    // then. A bottom screen of another type gives null, and the message is left out.
    auto below = stack.size() >= 2 ? std::dynamic_pointer_cast<YTBaseViewController>(stack[stack.size() - 2]) : nullptr;
    nav->popViewControllerAnimated(true);
    // Said where the person is taken back to, so it is seen.
    if (below) below->alertString("订单已过期");
}

