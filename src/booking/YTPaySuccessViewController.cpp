/*
 * Sums up a paid order on a card and offers two ways on: to the order's detail or back to the root
 * screen. Everything shown about the order comes from guideDic, which has to be set before the
 * view loads because the rows are built once in viewDidLoad. The card is laid out from top to
 * bottom, each row starting where the last one ended, and gets its final height only after the
 * button below the rows is placed.
 */
#include "booking/YTPaySuccessViewController.h"

#include "screenkit/BookingParts.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"

using namespace plat;
using namespace booking;

// Reads the leading digits only and stops at the first other character, so "1500000000123" becomes
// 1500000000 seconds. Text without a leading digit gives an empty string, which the card shows as
// a dash.
std::string YTPaySuccessViewController::tradeTime(const Value& createDate) {
    // Whole seconds: the milliseconds are dropped before formatting.
    const std::string text = createDate.stringValue();
    int64_t ms = 0;
    bool any = false;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        ms = ms * 10 + (c - '0');
        any = true;
        // Stops once the number has passed 2^52, about 4.5e15. The next step could at most make it
        // some ten times larger, so ms can't overflow.
        if (ms > int64_t(1) << 52) break;
    }
    if (!any) return "";
    return formatDate(static_cast<Date>(ms / 1000), "yyyy-MM-dd HH:mm:ss");
}

void YTPaySuccessViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(screenGrey());
    root->addSubview(addNav("支付成功", kNone, kRightModify));
    if (nav_rightBtn) {
        nav_rightBtn->setTitle("完成");
        nav_rightBtn->setImage(nullptr);
        nav_rightBtn->setTitleColor(mainBlue());
    }
    const double W = root->bounds().width(), H = root->bounds().height();

    // The height of 100 is provisional; the frame is set again below once the rows are measured.
    // The width stays the same, so CW holds for both.
    auto card = std::make_shared<ImageView>(Rect{13, kBarHeight + 40, W - 30, 100});
    auto back = Image::named("xiabianbanyuan");
    card->setImage(back ? back->withCapInsets({20, 20, 20, 20}) : nullptr);
    card->setBackgroundColor(Color::white());
    card->setCornerRadius(6);
    // The detail button sits inside this image view, so the card itself must let touches through.
    card->setUserInteractionEnabled(true);
    root->addSubview(card);
    const double CW = card->bounds().width();
    card->addSubview(makeLabel({0, 35, CW, 22}, "支付成功", 16, textDark(), TextAlignment::Center));
    auto divider = std::make_shared<ImageView>(Rect{0, 67, CW, 11});
    divider->setImage(Image::named("juejuebanyuan"));
    card->addSubview(divider);
    card->addSubview(hairline({10, 72, CW - 20, 0.5}));

    // Kept apart so that a missing length becomes a dash and not a lone "天".
    const std::string days = guideDic["days"].stringValue();
    struct Row {
        const char* caption;
        std::string value;
        Color color;
    };
    // The status is fixed text, not read from the record, as this screen stands for a finished
    // payment. The other values come from guideDic, and an empty one is replaced by a dash in the
    // loop below.
    const Row rows[] = {
        {"交易订单号:", guideDic["id"].stringValue(), textDark()},
        {"旅行目的地:", guideDic["area_name"].stringValue(), textDark()},
        {"旅行时长:", days.empty() ? "" : format("%@天", days), textDark()},
        {"专属向导:", guideDic["realName"].stringValue(), textDark()},
        {"订单状态:", "已付款", Color::rgb(27, 159, 252)},
        {"订单交易时间", tradeTime(guideDic["createDate"]), textDark()},
        // Shown as sent, unless it is no plain amount: then as an absent one.
        {"支付金额:", plainAmountCents(guideDic["cny_money"]) ? guideDic["cny_money"].stringValue() : "", textDark()},
    };
    double y = 78 + 10;
    const double valueX = 10 + 90 + 10, valueW = CW - valueX - 10;
    for (const auto& r : rows) {
        auto caption = makeLabel({10, y, 90, 20}, r.caption, 14, Color::gray(), TextAlignment::Right);
        card->addSubview(caption);
        auto value = makeLabel({valueX, y, valueW, 20}, r.value.empty() ? "—" : r.value, 14, r.color);
        value->numberOfLines = 0;
        const Size need = labelAutoCalculateRectWith(value->text(), value->font, {valueW, 1000});
        // The row grows with wrapped text but never falls below one line of 20. A first value
        // measured at 33.4 takes 34 points, so the next row starts at 88 + 34 + 5 = 127.
        value->setFrame({valueX, y, valueW, std::max(20.0, std::ceil(need.height))});
        card->addSubview(value);
        y = value->endY() + 5;
    }
    auto detail = std::make_shared<Button>(Rect{(CW - 110) / 2, y + 10, 110, 30});
    detail->setTitle("查看订单详情");
    detail->setTitleColor(Color::black());
    detail->titleLabel()->font = Font::system(14);
    detail->setBorderWidth(1);
    detail->setBorderColor(Color::rgb(210, 210, 210));
    detail->setCornerRadius(3);
    detail->addTarget(this, &YTPaySuccessViewController::orderCilck, TouchUpInside);
    card->addSubview(detail);
    card->setFrame({13, kBarHeight + 40, W - 30, detail->endY() + 15});

    // Added after the card so that it is drawn over the card's edge: its centre is at kBarHeight +
    // 40, exactly the card's top, with 25 points above and 25 below.
    auto icon = std::make_shared<ImageView>(Rect{(W - 50) / 2, kBarHeight + 15, 50, 50});
    icon->setImage(Image::named("fksb_main_lab_cg"));
    root->addSubview(icon);

    root->addSubview(makeLabel({0, H - 80, W, 20}, "客服热线:" + Bundle::main().string("hotlineDomesticText"), 14,
                               Color::gray(), TextAlignment::Center));
}

// The order type picks the detail screen: 3 opens the one for a featured line, and any other
// value, a missing one included, opens the general one. Both get the id and are told that the
// viewer is not the guide.
void YTPaySuccessViewController::orderCilck() {
    auto nav = navigationController();
    if (!nav) return;
    const std::string id = guideDic["id"].stringValue();
    if (guideDic["order_type"].intValue() == 3) {
        auto detail = std::make_shared<YTChoiceOrderDetailsViewController>();
        detail->orderID = id;
        detail->isGuide = false;
        nav->pushViewController(detail, true);
    } else {
        auto detail = std::make_shared<YTOrderDetails15ViewController>();
        detail->orderID = id;
        detail->isGuide = false;
        nav->pushViewController(detail, true);
    }
}

// Goes straight to the root, past the booking and payment screens still on the stack.
void YTPaySuccessViewController::modifyClick(ViewPtr) {
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}
