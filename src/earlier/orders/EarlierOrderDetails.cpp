// The service-order details: the first-generation detail, the second detail
// and the guide's detail, with the countdown of the time left to pay.

#include <algorithm>

#include "rules/ChatRecords.h"
#include "chat/ChatViewController.h"
#include "earlier/orders/EarlierOrderScreens.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTOrderEvaluationViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"

using namespace plat;

namespace earlier::orders {

namespace {

// Palette for the rows and bars below. kRowTitle and kRowValue colour the two labels of a
// sectionRow, kLine its bottom line, and kOrange and kBlue fill action buttons.
const Color kRowTitle = Color::rgb(100, 100, 100);
const Color kRowValue = Color::rgb(50, 50, 50);
const Color kLine = Color::rgb(220, 220, 220);
const Color kOrange = Color::rgb(251, 163, 43);
const Color kBlue = Color::rgb(27, 158, 252);

// Month groups of one service as day rows: the month over its days ("03 01").
double addDayRows(const ViewPtr& in, double x, double y, double width, const std::vector<std::string>& days) {
    // Walks down the column with y as a running cursor: a 15-point heading for the month, then one
    // label holding that month's days. The returned y includes the 5-point gap after the last
    // group, and an empty list returns y unchanged.
    for (const auto& group : YTBaseViewController::GroupingDate(days)) {
        makeLabel(in, {x, y, width, 15}, Font::system(12), Color::gray(), monthHeading(group));
        y += 15;
        // The cell from the nib is not added to the screen. It is loaded just so that its dateLab
        // frame can supply the inset and starting height of the label made here.
        auto cell = YTOrederDetailsTableViewCell::loadFromNib();
        std::string text;
        // Days are cut from UTF-16 position 6 and joined with single spaces, so 20160301 and
        // 20160302 become "01 02". The separator is skipped while the text is still empty, which
        // avoids a leading space.
        for (const auto& d : group) text += (text.empty() ? "" : " ") + utf16SubstringFrom(d, 6);
        const Rect df = cell->dateLab->frame();
        auto label = makeLabel(in, {x + df.minX(), y + df.minY(), width, df.height()}, Font::system(20),
                               Color::rgb(31, 132, 223), text);
        label->numberOfLines = 0;
        label->accessibilityIdentifier = "dayRow";
        // The height is measured at the fixed column width, so a month with many days wraps
        // downwards. The floor of 24 keeps a short line from collapsing, and the next group starts
        // from the corrected frame.
        const Size fit = YTBaseViewController::labelAutoCalculateRectWith(text, label->font, {width, 5000});
        label->setFrame({label->frame().minX(), label->frame().minY(), width, std::max(fit.height, 24.0)});
        y = label->frame().maxY() + 5;
    }
    return y;
}

// The three services with their icons, counts and day rows; returns the bottom.
double addServiceSections(const ViewPtr& in, double y, double w, const Value& order,
                          const std::array<const char*, 3>& icons) {
    struct Kind {
        const char* dates;
        const char* num;
        const char* unit;
    };
    // Each entry ties the key of the dates to the key of the count and its unit. The order must
    // match the icons argument and the names array, since all three are indexed by k.
    const Kind kinds[] = {{"tp_run_date", "tp_run_num", "人"}, {"tp_car_date", "tp_car_num", "人"},
                          {"serve_pp_date", "pp_num", "次"}};
    for (size_t k = 0; k < 3; ++k) {
        auto days = fieldDays(order, kinds[k].dates);
        // A service without days is skipped before y moves, so it leaves no gap between the
        // others.
        if (days.empty()) continue;
        // The height of 100 is provisional. The real one is known after the day rows are laid out,
        // and it has to be set then because the section clips whatever lies outside its bounds.
        auto section = std::make_shared<View>(Rect{0, y, w, 100});
        section->setClipsToBounds(true);
        in->addSubview(section);
        static const char* names[] = {"徒步", "带车", "接机"};
        section->addSubview(pictureOr(icons[k], {25, 10, 40, 40}, names[k], Color::rgb(31, 132, 223)));
        makeLabel(section, {20, 54, 90, 20}, Font::system(14), Color::rgb(31, 132, 223),
                  std::string("共") + order[kinds[k].num].stringValue() + kinds[k].unit);
        // The rows are placed in the section's own coordinates, starting at 10, so the returned
        // bottom is also the height the section needs.
        const double bottom = addDayRows(section, w - 180, 10, 160, days);
        // The minimum of 80 leaves room for the left column, whose count label ends at 54 + 20 =
        // 74, even when the day rows are shorter.
        section->setFrame({0, y, w, std::max(bottom, 80.0)});
        y = section->frame().maxY();
    }
    return y;
}

}  // namespace

// ---- countdown ----

std::string countdownText(int seconds) {
    // Zero and negative counts become a fixed text here, because division and remainder would
    // carry a minus sign into it. A count of 125 goes on to minutesSecondsText and reads 2分钟5秒.
    if (seconds < 1) return "0分0秒";
    return minutesSecondsText(seconds);
}

std::string minutesSecondsText(int seconds) {
    return std::to_string(seconds / 60) + "分钟" + std::to_string(seconds % 60) + "秒";
}

// The timer's callback holds a plain pointer to this object, so the timer has to be stopped before
// the object goes away.
PayCountdown::~PayCountdown() { stop(); }

// Counts down once a second from the given value. The first tick comes a second after the start
// and already carries the reduced value: starting at 3 reports 2, 1, 0. Callers therefore draw the
// starting text themselves.
void PayCountdown::start(int seconds, std::function<void(int)> tick) {
    // Ends a countdown that is still running, so a second start does not leave two timers lowering
    // the same value.
    stop();
    value = seconds;
    tick_ = std::move(tick);
    timer_ = RunLoop::main().scheduleTimer(1, true, [this](Timer& t) {
        value -= 1;
        if (value <= 0) {
            // Clamping comes before the callback, so a listener sees 0 as the last value and not a
            // negative one, even when the start value was already 0.
            value = 0;
            // The repeating timer is parked in the distant future and not invalidated from inside
            // its own callback. It stays held in timer_ until stop() releases it.
            t.setFireDate(kDistantFuture);
        }
        if (tick_) tick_(value);
    });
}

// May be called when nothing was started, and repeatedly. It leaves value as it is, so code that
// tests the remaining time still reads the last count.
void PayCountdown::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

// ---- shared detail parts ----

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
    // The bar is transparent and goes in after the picture, so the title and back button lie over
    // the image. The separator line is hidden for the same look.
    bar->setBackgroundColor(Color::clear());
    if (nav_leftBtn) nav_leftBtn->setImage(imageNamed("icon_fhano"));
    if (nav_fengexiaLab) nav_fengexiaLab->setAlpha(0);
    root->addSubview(bar);
    // The bottom of the picture, where the caller's content begins. buildPeerStrip uses the same
    // 180 as a fixed number, so the two have to change together.
    return 180;
}

// Draws the white strip with the other person's avatar and name under the head picture. It covers
// 180 to 240, which is why the screens using it start their scroll views at 240. The chat button
// is returned without a target, and each caller connects its own handler.
ButtonPtr EarlierDetailScreen::buildPeerStrip(bool headWhenNoIcon) {
    auto root = view();
    const double w = root->bounds().width();
    auto strip = std::make_shared<View>(Rect{0, 180, w, 60});
    strip->setBackgroundColor(Color::white());
    root->addSubview(strip);
    auto chat = std::make_shared<Button>(Rect{w - 90, 15, 80, 30});
    chat->setTitle("聊一聊");
    chat->titleLabel()->font = Font::system(13);
    chat->setBackgroundImage(imageNamed("bg_ksts"));
    chat->setBackgroundColor(Color::rgb(0, 156, 255));
    strip->addSubview(chat);
    // The avatar starts at 145 and is 70 high, so it covers the last 35 points of the picture and
    // the first 35 of the strip. It belongs to the root and is added after both, otherwise the
    // strip would cover its lower half.
    auto avatar = std::make_shared<ImageView>(Rect{10, 145, 70, 70});
    avatar->setCornerRadius(35);
    avatar->setClipsToBounds(true);
    avatar->setBorderWidth(1);
    avatar->setBorderColor(Color::white());
    avatar->setBackgroundColor(Color::rgb(230, 230, 230));
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    if (headWhenNoIcon && guideDic["icon"].stringValue().empty()) {
        avatar->setImage(imageNamed("head"));
        avatar->setContentMode(ContentMode::Center);
    } else {
        setImageWithURL(avatar, guideDic["icon"].stringValue());
    }
    root->addSubview(avatar);
    makeLabel(root, {10, 215, 70, 20}, Font::system(14), Color::black(), guideDic["realName"].stringValue(),
              TextAlignment::Center);
    return chat;
}

// Asks before opening the rating screen, which receives a copy of the order in guideDic.
// Cancelling has no action attached.
void EarlierDetailScreen::confirmRating(const std::string& message) {
    auto alert = AlertController::create("提示", message);
    alert->addAction({"取消", AlertActionStyle::Cancel, nullptr});
    // The alert's action holds the screen weakly, so an open alert does not keep it alive, and a
    // confirmation after the screen has gone does nothing.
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

// Returns the y just below the caption, so calls can be chained with the rows that follow.
double EarlierDetailScreen::sectionHeader(const ViewPtr& in, double y, const std::string& text) {
    makeLabel(in, {10, y, 60, 20}, Font::system(12), Color::rgb(152, 152, 152), text);
    return y + 20;
}

// Builds one white row with a title on the left and a value on the right. Margins are 20 on both
// sides: with a width of 320 and a titleWidth of 100, the value spans 120 to 300. The row is
// returned so that the caller can take its bottom edge as the next y.
ViewPtr EarlierDetailScreen::sectionRow(const ViewPtr& in, double y, double height, const std::string& title,
                                        double titleWidth, const std::string& value, double valueFont, bool first) {
    const double w = in->bounds().width();
    auto row = std::make_shared<View>(Rect{0, y, w, height});
    row->setBackgroundColor(Color::white());
    in->addSubview(row);
    makeLabel(row, {20, 0, titleWidth, height}, Font::system(13), kRowTitle, title);
    auto v = makeLabel(row, {20 + titleWidth, 0, w - 40 - titleWidth, height}, Font::system(valueFont), kRowValue,
                       value, TextAlignment::Right);
    // This identifier and "rowLine" below are how fitRowValue, feeRow and the state rows find the
    // parts again, so renaming either one breaks those lookups without a compile error.
    v->accessibilityIdentifier = "value";
    // Only the row opening a group draws a line at its top. The rows after it rely on the bottom
    // line of the row above.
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

// Lays out one row per booked service, then the traveller's remark, and returns the bottom of the
// last row. Both detail screens with a peer strip continue their own rows from that value.
double EarlierDetailScreen::detailAndRemarkRows(const ViewPtr& page, double y) {
    y = sectionHeader(page, y, "订单详情");
    struct Kind {
        const char *title, *dates, *num;
        bool trips;
    };
    const Kind kinds[] = {{"徒步服务", "tp_run_date", "tp_run_num", false},
                          {"带车服务", "tp_car_date", "tp_car_num", false},
                          {"接机服务", "serve_pp_date", "pp_num", true}};
    // Tracks the first row actually drawn, not the first entry of the table. If there is no
    // walking service, the car service gets the top line.
    bool first = true;
    for (const auto& k : kinds) {
        const std::string dates = guideDic[k.dates].stringValue();
        if (dates.empty()) continue;
        auto card = sectionRow(page, y, 50, k.title, 80, serviceCardText(dates, guideDic[k.num].stringValue(), k.trips),
                               17, first);
        // Fitting may make the row taller, so it has to happen before the bottom edge is read for
        // the next row.
        fitRowValue(card, 17);
        first = false;
        y = card->frame().maxY();
    }

    y = sectionHeader(page, y, "其他信息");
    const std::string remark = guideDic["remark"].stringValue();
    // An empty remark is shown as 无, so the row keeps a value. It opens its own group and
    // therefore gets a top line.
    auto note = sectionRow(page, y, 50, "旅行备注", 100, remark.empty() ? "无" : remark, 15, true);
    fitRowValue(note, 15);
    y = note->frame().maxY();
    return y;
}

double EarlierDetailScreen::feeRow(const ViewPtr& page, double y) {
    // The row is created with an empty value because the amount needs two styles, which are
    // applied to the label found below.
    auto fee = sectionRow(page, y, 50, "预定费用", 100, "", 15, false);
    for (auto& s : fee->subviews())
        if (s->accessibilityIdentifier == "value") {
            const std::string money = guideDic["cny_money"].stringValue();
            // The currency sign is one UTF-16 unit, so it takes range 0 to 1 and the amount starts
            // at 1. For "350" the second range is start 1, length 3. Lengths are counted in UTF-16
            // units to match the ranges.
            AttributedString a("￥" + money);
            a.addFont(0, 1, Font::system(14));
            a.addColor(0, 1, kRowValue);
            a.addFont(1, utf16Length(money), Font::system(20));
            a.addColor(1, utf16Length(money), Color::rgb(253, 163, 43));
            std::static_pointer_cast<Label>(s)->setAttributedText(a);
        }
    y = fee->frame().maxY();
    return y;
}

// Grows a row when its value needs several lines. Short values keep their frame. The row's top
// edge stays where it is, so this has to run before anything is placed beneath it.
void EarlierDetailScreen::fitRowValue(const ViewPtr& row, double valueFont) {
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
    // Ten points are kept free above and below the text, so a 50-point row holds up to 30. A text
    // 54 high goes from 10 to 64, the row becomes 74 and its line moves to 73.
    if (fit.height > row->bounds().height() - 20) {
        // The label shrinks to the measured width but keeps its right edge, so wrapped text still
        // ends at the row's margin.
        value->setFrame({f.maxX() - fit.width, 10, fit.width, fit.height});
        const Rect rf = row->frame();
        row->setFrame({rf.minX(), rf.minY(), rf.width(), value->frame().maxY() + 10});
        if (line) line->setFrame({line->frame().minX(), row->bounds().height() - 1, line->frame().width(), 1});
    }
}

// Builds the cancellation-policy overlay from the order each time it is opened. Everything is laid
// out while the overlay is invisible, and its size follows from the length of the policy text.
void EarlierDetailScreen::tuidingCilck(ViewPtr) {
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    // An overlay left from an earlier tap is taken out first, so two of them cannot stack up.
    if (tuidingView) tuidingView->removeFromSuperview();
    tuidingView = std::make_shared<View>(Rect{0, 0, w, h});
    tuidingView->setAlpha(0);
    tuidingView->accessibilityIdentifier = "tuidingView";
    auto dim = std::make_shared<ImageView>(Rect{0, 0, w, h});
    dim->setImage(imageNamed("pub_bj11"));
    dim->setBackgroundColor(Color::rgb(0, 0, 0, 0.5));
    tuidingView->addSubview(dim);
    auto panel = std::make_shared<View>(Rect{0, 0, w, 240});
    tuidingView->addSubview(panel);
    auto box = std::make_shared<View>(Rect{10, 20, w - 20, 200});
    box->setBackgroundColor(Color::white());
    box->setCornerRadius(12);
    panel->addSubview(box);
    // The level picture sits in the panel, not in the box, and is added after it, so it overlaps
    // the box's top edge. It ends at 80, while the policy text starts at 20 + 70 = 90.
    const std::string pic = policyPicture(guideDic);
    if (!pic.empty())
        panel->addSubview(pictureOr(pic, {w / 2 - 40, 0, 80, 80}, policyLevel(guideDic), Color::rgb(242, 99, 101)));
    const std::string text = policyText(guideDic);
    auto label = makeLabel(box, {10, 70, w - 40, 20}, Font::system(12), Color::darkGray(), text);
    label->numberOfLines = 0;
    label->accessibilityIdentifier = "policyText";
    const Size fit = labelAutoCalculateRectWith(text, label->font, {w - 40, 2000});
    label->setFrame({10, 70, w - 40, fit.height});
    // The extra 40 points below the text hold the footnote. With text 60 high the label ends at
    // 130, the box becomes 170 high and the footnote starts at 140.
    box->setFrame({10, 20, w - 20, label->frame().maxY() + 40});
    makeLabel(box, {10, box->bounds().height() - 30, w - 40, 20}, Font::system(12), Color::lightGray(),
              "(旅行者时间取消预定日期以北京时间为准)", TextAlignment::Center);
    // Centres the panel once the box height is final. If the box ends at 190 on a screen 568 high,
    // the panel is 210 high and starts at (568 - 190 - 20) / 2 = 179.
    panel->setFrame({0, (h - box->frame().maxY() - 20) / 2, w, box->frame().maxY() + 20});
    root->addSubview(tuidingView);
    // The overlay still has alpha 0 here. HideArrow is the call made on opening and ShowArrow the
    // one made on closing in touchesBegan, so do not swap them by their names.
    HideArrow(tuidingView);
}

// Passes a touch through in a fixed order: an open policy overlay takes it first, then the payment
// panel, and the base class gets what neither has used.
void EarlierDetailScreen::touchesBegan(Point p) {
    if (tuidingView) {
        ShowArrow(tuidingView);
        // Clearing the pointer marks the overlay as closed, so the next touch moves on to the
        // panel instead of dismissing it again.
        tuidingView.reset();
        return;
    }
    if (panel && panel->touched()) return;
    YTBaseViewController::touchesBegan(p);
}

// Creates the payment panel and binds it to this screen's fields. The binding stores addresses, so
// those fields, and the int passed as retry, must live as long as the panel. The first detail
// passes paymentstats and the second InterfaceIndex.
void EarlierDetailScreen::buildPanel(earlier::PaymentPanel::Host kind, int& retry,
                                     const std::shared_ptr<ScrollView>& container) {
    // The container is copied into a member because the binding needs the address of a pointer
    // that still exists after this call.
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
    // The screen owns the panel and the panel owns this callback. A strong pointer here would
    // close the circle and keep both alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    panel->buttonAction = [weak](const ViewPtr& sender) {
        if (auto me = std::static_pointer_cast<EarlierDetailScreen>(weak.lock())) me->PaymentCilck(sender);
    };
    panel->setOrder(guideDic);
    panel->paymentJiemian();
}

void EarlierDetailScreen::PaymentCilck(ViewPtr sender) {
    // A missing sender is passed on as tag 0.
    if (panel) panel->PaymentCilck(sender ? sender->tag() : 0);
}

void EarlierDetailScreen::AuditPassport() {
    if (panel) panel->AuditPassport();
}

// ---- first-generation detail ----

void YTOrderDetailsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    // buildHead has to run first, since it adds the picture that the avatar and name are then
    // drawn over.
    const double top = buildHead("订单详情");
    auto avatar = std::make_shared<ImageView>(Rect{w - 90, top - 60, 70, 70});
    setImageWithURL(avatar, guideDic["icon"].stringValue());
    avatar->setCornerRadius(35);
    avatar->setClipsToBounds(true);
    avatar->setBorderWidth(1);
    avatar->setBorderColor(Color::white());
    avatar->setBackgroundColor(Color::rgb(230, 230, 230));
    root->addSubview(avatar);
    makeLabel(root, {w - 270, top - 30, 160, 20}, Font::boldSystem(17), Color::white(),
              guideDic["realName"].stringValue(), TextAlignment::Right);

    // The outer scroll view is a strip three screens tall that the user cannot drag. The order
    // occupies the first screen, and paymentJiemian hands the strip to the payment panel as its
    // container. Scrolling through the order itself happens in the inner scrollView.
    totalscrollView = std::make_shared<ScrollView>(Rect{0, top, w, h - top});
    totalscrollView->bounces = false;
    totalscrollView->showsVerticalScrollIndicator = false;
    totalscrollView->scrollEnabled = false;
    totalscrollView->setContentSize({w, 3 * (h - top)});
    root->addSubview(totalscrollView);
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
        // Only the digits get the large orange style. The closing 元 lies outside the range and
        // keeps the label's small grey font.
        AttributedString a(money + "元");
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

    double y = 130;
    auto tag = makeLabel(page, {20, y + 10, 60, 15}, Font::system(12), Color::white(), "订单详情", TextAlignment::Center);
    tag->setBackgroundColor(Color::rgb(253, 163, 43));
    tag->setCornerRadius(8);
    tag->setClipsToBounds(true);
    y = addServiceSections(page, y + 30, w, guideDic, {"x9_icon11", "x9_icon12", "x9_icon13"});

    // The note.
    auto note = std::make_shared<View>(Rect{0, y, w, 60});
    page->addSubview(note);
    note->addSubview(pictureOr("pay_icon5", {25, 10, 40, 40}, "备注", Color::rgb(253, 163, 43)));
    const Value& remark = guideDic["remark"];
    // Three cases: a null remark leaves the label blank, an empty one reads 暂无消息, and otherwise
    // the text itself is shown.
    const std::string remarkText = remark.isNull() ? "" : (remark.stringValue().empty() ? "暂无消息" : remark.stringValue());
    auto remarkLab = makeLabel(note, {w - 180, 20, 160, 20}, Font::system(11), Color::gray(), remarkText);
    remarkLab->numberOfLines = 0;
    const Size rs = labelAutoCalculateRectWith(remarkText, remarkLab->font, {160, 3000});
    remarkLab->setFrame({w - 180, 20, 160, std::max(rs.height, 14.0)});
    // Text under 40 high fits the standard 60-point row. Text 50 high ends at 70, so the row
    // becomes 73.
    note->setFrame({0, y, w, rs.height < 40 ? 60 : remarkLab->frame().maxY() + 3});
    y = note->frame().maxY() + 20;

    // The four actions.
    static const char* icons[] = {"lianxi1", "x9_i4", "", "lianxi2"};
    static const char* names[] = {"联系小9", "退订政策", "", "客服帮助"};
    const double cw = (w - 20) / 4;
    for (int i = 0; i < 4; ++i) {
        auto cell = std::make_shared<View>(Rect{10 + cw * i, y, cw, 70});
        page->addSubview(cell);
        std::string icon = icons[i];
        // The policy action shows the picture of the order's own policy level if there is one, and
        // otherwise the general icon.
        if (i == 1 && !policyPicture(guideDic).empty()) icon = policyPicture(guideDic);
        static const char* marks[] = {"聊", "退", "", "客"};
        if (!icon.empty())
            cell->addSubview(pictureOr(icon, {(cw - 34) / 2, 6, 34, 34}, i == 1 && !policyLevel(guideDic).empty()
                                                                          ? policyLevel(guideDic) : marks[i],
                                       i == 1 ? Color::rgb(242, 99, 101) : Color::rgb(31, 132, 223)));
        makeLabel(cell, {0, 44, cw, 20}, Font::system(12), Color::darkGray(), names[i], TextAlignment::Center);
        auto b = std::make_shared<Button>(Rect{0, 0, cw, 70});
        b->setBackgroundColor(Color::clear());
        // queryCilck chooses the action by this tag, so the slot order and its case labels belong
        // together. The blank slot gets 902, which falls into the default case there.
        b->setTag(900 + i);
        b->accessibilityIdentifier = "query" + std::to_string(900 + i);
        b->addTarget(this, &YTOrderDetailsViewController::queryCilck, TouchUpInside);
        cell->addSubview(b);
    }
    y += 90;

    // The bar must exist before the switch below, because its cases and the later answer to
    // LoadDatas put their buttons into it.
    paymentView = std::make_shared<View>(Rect{0, y, w, 50});
    page->addSubview(paymentView);
    page->setContentSize({w, y + 70});
    // The value 1 means the order page is showing and 2 that the payment panel is open. PayCilck
    // sets 2, and backClick returns to 1.
    paymentstats = 1;
    // Chooses the state text and the bottom bar. An unpaid order builds the panel and asks for its
    // remaining time, 2 offers a rating, and 3 and 4 show a button without a target, as a plain
    // notice. Other values leave both empty.
    switch (stasindxe) {
        case 1:
            stateLab->setText("未付款");
            // The panel is built before the request goes out, so it is already there when the
            // answer puts the pay button on screen.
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

// Reads the order list again to learn the seconds left. It asks for one page just long enough to
// include this row's position: indexPath 4 requests five orders.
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
        // The test for an empty id prevents an order without a number from matching a row that has
        // none either.
        if (!id.empty() && r["id"].stringValue() == id) {
            showPayPart(int(r["seconds"].intValue()));
            return;
        }
    }
    // Reached when the order is not among the rows. The notice has no target and no countdown is
    // started, so payment cannot begin from here.
    makeButton(paymentView, {0, 0, paymentView->bounds().width(), 50}, "订单已失效", Color::rgb(182, 182, 182));
}

void YTOrderDetailsViewController::rowFailed(const Value& failure) {
    // For a lapsed login the flag is kept and no message is shown. LoginSuccessful uses the flag
    // to send the request again.
    if (loginAgainIfLapsed(failure)) {
        lapsed_ = true;
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

void YTOrderDetailsViewController::paymentJiemian() {
    buildPanel(earlier::PaymentPanel::Host::OrderDetails, paymentstats, totalscrollView);
    std::weak_ptr<YTOrderDetailsViewController> weak =
        std::static_pointer_cast<YTOrderDetailsViewController>(shared_from_this());
    // Lets the panel ask whether the payment time has run out. A screen that no longer exists
    // counts as expired, and the weak pointer avoids a cycle, as the screen owns the panel.
    panel->timeIsUp = [weak] {
        auto me = weak.lock();
        return !me || me->countdown.value < 1;
    };
}

void YTOrderDetailsViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // The panel comes first: if it repeats a request of its own, the order is not reloaded as
    // well.
    if (panel && panel->repeatAfterLogin()) return;
    if (lapsed_ && paymentstats == 1) {
        // Cleared before the request, because a further lapse will set it again in rowFailed.
        lapsed_ = false;
        LoadDatas();
    }
}

// Fills the bottom bar with the time left on one half and the pay button on the other, then starts
// the countdown. The starting text is drawn here since the first tick is a second away.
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
    std::weak_ptr<YTOrderDetailsViewController> weak =
        std::static_pointer_cast<YTOrderDetailsViewController>(shared_from_this());
    // Must come after shijianLab is set, as the tick writes to it. The screen owns the countdown,
    // so the callback holds it weakly. At zero the button stays in place and PayCilck turns the
    // tap down.
    countdown.start(seconds, [weak](int left) {
        if (auto me = weak.lock()) me->shijianLab->setText(minutesSecondsText(left));
    });
}

void YTOrderDetailsViewController::PayCilck(ViewPtr) {
    // The time is checked at the tap, because the button remains visible after the countdown has
    // ended.
    if (countdown.value < 1) {
        alertString("订单已超过支付时间");
        return;
    }
    if (!panel) return;
    // Set before the panel slides in, so that the back button closes the panel instead of leaving
    // the order.
    paymentstats = 2;
    panel->slideIn();
}

// With the panel open, back returns to the order page and stays on this screen. A second tap then
// goes to the base class and leaves it.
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
            auto accounts = chatrecords::serviceChatAccounts();
            // The help chat uses the second service account, so with fewer than two accounts the
            // tap does nothing.
            if (accounts.size() < 2) return;
            push(*this, ChatViewController::initWithChatter(accounts[1], false));
            break;
        }
        default: break;
    }
}

void YTOrderDetailsViewController::EvaluationCilck(ViewPtr) {
    confirmRating("是否立即评论？评论以后您的服务费将直接打入小9账上，请您完成行程以后再评论哦。 ");
}

// ---- second detail ----

void YTOrderDetailsTwoViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    buildHead("订单详情");
    buildPeerStrip(true)->addTarget(this, &YTOrderDetailsTwoViewController::chatCilck, TouchUpInside);

    // Starts at 240, below the 180-point picture and the 60-point strip. As in the first detail,
    // the outer view is a locked strip of three pages and the inner one scrolls.
    totalscrollView = std::make_shared<ScrollView>(Rect{0, 240, w, h - 240});
    totalscrollView->bounces = false;
    totalscrollView->showsVerticalScrollIndicator = false;
    totalscrollView->scrollEnabled = false;
    totalscrollView->setContentSize({w, 3 * (h - 240)});
    root->addSubview(totalscrollView);
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, w, h - 240});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    totalscrollView->addSubview(scrollView);
    auto page = scrollView;

    double y = sectionHeader(page, 0, "订单信息");
    y = sectionRow(page, y, 50, "订单编号", 100, guideDic["id"].stringValue(), 15, true)->frame().maxY();
    y = sectionRow(page, y, 50, "创建时间", 100, createTimeText(guideDic, "yyy-MM-dd HH:mm"), 15, false)->frame().maxY();
    // The value is left empty because both its text and its colour depend on the state set in the
    // loop below.
    auto stateRow = sectionRow(page, y, 50, "订单状态", 100, "", 15, false);
    for (auto& s : stateRow->subviews())
        if (s->accessibilityIdentifier == "value") {
            auto l = std::static_pointer_cast<Label>(s);
            // Here 2 means the order has been rated, and it takes precedence over pay_status. In
            // the first-generation detail the same number offers the rating, so the two screens'
            // values cannot be exchanged.
            if (stasindxe == 2) {
                l->setText("已评价");
                l->textColor = Color::rgb(153, 153, 153);
            } else if (guideDic["pay_status"].intValue() != 0) {
                l->setText("已付款");
                l->textColor = kBlue;
            } else {
                l->setText("未付款");
                l->textColor = Color::red();
            }
        }
    y = stateRow->frame().maxY();

    y = detailAndRemarkRows(page, y);
    auto policy = sectionRow(page, y, 50, "退订政策", 100, "", 15, false);
    // The row's own value stays empty and this label takes its place. It ends at w - 40, 20 points
    // earlier, to leave room for the arrow.
    auto level = makeLabel(policy, {120, 0, w - 160, 50}, Font::system(16), Color::red(), policyLevel(guideDic),
                           TextAlignment::Right);
    level->accessibilityIdentifier = "policyLevel";
    // A picture no wider than 1 is treated as absent, and a text arrow is drawn in its place.
    if (imageNamed("me_list_icon4")->size().width > 1) {
        auto arrow = std::make_shared<ImageView>(Rect{w - 35, 17, 10, 15});
        arrow->setImage(imageNamed("me_list_icon4"));
        policy->addSubview(arrow);
    } else {
        makeLabel(policy, {w - 36, 0, 16, 50}, Font::system(18), Color::lightGray(), "›");
    }
    // Covers the whole row and is added last, so a tap on the title, level or arrow opens the
    // policy overlay. The cast matches the object to the class that declares the handler.
    auto policyButton = std::make_shared<Button>(Rect{0, 0, w, 50});
    policyButton->accessibilityIdentifier = "policyRow";
    policyButton->addTarget(static_cast<EarlierDetailScreen*>(this), &EarlierDetailScreen::tuidingCilck, TouchUpInside);
    policy->addSubview(policyButton);
    y = policy->frame().maxY();
    y = feeRow(page, y);
    auto insurance = makeLabel(page, {w - 195, y + 10, 185, 20}, Font::system(12), kRowValue,
                               "赠：价值23万的意外旅行伤害险", TextAlignment::Center);
    insurance->setBackgroundColor(Color::rgb(255, 240, 220));

    auto bottom = std::make_shared<View>(Rect{0, y + 100, w, 60});
    page->addSubview(bottom);
    // The bar follows the same order of tests as the state row above: rated shows the itinerary,
    // paid adds the rating button, and unpaid gets the countdown with the pay button.
    if (stasindxe == 2) {
        makeButton(bottom, {0, 0, w, 60}, "查看行程", kBlue)
            ->addTarget(this, &YTOrderDetailsTwoViewController::tripClick, TouchUpInside);
    } else if (guideDic["pay_status"].intValue() != 0) {
        makeButton(bottom, {0, 0, w / 2, 60}, "查看行程", kBlue)
            ->addTarget(this, &YTOrderDetailsTwoViewController::tripClick, TouchUpInside);
        makeButton(bottom, {w / 2, 0, w / 2, 60}, "去评论", kOrange)
            ->addTarget(this, &YTOrderDetailsTwoViewController::commentClick, TouchUpInside);
    } else {
        auto left = std::make_shared<View>(Rect{0, 0, w / 2, 60});
        left->setBackgroundColor(Color::rgb(182, 182, 182));
        bottom->addSubview(left);
        makeLabel(left, {0, 5, w / 2, 10}, Font::system(10), Color::white(), "订单有效时间", TextAlignment::Center);
        // shijianindxe is taken off the order's stored seconds: 900 with 40 leaves 860. The result
        // can be zero or below, which countdownText shows as 0分0秒 and the check after the start
        // handles.
        const int seconds = int(guideDic["seconds"].intValue()) - shijianindxe;
        shijianLab = makeLabel(left, {0, 15, w / 2, 30}, Font::boldSystem(17), Color::white(), countdownText(seconds),
                               TextAlignment::Center);
        shijianLab->accessibilityIdentifier = "shijianLab";
        payButton = makeButton(bottom, {w / 2, 0, w / 2, 60}, "立即支付", kOrange);
        payButton->addTarget(this, &YTOrderDetailsTwoViewController::PayCilck, TouchUpInside);
        std::weak_ptr<YTOrderDetailsTwoViewController> weak =
            std::static_pointer_cast<YTOrderDetailsTwoViewController>(shared_from_this());
        // Kept in a variable because it is used twice: by the timer for each tick, and directly
        // when the order opens with no time left.
        auto onTick = [weak](int left) {
            auto me = weak.lock();
            if (!me) return;
            me->shijianLab->setText(countdownText(left));
            if (left > 0) return;
            // Time is up: this order is marked here; screens above stay.
            me->expired_ = true;
            me->payButton->setTitle("订单已过期");
            me->payButton->setBackgroundColor(Color::rgb(182, 182, 182));
        };
        countdown.start(seconds, onTick);
        // An order without time left is marked at once instead of a second later. This has to
        // follow start(), which sets value to the raw, possibly negative count. The tick still to
        // come repeats the same marking and then parks the timer.
        if (seconds < 1) {
            countdown.value = 0;
            onTick(0);
        }
    }
    page->setContentSize({w, y + 160});
    // The value 2 stands for the order page and 3 for the open panel. backClick treats anything
    // other than 2 as open.
    backIndxe = 2;
    paymentJiemian();
    // Jumps to the third page of the strip. On a screen 568 high a page is 328, so the offset is
    // 656. The content size and the panel have to be in place before this.
    if (isBack) totalscrollView->setContentOffset({0, 2 * totalscrollView->bounds().height()});
}

void YTOrderDetailsTwoViewController::PayCilck(ViewPtr) {
    if (expired_ || countdown.value < 1) {
        alertString("订单已超过支付时间");
        return;
    }
    backIndxe = 3;
    // The panel needs no null check, since viewDidLoad has built it before the button can be
    // tapped.
    panel->slideIn();
}

void YTOrderDetailsTwoViewController::paymentJiemian() {
    buildPanel(earlier::PaymentPanel::Host::OrderDetailsTwo, InterfaceIndex, totalscrollView);
    std::weak_ptr<YTOrderDetailsTwoViewController> weak =
        std::static_pointer_cast<YTOrderDetailsTwoViewController>(shared_from_this());
    // Also tests expired_, which stays set once the time has run out, and treats a vanished screen
    // as expired.
    panel->timeIsUp = [weak] {
        auto me = weak.lock();
        return !me || me->expired_ || me->countdown.value < 1;
    };
}

void YTOrderDetailsTwoViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // This screen sends no request of its own while loading, so after a new login only the panel
    // may have something to repeat.
    if (panel) panel->repeatAfterLogin();
}

// Closes the payment panel first if it is open. Only from the order page does back leave the
// screen.
void YTOrderDetailsTwoViewController::backClick(ViewPtr sender) {
    if (backIndxe != 2) {
        backIndxe = 2;
        if (panel) panel->slideOut();
        return;
    }
    YTBaseViewController::backClick(sender);
}

void YTOrderDetailsTwoViewController::chatCilck(ViewPtr) { openChat(*this, guideDic, "area_id"); }

void YTOrderDetailsTwoViewController::commentClick(ViewPtr) {
    confirmRating("是否立即评论？评论以后您的服务费将直接打入小9账上，请您完成行程以后再评论哦。");
}

void YTOrderDetailsTwoViewController::tripClick(ViewPtr) {
    // The itinerary opens only if the order has one. Otherwise the message depends on the state:
    // completed for a rated order, or a hint that the itinerary is yet to be written.
    if (hasItinerary(guideDic)) {
        auto trip = std::make_shared<YTSeeTripViewController>();
        trip->guidDic = guideDic;
        trip->GuidStr = "游客";
        push(*this, trip);
        return;
    }
    alertString(stasindxe == 2 ? "订单已完成" : "小9还没给您制定行程，请联系小9");
}

// ---- guide's detail ----

void YTGuidOrderDetailsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    buildHead("订单详情");
    buildPeerStrip(false)->addTarget(this, &YTGuidOrderDetailsViewController::chatCilck, TouchUpInside);

    // A single scroll view is enough, because the guide's side has no payment panel and so no
    // strip of pages.
    scrollView = std::make_shared<ScrollView>(Rect{0, 240, w, h - 240});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    auto page = scrollView;
    // One rating or more counts as ended. The flag sets both the text and the colour of the state
    // row.
    const bool rated = guideDic["com_Num"].intValue() >= 1;

    double y = sectionHeader(page, 0, "订单信息");
    y = sectionRow(page, y, 50, "订单编号", 100, guideDic["id"].stringValue(), 15, true)->frame().maxY();
    y = sectionRow(page, y, 50, "创建时间", 100, createTimeText(guideDic, "yyy-MM-dd HH:mm"), 15, false)->frame().maxY();
    auto stateRow = sectionRow(page, y, 50, "订单状态", 100, rated ? "已结束" : "已付款", 15, false);
    for (auto& s : stateRow->subviews())
        if (s->accessibilityIdentifier == "value")
            std::static_pointer_cast<Label>(s)->textColor = rated ? Color::rgb(150, 150, 150) : kBlue;
    y = stateRow->frame().maxY();

    y = detailAndRemarkRows(page, y);
    y = feeRow(page, y);

    const double by = y + 60;
    // itineraryAction decides which buttons the guide gets. Both ended cases share the view
    // button, and tripClick tells the guide the order has ended if there is no itinerary to open.
    // None leaves the space under the fee empty.
    switch (itineraryAction(guideDic)) {
        case ItineraryAction::Write:
            makeButton(page, {0, by, w, 60}, "制定行程", kBlue)
                ->addTarget(this, &YTGuidOrderDetailsViewController::formulateTripClick, TouchUpInside);
            break;
        case ItineraryAction::View:
        case ItineraryAction::Ended:
        case ItineraryAction::ViewEnded:
            makeButton(page, {0, by, w, 60}, "查看行程", kBlue)
                ->addTarget(this, &YTGuidOrderDetailsViewController::tripClick, TouchUpInside);
            break;
        case ItineraryAction::ViewOrChange:
            makeButton(page, {0, by, w / 2, 60}, "查看行程", kBlue)
                ->addTarget(this, &YTGuidOrderDetailsViewController::tripClick, TouchUpInside);
            makeButton(page, {w / 2, by, w / 2, 60}, "修改行程", kOrange)
                ->addTarget(this, &YTGuidOrderDetailsViewController::modifyTripClick, TouchUpInside);
            break;
        case ItineraryAction::None: break;
    }
    // The buttons start at y + 60 and are 60 high, so the content ends exactly at their lower
    // edge.
    page->setContentSize({w, y + 120});
}

// Opens the chat with area_city as the key, where the traveller's two details pass area_id.
void YTGuidOrderDetailsViewController::chatCilck(ViewPtr) { openChat(*this, guideDic, "area_city"); }

// Writing and changing an itinerary open the same editor with the same order. The text in
// jiemianCtr is the one thing that sets this method apart from modifyTripClick.
void YTGuidOrderDetailsViewController::formulateTripClick(ViewPtr) {
    auto e = std::make_shared<YTFormulateTripViewController>();
    e->guidDic = guideDic;
    e->jiemianCtr = "制定";
    push(*this, e);
}

void YTGuidOrderDetailsViewController::modifyTripClick(ViewPtr) {
    auto e = std::make_shared<YTFormulateTripViewController>();
    e->guidDic = guideDic;
    e->jiemianCtr = "修改";
    push(*this, e);
}

void YTGuidOrderDetailsViewController::tripClick(ViewPtr) {
    // Needed because the view button is also shown for orders that ended, where an itinerary may
    // be absent.
    if (!hasItinerary(guideDic)) {
        alertString("订单已结束");
        return;
    }
    auto v = std::make_shared<YTSeeTripViewController>();
    v->guidDic = guideDic;
    // The traveller's detail sets a different text here, so the shared itinerary screen can tell
    // which side opened it.
    v->GuidStr = "小9";
    push(*this, v);
}

}  // namespace earlier::orders
