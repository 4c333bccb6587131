/*
 * Requests the refund quote of one order and draws it as a scrolling column of white blocks. The
 * opener must fill guideDic before the view loads, because the request takes the order id from it.
 * A usable answer is kept in back_orderDic, and backOrderView builds the whole sheet from those
 * two values. A failed answer goes through the login check first, and a successful login sends the
 * request again, so the sheet can be built more than once.
 */
#include "orders/YTBackOrderDetailsViewController.h"

#include "screenkit/BookingParts.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace plat;
using booking::makeLabel;

namespace {

Color grey130() { return Color::rgb(130, 130, 130); }
Color rule216() { return Color::rgb(216, 216, 216); }
Color refundRed() { return Color::rgb(250, 90, 93); }
// Gives later key lookups an empty object to work on when the server sent null, text or a list
// instead.
Value objectOr(const Value& v) { return v.isObject() ? v : Value::object(); }

// The arguments run y, x, width: rule(40, 15, W - 15) starts 15 points in and reaches the right
// edge.
ViewPtr rule(double y, double x, double w) {
    auto line = std::make_shared<View>(Rect{x, y, w, 1});
    line->setBackgroundColor(rule216());
    return line;
}

// A white card with its rule lines across the top and the bottom.
ViewPtr card(double y, double W, double h) {
    auto c = std::make_shared<View>(Rect{0, y, W, h});
    c->setBackgroundColor(Color::white());
    c->addSubview(rule(0, 0, W));
    c->addSubview(rule(h - 1, 0, W));
    return c;
}

AttributedString prefixed(const std::string& prefix, const std::string& value) {
    AttributedString a(prefix + value);
    // Measured through AttributedString, not prefix.size(), so that split has the same unit as
    // a.length() and the colour ranges. "地点：" is three characters but nine bytes in UTF-8.
    const size_t split = AttributedString(prefix).length();
    a.addColor(0, split, grey130());
    a.addColor(split, a.length() - split, Color::black());
    return a;
}

LabelPtr attributedLabel(Rect frame, AttributedString text, double size, TextAlignment align, const char* id) {
    auto l = makeLabel(frame, "", size, Color::black(), align);
    l->setAttributedText(std::move(text));
    // Half a narrow screen: a long place shrinks before it is cut.
    l->adjustsFontSizeToFitWidth = true;
    l->minimumScaleFactor = 0.7;
    l->accessibilityIdentifier = id;
    return l;
}

}  // namespace

void YTBackOrderDetailsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb(239, 239, 239));
    view()->addSubview(addNav("退款信息", kLeftBack, kNone));
    RefundLoadData();
}

void YTBackOrderDetailsViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    RefundLoadData();
}

void YTBackOrderDetailsViewController::RefundLoadData() {
    net::RQHttpKit::AsyncRequestApi("/personal/queryBackMoeny", "POST",
                                    paramDic(Value::object({{"order_id", guideDic["id"].stringValue()}})), self(),
                                    handler(&YTBackOrderDetailsViewController::RefundSuccessful),
                                    handler(&YTBackOrderDetailsViewController::RefundFailure), view());
}

void YTBackOrderDetailsViewController::RefundSuccessful(const Value& answer) {
    const Value& quote = answer["respBody"];
    // Nothing to show: the screen stays empty under its bar.
    if (!quote.isObject() || quote.count() == 0) return alertString("请求错误");
    // Stored before drawing, since backOrderView takes no argument and reads the quote from this
    // member.
    back_orderDic = quote;
    backOrderView();
}

void YTBackOrderDetailsViewController::RefundFailure(const Value& answer) {
    // A true result means the login check has taken the answer over, so no error is shown on top
    // of it.
    if (loginAgainIfLapsed(answer)) return;
    alertString(format("%@", answer["msg"]));
}

void YTBackOrderDetailsViewController::backOrderView() {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    // Without this, a second successful answer would lay a new sheet over the old one.
    if (scrollView) scrollView->removeFromSuperview();
    scrollView = std::make_shared<ScrollView>(Rect{0, 64, W, H - 64});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    // Index 0 puts the sheet beneath the navigation bar that viewDidLoad has already added.
    view()->insertSubview(scrollView, 0);

    // Header: the booked item.
    const Value content = objectOr(Value::parse(back_orderDic["content"].stringValue()).value_or(Value()));
    // The blocks sit 20 points apart: this one covers 15 to 115, the state 135 to 276, the amounts
    // 296 to 396, and the policy starts at 416. A change of one height has to be carried into the
    // positions below it.
    auto head = card(15, W, 100);
    auto pic = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    pic->setBackgroundColor(Color::rgb(239, 239, 239));
    pic->setContentMode(ContentMode::ScaleAspectFill);
    pic->setClipsToBounds(true);
    pic->accessibilityIdentifier = "backOrderPicture";
    head->addSubview(pic);
    // The text column starts 10 points after the picture, which ends at 95, and stops 15 before
    // the right edge. On a width of 320, rightW is 200 and each half is 100.
    const double x = 105, rightW = W - x - 15;
    std::string picture;
    // The content has two layouts: a featured line is the first entry of the "gameInfo" list,
    // while a services order has separate "guide" and "city" objects.
    if (isChoice) {
        const Value& infos = content["gameInfo"];
        // The first entry is read only from a list that has one; otherwise an empty object takes
        // its place and the layout goes on without a line.
        const Value line = infos.isArray() && infos.count() > 0 ? objectOr(infos[size_t(0)]) : Value::object();
        picture = line["coverIMG"].stringValue();
        auto name = makeLabel({x, 15, rightW, 25}, line["name"].stringValue(), 18, Color::rgb(20, 20, 20));
        name->accessibilityIdentifier = "backOrderTitle";
        head->addSubview(name);
        // A gap between the halves, so the place never runs straight into "时间：".
        head->addSubview(attributedLabel(
            {x, 55, rightW / 2 - 10, 20},
            prefixed("地点：", line["conntry"].stringValue() + " " + line["city"].stringValue()), 14,
            TextAlignment::Left, "backOrderPlace"));
        head->addSubview(attributedLabel({x + rightW / 2, 55, rightW / 2, 20},
                                         prefixed("时间：", line["day"].stringValue()), 14, TextAlignment::Left,
                                         "backOrderDays"));
    } else {
        const Value city = objectOr(content["city"]);
        const Value guide = objectOr(content["guide"]);
        picture = guide["icon"].stringValue();
        auto name = makeLabel({x, 10, rightW / 2, 25}, guide["realName"].stringValue(), 16, Color::rgb(20, 20, 20));
        name->accessibilityIdentifier = "backOrderTitle";
        head->addSubview(name);
        head->addSubview(attributedLabel(
            {x + rightW / 2, 10, rightW / 2, 25},
            prefixed("地点：", city["country"].stringValue() + " " + city["area_name"].stringValue()), 14,
            TextAlignment::Right, "backOrderPlace"));
        // This text comes from the opener and not from the quote. The order lists pass only the id
        // and the status, so from there the label has no description to show.
        auto about = makeLabel({x, 40, rightW, 40}, guideDic["present_content"].stringValue(), 14,
                               Color::rgb(150, 150, 150));
        about->numberOfLines = 0;
        about->accessibilityIdentifier = "backOrderAbout";
        head->addSubview(about);
    }
    // With no address nothing is requested and the grey background stays as the placeholder.
    if (!picture.empty()) setImageWithURL(pic, picture);
    scrollView->addSubview(head);

    // The refund's state.
    auto state = card(135, W, 141);
    // The card's 141 points are this 40-point title row, two rows of 50 and one point for the
    // bottom rule.
    state->addSubview(makeLabel({15, 0, W - 30, 40}, "退款信息", 15, grey130()));
    state->addSubview(rule(40, 15, W - 15));
    auto stateRow = [&](double y, const std::string& caption, const std::string& value, const char* id) {
        state->addSubview(makeLabel({15, y, 150, 50}, caption, 15, grey130()));
        auto v = makeLabel({W / 2, y, W / 2 - 15, 50}, value, 15, refundRed(), TextAlignment::Right);
        v->accessibilityIdentifier = id;
        state->addSubview(v);
    };
    // Only the exact text "4" reads as refunded; any other status, a missing one included, is
    // shown as still in progress.
    stateRow(40, "退款状态", guideDic["status"].stringValue() == "4" ? "已退款" : "退款中", "backOrderState");
    state->addSubview(rule(90, 15, W - 15));
    stateRow(90, "退款至游客账户", "", "backOrderTo");
    scrollView->addSubview(state);

    // The amounts.
    const double amountsY = 135 + 141 + 20;
    auto amounts = card(amountsY, W, 100);
    auto amountRow = [&](double y, const std::string& caption, const std::string& value, const char* id) {
        amounts->addSubview(makeLabel({15, y, 150, 50}, caption, 15, grey130()));
        auto v = makeLabel({W / 2, y, W / 2 - 15, 50}, value, 15, Color::black(), TextAlignment::Right);
        v->accessibilityIdentifier = id;
        amounts->addSubview(v);
    };
    // Both amounts are the server's values behind a "￥"; nothing is calculated or rounded here.
    amountRow(0, "订单金额", "￥" + back_orderDic["cny_money"].stringValue(), "backOrderMoney");
    amounts->addSubview(rule(50, 15, W - 15));
    amountRow(50, "依据政策应退", "￥" + back_orderDic["moeny"].stringValue(), "backOrderRefund");
    scrollView->addSubview(amounts);

    // The policy and its rules, the applying one in red.
    const double policyY = amountsY + 100 + 20;
    // Starts with height 0, because its real height is known only after the rules have been
    // measured; the frame is set again at the end.
    auto policy = std::make_shared<View>(Rect{0, policyY, W, 0});
    policy->setBackgroundColor(Color::white());
    policy->addSubview(rule(0, 0, W));
    policy->addSubview(makeLabel({15, 0, 75, 40}, "退订政策:", 15, grey130()));
    auto policyName = makeLabel({90, 0, W - 105, 40}, back_orderDic["back_name"].stringValue(), 15);
    policyName->font = Font::boldSystem(15);
    policyName->accessibilityIdentifier = "backOrderPolicy";
    policy->addSubview(policyName);
    policy->addSubview(rule(40, 15, W - 15));
    // Stands when there are no rules: the block then closes right under its title row.
    double bottom = 40;
    const Value& rules = back_orderDic["datas"];
    const std::string typeText = back_orderDic["type"].stringValue();
    // The type is a zero-based index into the rules, so "2" turns the third one red. An absent
    // type becomes -1, which matches no index; read as a number it could pass for 0 and mark the
    // first rule.
    const int64_t applies = typeText.empty() ? -1 : back_orderDic["type"].intValue();
    if (rules.isArray() && rules.count() > 0) {
        double y = 50;
        for (size_t i = 0; i < rules.count(); ++i) {
            auto l = makeLabel({15, y, W - 30, 0}, rules[i].stringValue(), 14,
                               int64_t(i) == applies ? refundRed() : Color::black());
            l->numberOfLines = 0;
            const Size fit = l->sizeThatFits({W - 30, 10000});
            // The measured height replaces the initial 0, and the minimum of 17 keeps a line's
            // room for an empty rule. Two one-line rules of 17 start at 50 and 72 and leave y at
            // 94.
            l->setFrame({15, y, W - 30, std::max(17.0, fit.height)});
            l->accessibilityIdentifier = "backOrderRule" + std::to_string(i);
            policy->addSubview(l);
            y += l->frame().height() + 5;
        }
        bottom = y;  // 5 below the last rule
    }
    policy->addSubview(rule(bottom, 0, W));
    policy->setFrame({0, policyY, W, bottom + 1});
    scrollView->addSubview(policy);
    // Leaves 40 points free below the policy. With bottom at 94 the content height is 416 + 94 + 1
    // + 40 = 551.
    scrollView->setContentSize({W, policyY + bottom + 1 + 40});
}
