/*
 * Builds the shared parts of the order detail screens from the top down: the builders place views
 * at fixed offsets or at a given y, and most return the bottom edge or the new row, so the caller
 * can chain the next part below it. Text and pictures come from guideDic at the moment of
 * building, so the order has to be set first. Rows tag their value label and bottom line with
 * accessibility identifiers, and later steps find them by those tags to resize or restyle them. A
 * touch goes to the policy overlay first, then to the payment panel, then to the base screen.
 * Payment actions are passed on to the panel, and a small timer class counts seconds down.
 */
#include "earlier/orders/DetailScreen.h"

#include <functional>
#include <memory>
#include <string>

#include "earlier/booking/PaymentPanel.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/OrderViews.h"
#include "orders/YTOrderEvaluationViewController.h"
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
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::orders {

namespace {

const Color kRowTitle = Color::rgb(100, 100, 100);

const Color kRowValue = Color::rgb(50, 50, 50);

const Color kLine = Color::rgb(220, 220, 220);

}  // namespace

// The text for nothing left says 分 where the running text says 分钟, so it can't simply come from
// the formatter below: 0 or -5 gives "0分0秒", while 125 gives "2分钟5秒".
std::string countdownText(int seconds) {
    if (seconds < 1) return "0分0秒";
    return minutesSecondsText(seconds);
}

// Whole minutes by integer division, the rest by remainder, without padding: 65 gives "1分钟5秒".
// Minutes aren't carried into hours, so 3600 reads "60分钟0秒".
std::string minutesSecondsText(int seconds) {
    return std::to_string(seconds / 60) + "分钟" + std::to_string(seconds % 60) + "秒";
}

// The timer's callback holds a bare pointer to this object, so the timer must be invalidated
// before the object goes.
PayCountdown::~PayCountdown() { stop(); }

// The first tick comes a second after the start and already carries the lowered value: start(3)
// ticks 2, 1, 0. The caller shows the starting number itself. Stopping first keeps a restart from
// leaving two timers lowering the same value.
void PayCountdown::start(int seconds, std::function<void(int)> tick) {
    stop();
    value = seconds;
    tick_ = std::move(tick);
    timer_ = RunLoop::main().scheduleTimer(1, true, [this](Timer& t) {
        value -= 1;
        if (value <= 0) {
            value = 0;
            // At zero the timer is parked in the far future instead of invalidated, which is what
            // makes running() false while timer_ is still set. The tick below still runs once with
            // 0, so the caller learns of the end. A start at 0 or less is held at 0 by the same
            // branch.
            t.setFireDate(kDistantFuture);
        }
        if (tick_) tick_(value);
    });
}

// Can be called at any time, also twice or before a start. The value and the tick stay as they
// were; only the timer goes.
void PayCountdown::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

// The picture is added before the bar, so the clear bar lies over it and its button stays visible.
// The 180 returned is the picture's height, and buildPeerStrip starts its strip at that same fixed
// number, so the two must change together.
double EarlierDetailScreen::buildHead(const std::string& barTitle) {
    auto root = view();
    const double w = root->bounds().width();
    auto picture = std::make_shared<ImageView>(Rect{0, 0, w, 180});
    picture->setContentMode(ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    picture->setBackgroundColor(Color::rgb(200, 210, 220));
    setImageWithURL(picture, guideDic["area_img"].stringValue());
    root->addSubview(picture);
    auto bar = addNav(barTitle, kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    if (nav_leftBtn) nav_leftBtn->setImage(imageNamed("icon_fhano"));
    if (nav_fengexiaLab) nav_fengexiaLab->setAlpha(0);
    root->addSubview(bar);
    return 180;
}

// Call it after buildHead: the avatar spans 145 to 215, so its upper 35 points lie over the
// picture and its lower 35 over the strip, which works only if both were added earlier. The name
// follows at 215, right under the avatar.
ButtonPtr EarlierDetailScreen::buildPeerStrip(bool headWhenNoIcon) {
    auto root = view();
    const double w = root->bounds().width();
    auto strip = std::make_shared<View>(Rect{0, 180, w, 60});
    strip->setBackgroundColor(Color::white());
    auto stripLine = std::make_shared<View>(Rect{0, 59, w, 1});
    stripLine->setBackgroundColor(kLine);
    stripLine->accessibilityIdentifier = "stripLine";
    strip->addSubview(stripLine);
    root->addSubview(strip);
    auto chat = std::make_shared<Button>(Rect{w - 90, 15, 80, 30});
    chat->setTitle("聊一聊");
    chat->titleLabel()->font = Font::system(13);
    chat->setBackgroundImage(imageNamed("bg_ksts"));
    chat->setBackgroundColor(Color::rgb(0, 156, 255));
    strip->addSubview(chat);
    auto avatar = std::make_shared<ImageView>(Rect{10, 145, 70, 70});
    // Half of the 70-point side, which with clipping makes the avatar a circle.
    avatar->setCornerRadius(35);
    avatar->setClipsToBounds(true);
    avatar->setBorderWidth(1);
    avatar->setBorderColor(Color::white());
    avatar->setBackgroundColor(Color::rgb(230, 230, 230));
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    if (headWhenNoIcon && guideDic["icon"].stringValue().empty()) {
        avatar->setImage(imageNamed("head"));
        // The placeholder is centred at its own size, where a real avatar is scaled to fill the
        // circle.
        avatar->setContentMode(ContentMode::Center);
    } else {
        setImageWithURL(avatar, guideDic["icon"].stringValue());
    }
    root->addSubview(avatar);
    makeLabel(root, {10, 215, 70, 20}, Font::system(14), Color::black(), guideDic["realName"].stringValue(),
              TextAlignment::Center);
    return chat;
}

void EarlierDetailScreen::confirmRating(const std::string& message) {
    auto alert = AlertController::create("提示", message);
    alert->addAction({"取消", AlertActionStyle::Cancel, nullptr});
    // The alert's action keeps only a weak reference, so an open alert doesn't keep the screen
    // alive; if the screen is gone by the time of the tap, nothing is opened. The screen itself
    // must be owned by a shared pointer for this call to work.
    std::weak_ptr<EarlierDetailScreen> weak =
        std::static_pointer_cast<EarlierDetailScreen>(shared_from_this());
    alert->addAction({"确定", AlertActionStyle::Default, [weak](const AlertAction&) {
                          auto me = weak.lock();
                          if (!me) return;
                          auto rating = std::make_shared<YTOrderEvaluationViewController>();
                          rating->guideDic = me->guideDic;
                          push(*me, rating);
                      }});
    presentViewController(alert, true);
}

double EarlierDetailScreen::sectionHeader(const ViewPtr& in, double y, const std::string& text) {
    makeLabel(in, {10, y, 60, 20}, Font::system(12), Color::rgb(152, 152, 152), text);
    return y + 20;
}

// The title starts 20 from the left and the value takes the rest up to 20 from the right: at width
// 375 with a title of 80, the value runs from 100 to 355. Only the first row of a section gets a
// line on top, as the others have the bottom line of the row above.
ViewPtr EarlierDetailScreen::sectionRow(const ViewPtr& in, double y, double height, const std::string& title,
                                        double titleWidth, const std::string& value, double valueFont, bool first) {
    const double w = in->bounds().width();
    auto row = std::make_shared<View>(Rect{0, y, w, height});
    row->setBackgroundColor(Color::white());
    in->addSubview(row);
    makeLabel(row, {20, 0, titleWidth, height}, Font::system(13), kRowTitle, title);
    auto v = makeLabel(row, {20 + titleWidth, 0, w - 40 - titleWidth, height}, Font::system(valueFont), kRowValue,
                       value, TextAlignment::Right);
    // fitRowValue, feeRow and detailAndRemarkRows find the label by this text, and endSection
    // finds the line by "rowLine"; renaming either here alone would make those steps silently do
    // nothing.
    v->accessibilityIdentifier = "value";
    if (first) {
        auto top = std::make_shared<View>(Rect{0, 0, w, 1});
        top->setBackgroundColor(Color::rgb(225, 225, 226));
        row->addSubview(top);
    }
    auto line = std::make_shared<View>(Rect{20, height - 1, w - 40, 1});
    line->setBackgroundColor(kLine);
    line->accessibilityIdentifier = "rowLine";
    row->addSubview(line);
    return row;
}

// A service without dates gets no card, so `first` and `last` follow the cards really made, not
// the table's order: with only the pick-up booked, its card gets both the top line and the
// full-width bottom line. With no service at all the header stands alone and the remark follows.
double EarlierDetailScreen::detailAndRemarkRows(const ViewPtr& page, double y) {
    y = sectionHeader(page, y, "订单详情");
    struct Kind {
        const char *title, *dates, *num;
        bool trips;
    };
    const Kind kinds[] = {{"徒步服务", "tp_run_date", "tp_run_num", false},
                          {"带车服务", "tp_car_date", "tp_car_num", false},
                          {"接机服务", "serve_pp_date", "pp_num", true}};
    bool first = true;
    ViewPtr last;
    for (const auto& k : kinds) {
        const std::string dates = guideDic[k.dates].stringValue();
        if (dates.empty()) continue;
        auto card = sectionRow(page, y, 50, k.title, 80, serviceCardText(dates, guideDic[k.num].stringValue(), k.trips),
                               17, first);
        // A card's text starts 10 below its top, 20 less than the card high.
        for (auto& s : card->subviews())
            if (s->accessibilityIdentifier == "value") {
                const Rect f = s->frame();
                s->setFrame({f.minX(), 10, f.width(), card->bounds().height() - 20});
            }
        // A card of 50 leaves 30 for its text. A text measured at 61 makes the card 10 + 61 + 10 =
        // 81 high, which is why y is read from the card only after this call.
        fitRowValue(card, 17, card->bounds().height() - 20);
        first = false;
        y = card->frame().maxY();
        last = card;
    }
    if (last) endSection(last);

    y = sectionHeader(page, y, "其他信息");
    const std::string remark = guideDic["remark"].stringValue();
    auto note = sectionRow(page, y, 50, "旅行备注", 100, remark.empty() ? "无" : remark, 15, true);
    // The remark may use the whole 50 points before the row grows, since its label isn't inset as
    // a card's is.
    fitRowValue(note, 15, note->bounds().height());
    y = note->frame().maxY();
    return y;
}

double EarlierDetailScreen::feeRow(const ViewPtr& page, double y) {
    // The value is left empty here because the attributed text below replaces it.
    auto fee = sectionRow(page, y, 50, "预定费用", 100, "", 15, false);
    for (auto& s : fee->subviews())
        if (s->accessibilityIdentifier == "value") {
            const std::string money = guideDic["cny_money"].stringValue();
            AttributedString a("￥" + money);
            a.addFont(0, 1, Font::system(14));
            a.addColor(0, 1, kRowValue);
            // Ranges are a start and a length in UTF-16 units. The sign "￥" is one unit though
            // several bytes, so the digits start at 1; for "1280" the range is 1 with length 4.
            a.addFont(1, utf16Length(money), Font::system(20));
            a.addColor(1, utf16Length(money), Color::rgb(253, 163, 43));
            std::static_pointer_cast<Label>(s)->setAttributedText(a);
        }
    endSection(fee);
    y = fee->frame().maxY();
    return y;
}

void EarlierDetailScreen::endSection(const ViewPtr& row) {
    for (auto& s : row->subviews())
        if (s->accessibilityIdentifier == "rowLine") s->setFrame({0, row->bounds().height() - 1, row->bounds().width(), 1});
}

// Measures at the label's present width and changes the frames only when the text is too tall.
// `fitsUpTo` should be at least the row's height less 20, or a row could come out shorter than it
// was. The right edge of the value stays in place, and rows below aren't moved, so fit a row
// before placing the next.
void EarlierDetailScreen::fitRowValue(const ViewPtr& row, double valueFont, double fitsUpTo) {
    LabelPtr value;
    ViewPtr line;
    for (auto& s : row->subviews()) {
        if (s->accessibilityIdentifier == "value") value = std::static_pointer_cast<Label>(s);
        if (s->accessibilityIdentifier == "rowLine") line = s;
    }
    if (!value) return;
    value->numberOfLines = 0;
    const Rect f = value->frame();
    const Size fit = labelAutoCalculateRectWith(value->text(), Font::system(valueFont), {f.width(), 800});
    if (fit.height > fitsUpTo) {
        value->setFrame({f.maxX() - fit.width, 10, fit.width, fit.height});
        const Rect rf = row->frame();
        row->setFrame({rf.minX(), rf.minY(), rf.width(), value->frame().maxY() + 10});
        // Placed from the row's new height, so it has to follow the row's setFrame; its left edge
        // and width are kept.
        if (line) line->setFrame({line->frame().minX(), row->bounds().height() - 1, line->frame().width(), 1});
    }
}

// The local `panel` is a plain view that hides the payment panel member of the same name in this
// method. An overlay still open is removed first, so repeated taps don't stack them.
void EarlierDetailScreen::tuidingCilck(ViewPtr) {
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    if (tuidingView) tuidingView->removeFromSuperview();
    tuidingView = std::make_shared<View>(Rect{0, 0, w, h});
    tuidingView->setAlpha(0);
    tuidingView->accessibilityIdentifier = "tuidingView";
    auto dim = std::make_shared<ImageView>(Rect{0, 0, w, h});
    dim->setImage(imageNamed("pub_bj11"));
    tuidingView->addSubview(dim);
    auto panel = std::make_shared<View>(Rect{0, 0, w, 240});
    tuidingView->addSubview(panel);
    auto box = std::make_shared<View>(Rect{10, 20, w - 20, 200});
    box->setBackgroundColor(Color::white());
    box->setCornerRadius(12);
    panel->addSubview(box);
    const std::string pic = policyPicture(guideDic);
    // Added to the panel, not the box, so that it can stand out 20 above the box's top edge. It
    // ends 60 below that edge, and the text starts at 70.
    if (!pic.empty())
        panel->addSubview(pictureOr(pic, {w / 2 - 40, 0, 80, 80}, policyLevel(guideDic), Color::rgb(242, 99, 101)));
    const std::string text = policyText(guideDic);
    auto label = makeLabel(box, {10, 70, w - 40, 20}, Font::system(12), Color::darkGray(), text);
    label->numberOfLines = 0;
    label->accessibilityIdentifier = "policyText";
    const Size fit = labelAutoCalculateRectWith(text, label->font, {w - 40, 2000});
    label->setFrame({10, 70, w - 40, fit.height});
    // Sizes run from the inside out: a text 100 high ends at 170, the box becomes 210 high and
    // ends at 230, and the panel is 250 high, centred in the screen. The note is placed after this
    // because it sits 30 above the box's final bottom.
    box->setFrame({10, 20, w - 20, label->frame().maxY() + 40});
    makeLabel(box, {10, box->bounds().height() - 30, w - 40, 20}, Font::system(12), Color::lightGray(),
              "(旅行者时间取消预定日期以北京时间为准)", TextAlignment::Center);
    panel->setFrame({0, (h - box->frame().maxY() - 20) / 2, w, box->frame().maxY() + 20});
    root->addSubview(tuidingView);
    // The overlay was made with alpha 0 and is handed over here once it is in the view;
    // touchesBegan calls ShowArrow when it is dismissed.
    HideArrow(tuidingView);
}

// A touch that dismisses the overlay is used up by it. Dropping the reference at once lets the
// next touch go on to the payment panel and the base screen.
void EarlierDetailScreen::touchesBegan(Point p) {
    if (tuidingView) {
        ShowArrow(tuidingView);
        tuidingView.reset();
        return;
    }
    if (panel && panel->touched()) return;
    YTBaseViewController::touchesBegan(p);
}

void EarlierDetailScreen::buildPanel(earlier::PaymentPanel::Host kind, int& retry,
                                     const std::shared_ptr<ScrollView>& container) {
    // The binding below consists of addresses, so the container is first kept in a member; a
    // pointer to the parameter would end with this call. `retry` is likewise the caller's own
    // variable, not a copy.
    panelContainer_ = container;
    earlier::PaymentPanel::Binding b;
    b.retry = &retry;
    b.counter = &daojishi2;
    b.container = &panelContainer_;
    b.panel = &paymentScrollView;
    b.amount = &nomeyLab3;
    b.overlay = &paymentSuccView;
    b.overlayLabel = &shijianLab2;
    b.passport = &passportView;
    panel = std::make_shared<earlier::PaymentPanel>(*this, kind, b);
    // The screen owns the panel and the panel owns this action, so a strong reference here would
    // keep both alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    panel->buttonAction = [weak](const ViewPtr& sender) {
        if (auto me = std::static_pointer_cast<EarlierDetailScreen>(weak.lock())) me->PaymentCilck(sender);
    };
    // The order goes in before the panel's views are built.
    panel->setOrder(guideDic);
    panel->paymentJiemian();
}

// A missing sender counts as tag 0; without a panel, as on the guide's detail, nothing happens.
void EarlierDetailScreen::PaymentCilck(ViewPtr sender) {
    if (panel) panel->PaymentCilck(sender ? sender->tag() : 0);
}

void EarlierDetailScreen::AuditPassport() {
    if (panel) panel->AuditPassport();
}

}  // namespace earlier::orders
