// The first guide-centre menu, the services a guide offers and the fixed
// cancellation policy chosen once.

#include <algorithm>
#include <cstdio>

#include "earlier/guide_centre/GuideCentreScreens.h"
#include "guide/YTGuideTripViewController.h"
#include "net/SignedInState.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "screenkit/NibParts.h"
#include "earlier/guide_application/ApplicationFrame.h"

using namespace plat;

namespace earlier {

namespace {

// The 37000 tag names the row's entry in NibParts and sits on the row itself; the 3700 to 3703
// tags find the parts inside a loaded row. Builder and viewDidLoad must agree on them, or the
// lookup finds nothing and that part stays unset.
constexpr int64_t kMenuRowTag = 37000, kMenuButtonTag = 3700, kMenuIconTag = 3701, kMenuTitleTag = 3702,
                  kMenuArrowTag = 3703;
constexpr int64_t kServiceRowTag = 38000, kServicePictureTag = 3800, kServiceSwitchTag = 3801;

// Makes the menu row as a template 320 wide and 50 high. It holds no words, pictures or actions:
// YTGuideViewController::viewDidLoad looks the parts up by tag, fills them and fits the row to the
// real width.
ViewPtr buildMenuRow() {
    auto row = std::make_shared<View>(Rect{0, 0, 320, 50});
    row->setTag(kMenuRowTag);
    row->setBackgroundColor(Color::white());
    auto button = std::make_shared<Button>(Rect{0, 0, 320, 50});
    button->setTag(kMenuButtonTag);
    row->addSubview(button);
    auto icon = std::make_shared<ImageView>(Rect{15, 10, 30, 30});
    icon->setTag(kMenuIconTag);
    icon->setUserInteractionEnabled(false);
    // The row's picture and words lie inside its button: a tap on them is a tap on the row.
    button->addSubview(icon);
    auto title = std::make_shared<Label>(Rect{55, 0, 200, 50});
    title->setTag(kMenuTitleTag);
    title->setUserInteractionEnabled(false);
    button->addSubview(title);
    auto arrow = std::make_shared<ImageView>(Rect{297, 18, 8, 14});
    arrow->setTag(kMenuArrowTag);
    arrow->setUserInteractionEnabled(false);
    button->addSubview(arrow);
    // The line is added to the row after the button and so lies over its lower edge. With
    // interaction off it lets a tap there through to the button.
    auto line = std::make_shared<View>(Rect{15, 49, 305, 1});
    line->setBackgroundColor(Color::rgb(230, 230, 230));
    line->setUserInteractionEnabled(false);
    row->addSubview(line);
    return row;
}

// Template for one service row. Its switch starts at x 240, which is what the later W - 80 gives
// on a 320 wide screen; on other widths YTGuideProvideViewController::viewDidLoad moves it.
ViewPtr buildServiceRow() {
    auto row = std::make_shared<View>(Rect{0, 0, 320, 50});
    row->setTag(kServiceRowTag);
    auto picture = std::make_shared<ImageView>(Rect{20, 5, 200, 40});
    picture->setTag(kServicePictureTag);
    row->addSubview(picture);
    auto sw = std::make_shared<Button>(Rect{240, 10, 60, 30});
    sw->setTag(kServiceSwitchTag);
    row->addSubview(sw);
    return row;
}

// The header of the menu and the policy page: greeting band over a strip.
double addHeader(YTBaseViewController& screen, const std::string& text, int lines) {
    auto root = screen.view();
    const double W = root->W();
    auto strip = std::make_shared<ImageView>(Rect{0, 64 + 10 + 80, W, 40});
    strip->setImage(imageNamed("me_userbj1"));
    strip->setBackgroundColor(Color::white());
    root->addSubview(strip);
    auto header = std::make_shared<ImageView>(Rect{20, 64 + 10, W - 40, 120});
    header->setImage(imageNamed("x9_t1")->withCapInsets({25, 20, 70, 102}));
    header->setBackgroundColor(Color::rgb(28, 158, 252));
    header->setCornerRadius(10);
    // Added after the strip, so the header is drawn over it. Both end at the same height: 154 + 40
    // and 74 + 120 are each 194, the value returned for the content below.
    root->addSubview(header);
    // The band leaves the picture's right part free; without the picture the words take the width.
    const double band = isPlaceholderImage(imageNamed("x9_t1")) ? header->W() - 20 : header->W() - 102;
    auto label = std::make_shared<Label>(Rect{10, 10, band, 60});
    label->font = Font::system(14);
    label->textColor = Color::white();
    label->textAlignment = TextAlignment::Center;
    label->numberOfLines = lines;
    label->setText(text);
    header->addSubview(label);
    return strip->endY();
}

// The index is the service's row, the same as in kServiceNames, keys() and states, so a change of
// order must be made in all of them. The picture numbers do not follow the rows: row 3 shows f8
// and row 4 shows f4.
const char* kServicePictures[14] = {"f1", "f2", "f3", "f8", "f4", "f5", "f6", "f7", "f9", "f10", "f11", "f12", "f13", "f14"};
const char* kServiceNames[14] = {"徒步陪同(按天)", "带车陪同(按天)", "接送机(按次)", "带车接送机(按次)", "自家住宿",
                                 "预订酒店度假村", "当地民宿", "推荐桑拿美容", "免费景点", "私房菜",
                                 "当地特色景点", "代换外币", "代洗衣服", "代购商品"};

}  // namespace

// Opens a screen by its registered name, so this code needs no header for it. Null inputs become
// an empty object before they reach the directory. False means that the screen could not be made,
// and the reason goes to stderr; true means that it was made, whether or not there was a
// navigation controller to push it.
bool pushRegistered(ViewController& from, const std::string& className, const Value& inputs) {
    std::string error;
    auto screen = ScreenDirectory::make(className, inputs.isNull() ? Value::object() : inputs, error);
    if (!screen) {
        std::fprintf(stderr, "guide centre: %s is not available (%s)\n", className.c_str(), error.c_str());
        return false;
    }
    if (auto nav = from.navigationController()) nav->pushViewController(screen, true);
    return true;
}

// ---- menu ----

bool YTGuideViewController::mayChoosePolicy(const Value& user) {
    // A user without a text in "changes" may still choose. With a text, the choice stays open just
    // while it contains a "B": "AB" allows it, "A" or an empty text does not.
    const Value changes = user["changes"];
    if (!changes.isString()) return true;
    return contains(changes.stringValue(), "B");
}

void YTGuideViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    root->addSubview(addNav("我的小9", kLeftBack, kNone));
    const double top = addHeader(*this, "欢迎回来,尊敬的小9", 1);
    scrollView = std::make_shared<ScrollView>(Rect{0, top, W, root->H() - top});
    scrollView->setBackgroundColor(Color::white());
    scrollView->bounces = false;
    root->addSubview(scrollView);
    // The builder is registered under its tag once; opening the menu again finds the entry and
    // skips this. It has to come before the loop, which loads its rows by that tag.
    if (!NibParts::has("MyXIB", kMenuRowTag)) NibParts::add("MyXIB", kMenuRowTag, buildMenuRow);
    struct Row {
        // This tag replaces the button's template tag and is what GuideCilck switches on. A new
        // row needs an entry here and a case there.
        int64_t tag;
        const char *icon, *title;
    };
    const Row rows[] = {{kTripRow, "ico_zdxc", "制定行程"},  {kScheduleRow, "x9_icon6", "我的日程"},
                        {kProvideRow, "x9_icon7", "我能提供"}, {kPolicyRow, "x9_icon8", "退订政策"},
                        {kOrdersRow, "x9_icon9", "我的订单"},  {kPayRow, "zhifubao", "绑定支付"}};
    double y = 10;
    for (const auto& r : rows) {
        auto row = loadXIB("MyXIB", static_cast<int32_t>(kMenuRowTag));
        // A row that fails to load is left out before y moves on, so the next one takes its place
        // and no gap appears.
        if (!row) continue;
        row->setFrame({0, y, W, row->H()});
        // The button must be found by its template tag before it gets the row's own tag, since
        // afterwards kMenuButtonTag no longer finds it. The icon, title and arrow keep their tags
        // and can still be looked up through the row.
        if (auto b = row->viewWithTagAs<Button>(kMenuButtonTag)) {
            b->setFrame({0, 0, W, row->H()});
            b->setTag(r.tag);
            b->addTarget(this, &YTGuideViewController::GuideCilck, TouchUpInside);
        }
        if (auto icon = row->viewWithTagAs<ImageView>(kMenuIconTag)) {
            icon->setImage(imageNamed(r.icon));
            icon->setContentMode(ContentMode::Center);
            icon->setCornerRadius(15);
            icon->setClipsToBounds(true);
            // The first three bytes are one whole Chinese character in UTF-8, so "制定行程" gives "制".
            // A title starting with a character of another byte length would need a different cut.
            textIfMissing(icon, std::string(r.title).substr(0, 3), 13, Color::rgb(28, 158, 252));
        }
        if (auto t = row->viewWithTagAs<Label>(kMenuTitleTag)) {
            t->font = Font::system(14);
            t->textColor = Color::rgb(20, 20, 20);
            t->setText(r.title);
        }
        if (auto a = row->viewWithTagAs<ImageView>(kMenuArrowTag)) {
            // Keeps the arrow 23 in from the right edge and centred in height: on a 320 wide
            // screen with a 50 high row this is x 297, y 18.
            a->setFrame({W - 23, (row->H() - 14) / 2, 8, 14});
            a->setImage(imageNamed("icon_more"));
        }
        scrollView->addSubview(row);
        y = row->endY();
    }
    auto logo = std::make_shared<ImageView>(Rect{(W - 103) / 2, y + 20, 103, 81});
    logo->setImage(imageNamed("logo111"));
    scrollView->addSubview(logo);
    // With all six rows of 50 loaded, the rows run from 10 to 310, the logo from 330 to 411, and
    // the content is 431 high. Taking the height from the logo keeps it right when rows are added
    // or dropped.
    scrollView->setContentSize({W, logo->endY() + 20});
}

// Receives the taps of all menu rows and tells them apart by the tag given in viewDidLoad. Two
// order screens are opened by name through pushRegistered, the others are made here and pushed
// directly.
void YTGuideViewController::GuideCilck(ViewPtr sender) {
    if (!sender) return;
    auto nav = navigationController();
    switch (sender->tag()) {
        case kTripRow:
            pushRegistered(*this, "YTGuidOrderViewController", Value::object({{"isTrip", true}}));
            return;
        case kScheduleRow:
            if (nav) nav->pushViewController(std::make_shared<YTGuideTripViewController>(), true);
            return;
        case kProvideRow:
            if (nav) nav->pushViewController(std::make_shared<YTGuideProvideViewController>(), true);
            return;
        case kPolicyRow:
            // The check is made at the tap, on the signed-in user as held at that moment, not when
            // the menu is built. So a user record refreshed after a policy was saved counts here
            // without rebuilding the menu.
            if (!mayChoosePolicy(net::SignedInState::user())) return alertShowWithMsg("亲,你已设置过退订政策,不能再设置了");
            if (nav) nav->pushViewController(std::make_shared<YTGuideUnsubscribeuideViewController>(), true);
            return;
        case kOrdersRow:
            pushRegistered(*this, "YTGuidOrderTwoViewController");
            return;
        case kPayRow:
            if (nav) nav->pushViewController(std::make_shared<YTGuidePayViewController>(), true);
            return;
        default:
            return;
    }
}

// ---- services offered ----

const std::array<const char*, 14>& YTGuideProvideViewController::keys() {
    // Field names in the order of the rows. They serve both for reading the stored services and
    // for the request, so position i must mean the same service here, in states and in the name
    // and picture tables. The first four are the ones ProvideCilck guards.
    static const std::array<const char*, 14> all = {"tp_run",   "tp_car",    "pp_run",    "pp_car",  "perroom",
                                                    "hotelroom", "localroom", "arder",     "perarea", "perfood",
                                                    "localarea", "money",     "wash",      "proshop"};
    return all;
}

void YTGuideProvideViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    auto bar = addNav("我能提供", kLeftBack, kRightText);
    // addNav has to run first, as the right button is dressed here after the bar was made.
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    nav_rightBtn->setImage(nullptr);
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, root->H() - bar->endY()});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    // The bar goes in after the scroll view and so lies above it.
    root->addSubview(bar);
    auto caption = std::make_shared<Label>(Rect{20, 10, 160, 20});
    caption->font = Font::system(12);
    caption->textColor = Color::rgb(150, 150, 150);
    caption->setText("我能提供的服务种类");
    scrollView->addSubview(caption);

    const Value services = UserDefaults::standard().objectForKey(net::kDefaultsServices);
    // The states must be filled before the rows are built, because showSwitch reads them for each
    // row in the loop below.
    for (size_t i = 0; i < keys().size(); ++i) states[i] = services[keys()[i]].intValue();

    if (!NibParts::has("MyXIB", kServiceRowTag)) NibParts::add("MyXIB", kServiceRowTag, buildServiceRow);
    double y = caption->endY() + 10;
    for (int r = 0; r < 14; ++r) {
        auto row = loadXIB("MyXIB", static_cast<int32_t>(kServiceRowTag));
        if (!row) continue;
        row->setFrame({0, y, W, row->H()});
        row->setBackgroundColor(std::nullopt);
        if (auto p = row->viewWithTagAs<ImageView>(kServicePictureTag)) {
            p->setImage(imageNamed(kServicePictures[r]));
            p->setContentMode(ContentMode::Center);
            // The picture carries the service's name; the label stands in where it is missing.
            auto name = std::make_shared<Label>(Rect{0, 0, p->W(), p->H()});
            name->font = Font::system(14);
            name->textColor = Color::rgb(66, 66, 66);
            name->setText(kServiceNames[r]);
            if (isPlaceholderImage(p->image())) p->addSubview(name);
        }
        if (auto sw = row->viewWithTagAs<Button>(kServiceSwitchTag)) {
            sw->setFrame({W - 80, sw->Y(), sw->W(), sw->H()});
            // The tag carries the row number: ProvideCilck subtracts kFirstSwitchTag to get it
            // back, and switchButton adds it to find the button.
            sw->setTag(kFirstSwitchTag + r);
            sw->addTarget(this, &YTGuideProvideViewController::ProvideCilck, TouchUpInside);
        }
        scrollView->addSubview(row);
        // Called after the row is in the scroll view, since switchButton searches there; any
        // earlier and the switch would not be found and would stay undressed.
        showSwitch(r);
        y = row->endY();
    }
    scrollView->setContentSize({W, y + 20});
}

ButtonPtr YTGuideProvideViewController::switchButton(int row) const {
    // Gives null before the scroll view exists, which showSwitch takes as nothing to draw.
    return scrollView ? scrollView->viewWithTagAs<Button>(kFirstSwitchTag + row) : nullptr;
}

void YTGuideProvideViewController::showSwitch(int row) {
    auto sw = switchButton(row);
    if (!sw) return;
    // Any value other than 0 counts as on, here and in ProvideCilck, so a stored 2 shows as on and
    // the next accepted tap makes it 0.
    const bool on = states[static_cast<size_t>(row)] != 0;
    sw->setBackgroundImage(imageNamed(on ? "x9_icon1" : "x9_icon2"));
    sw->setSelected(on);
    sw->setTitle(on ? "开" : "关");
    sw->setTitleColor(Color::white());
    sw->setBackgroundColor(on ? Color::rgb(28, 158, 252) : Color::rgb(190, 190, 190));
    sw->setCornerRadius(15);
}

// Flips one service in states and redraws its switch; nothing is sent until the services are
// saved. Tags outside the 14 rows are dropped before they can index states.
void YTGuideProvideViewController::ProvideCilck(ViewPtr sender) {
    if (!sender) return;
    const int64_t row = sender->tag() - kFirstSwitchTag;
    if (row < 0 || row >= 14) return;
    auto& state = states[static_cast<size_t>(row)];
    // One of the first four services has to stay on. If row 0 is on and rows 1 to 3 are off, a tap
    // on row 0 brings the message and changes nothing; with row 2 also on, row 0 may go off. Rows
    // from 4 up, and switching on, skip this test.
    if (row < 4 && state != 0) {
        bool otherOn = false;
        for (int i = 0; i < 4; ++i)
            if (i != row && states[static_cast<size_t>(i)] != 0) otherOn = true;
        if (!otherOn) return alertShowWithMsg("前面四种服务必须选择一种");
    }
    state = state != 0 ? 0 : 1;
    showSwitch(static_cast<int>(row));
}

void YTGuideProvideViewController::PreservationClick(ViewPtr) { ProvideLoadDatas(); }

// Sends the whole set and not just the changes: each of the 14 keys goes out with its state as
// text, such as "1" or "0". LoginSuccessful calls this again when the save still has to be done.
void YTGuideProvideViewController::ProvideLoadDatas() {
    Value args = Value::object();
    for (size_t i = 0; i < keys().size(); ++i) args.set(keys()[i], std::to_string(states[i]));
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/setservices"), "POST", paramDic(args), self(),
                                    handler(&YTGuideProvideViewController::ProvideSuccessful),
                                    handler(&YTGuideProvideViewController::ProvideFailure), view());
}

void YTGuideProvideViewController::ProvideSuccessful(const Value&) {
    // Must be set before LoginLoadData, because LoginSuccessful sends the services again as long
    // as isSucc is false; otherwise a finished save would be repeated.
    isSucc = true;
    LoginLoadData();
    alertShowWithMsg("设置成功");
    // The delayed step holds the screen weakly, so waiting does not keep it alive. After the
    // second it leaves just when this screen is still on top; if the user has gone back or opened
    // another one, nothing is popped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    RunLoop::main().after(1.0, [weak] {
        auto me = weak.lock();
        if (!me) return;
        if (auto nav = me->navigationController(); nav && nav->topViewController() == me)
            nav->popViewControllerAnimated(true);
    });
}

void YTGuideProvideViewController::ProvideFailure(const Value& answer) {
    // Code 0107 marks the save as not done, so the next LoginSuccessful sends it again. Other
    // codes leave the flag as it was. The flag is set before loginAgainIfLapsed, which may end
    // this method early, with no message shown.
    if (answer["errCode"].stringValue() == "0107") isSucc = false;
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

void YTGuideProvideViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!isSucc) ProvideLoadDatas();
}

// ---- fixed cancellation policy ----

std::string YTGuideUnsubscribeuideViewController::rulesOf(int id) {
    // The id picks the strictness: 3 refunds from 7 days before the trip, 2 from 14, 1 from 30. In
    // each rule the shares add up to 100, as in 50 back, 35 to the guide and 15 as fee. Any other
    // id gives an empty text.
    switch (id) {
        case 3:
            return "行程开始前7天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n"
                   "行程开始前3天以上7天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n"
                   "行程开始前3天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
        case 2:
            return "行程开始前14天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n"
                   "行程开始前7天以上14天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n"
                   "行程开始前7天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
        case 1:
            return "行程开始前30天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n"
                   "行程开始前14天以上30天以内取消，退还旅行者35%的费用，50%转给小9作为补偿款，剩余的15%作为平台服务费；\n"
                   "行程开始前14天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
        default:
            return "";
    }
}

void YTGuideUnsubscribeuideViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    root->addSubview(addNav("选择退订政策", kLeftBack, kNone));
    const double top = addHeader(*this, "一些客人因为突发情况而放弃了订单,所以我们需要确认你的赔偿幅度。", 0);
    scrollView = std::make_shared<ScrollView>(Rect{0, top, W, root->H() - top});
    scrollView->setBackgroundColor(Color::white());
    scrollView->bounces = false;
    root->addSubview(scrollView);

    // This height and those of the views below are starting values. showPage sets them from the
    // length of the rules, so it must run once at the end of this method.
    tuiView = std::make_shared<View>(Rect{0, 40, W, 300});
    scrollView->addSubview(tuiView);
    boxView_ = std::make_shared<View>(Rect{10, 40, W - 20, 200});
    boxView_->setBorderWidth(1);
    boxView_->setBorderColor(Color::rgb(200, 220, 240));
    boxView_->setCornerRadius(10);
    for (const char* part : {"x9_box2_1", "x9_box2_2", "x9_box2_3"}) {
        auto piece = std::make_shared<ImageView>(Rect{0, 0, boxView_->W(), 40});
        piece->setImage(imageNamed(part));
        // showPage finds the three pieces of the frame by these identifiers and resizes them. They
        // are added before the labels so that the text lies over them.
        piece->accessibilityIdentifier = part;
        boxView_->addSubview(piece);
    }
    tuiView->addSubview(boxView_);
    // The round picture is 80 high from y 0 and the box starts at y 40, so its lower half overlaps
    // the box. It has to be added after the box to lie on top.
    dangciImgView = std::make_shared<ImageView>(Rect{(W - 80) / 2, 0, 80, 80});
    dangciImgView->setBackgroundColor(Color::rgb(28, 158, 252));
    dangciImgView->setCornerRadius(40);
    tuiView->addSubview(dangciImgView);
    leftBtn = std::make_shared<Button>(Rect{40, 20, 40, 40});
    leftBtn->setTag(555);
    leftBtn->setImage(imageNamed("chat_b1"));
    leftBtn->addTarget(this, &YTGuideUnsubscribeuideViewController::LeftCilck, TouchUpInside);
    tuiView->addSubview(leftBtn);
    rightBtn = std::make_shared<Button>(Rect{W - 80, 20, 40, 40});
    rightBtn->setTag(556);
    rightBtn->setImage(imageNamed("chat_b1-1"));
    rightBtn->addTarget(this, &YTGuideUnsubscribeuideViewController::RightCilck, TouchUpInside);
    tuiView->addSubview(rightBtn);
    neirongLab = std::make_shared<Label>(Rect{10, 50, boxView_->W() - 20, 100});
    neirongLab->font = Font::system(12);
    neirongLab->numberOfLines = 0;
    boxView_->addSubview(neirongLab);
    noteLab_ = std::make_shared<Label>(Rect{0, 0, boxView_->W(), 20});
    noteLab_->font = Font::system(12);
    noteLab_->textColor = Color::rgb(180, 180, 180);
    noteLab_->textAlignment = TextAlignment::Center;
    noteLab_->setText("(旅行者时间取消预定日期以北京时间为准)");
    boxView_->addSubview(noteLab_);
    yeshuLab = std::make_shared<Label>(Rect{0, 0, W, 24});
    yeshuLab->textAlignment = TextAlignment::Center;
    scrollView->addSubview(yeshuLab);
    checkRow_ = std::make_shared<View>(Rect{0, 0, W, 30});
    choiceBtn = std::make_shared<Button>(Rect{W / 2 - 60, 0, 30, 30});
    choiceBtn->addTarget(this, &YTGuideUnsubscribeuideViewController::ChoiceCilck, TouchUpInside);
    checkRow_->addSubview(choiceBtn);
    // The words beside the check choose as the check does.
    auto words = std::make_shared<Button>(Rect{choiceBtn->endX() + 5, 0, 120, 30});
    auto choose = std::make_shared<Label>(Rect{0, 0, 120, 30});
    choose->font = Font::boldSystem(17);
    choose->textColor = Color::rgb(26, 152, 251);
    choose->setText("选择该行程");
    choose->setUserInteractionEnabled(false);
    words->addSubview(choose);
    words->addTarget(this, &YTGuideUnsubscribeuideViewController::ChoiceCilck, TouchUpInside);
    checkRow_->addSubview(words);
    scrollView->addSubview(checkRow_);

    // A stored policy opens its own page with the check on. With stored 1, isGao is set and id 1
    // is shown; with 0 or any value outside 1 to 3, id 2 is shown and no flag is set here.
    const int64_t stored = net::SignedInState::user()["back_order"].intValue();
    if (stored == 3) isDi = true;
    if (stored == 2) isZhong = true;
    if (stored == 1) isGao = true;
    // Keeps dangciIndex within 1 to 3, which showPage relies on when it indexes its four-entry
    // tables; LeftCilck and RightCilck keep the same range.
    dangciIndex = stored >= 1 && stored <= 3 ? static_cast<int>(stored) : 2;
    showPage();
}

bool YTGuideUnsubscribeuideViewController::marked() const {
    // True when the page on show is the policy whose flag is set. Turning to another page
    // therefore clears the check without touching the flags.
    return (dangciIndex == 3 && isDi) || (dangciIndex == 2 && isZhong) || (dangciIndex == 1 && isGao);
}

// Redraws the page for dangciIndex and lays it out from top to bottom: text, box, panel, page
// number, check row, content size. Each step uses the edge of the one before, so the order
// matters.
void YTGuideUnsubscribeuideViewController::showPage() {
    const char* pictures[4] = {"", "x9_i4", "x9_i3", "x9_i2"};
    const char* names[4] = {"", "30天", "14天", "7天"};
    for (auto& v : std::vector<ViewPtr>(dangciImgView->subviews())) v->removeFromSuperview();
    dangciImgView->setImage(imageNamed(pictures[dangciIndex]));
    dangciImgView->setClipsToBounds(true);
    textIfMissing(dangciImgView, names[dangciIndex], 18, Color::rgb(28, 158, 252));
    const std::string rules = rulesOf(dangciIndex);
    neirongLab->setText(rules);
    const double inner = boxView_->W() - 20;
    // Sized for the bold face and the face drawn alike, with a line to spare:
    // the drawing may break a line before the measure does, and no rule may be cut.
    const Size bold = labelAutoCalculateRectWith(rules, Font::boldSystem(12), {inner, 2000});
    const Size drawn = neirongLab->sizeThatFits({inner, 2000});
    // Worked through: measures of 110 bold and 100 drawn give 110 * 1.4 = 154, so the label ends
    // at 204 and the box becomes 244 high.
    neirongLab->setFrame({10, 50, inner, std::max(bold.height, drawn.height) * 1.4});
    Rect box = boxView_->frame();
    box.size.height = neirongLab->endY() + 40;
    boxView_->setFrame(box);
    for (auto& piece : boxView_->subviews()) {
        // Top and bottom pieces keep a height of 40 and the middle one takes the rest: in a box of
        // 244 it is 164 high, from 40 to 204, and the bottom piece follows on without a gap.
        if (piece->accessibilityIdentifier == "x9_box2_1") piece->setFrame({0, 0, box.width(), 40});
        if (piece->accessibilityIdentifier == "x9_box2_2") piece->setFrame({0, 40, box.width(), box.height() - 80});
        if (piece->accessibilityIdentifier == "x9_box2_3") piece->setFrame({0, box.height() - 40, box.width(), 40});
    }
    noteLab_->setFrame({0, box.height() - 30, box.width(), 20});
    Rect panel = tuiView->frame();
    panel.size.height = boxView_->endY() + 20;
    tuiView->setFrame(panel);
    yeshuLab->setAttributedText([&] {
        // Id 3 gives "1/3". The ranges below count on a page number of one digit.
        AttributedString s(std::to_string(pageOf(dangciIndex)) + "/3");
        s.addFont(0, 1, Font::named("Arial-BoldMT", 17));
        s.addColor(0, 1, Color::rgb(120, 120, 120));
        s.addFont(1, 2, Font::system(14));
        s.addColor(1, 2, Color::rgb(190, 190, 190));
        return s;
    }());
    yeshuLab->setFrame({0, tuiView->endY() + 20, view()->W(), 24});
    checkRow_->setFrame({0, yeshuLab->endY() + 10, view()->W(), 30});
    const bool on = marked();
    choiceBtn->setBackgroundImage(imageNamed(on ? "x9_icon1" : "x9_icon2"));
    choiceBtn->setSelected(on);
    choiceBtn->setTitle(on ? "✓" : "");
    choiceBtn->setTitleColor(Color::white());
    choiceBtn->setBackgroundColor(on ? Color::rgb(28, 158, 252) : Color::rgb(210, 210, 210));
    choiceBtn->setCornerRadius(15);
    scrollView->setContentSize({view()->W(), checkRow_->endY() + 20});
}

void YTGuideUnsubscribeuideViewController::LeftCilck(ViewPtr) {
    // Back one page: id 1 (page 3) → 2 → 3 (page 1) → 1.
    dangciIndex = dangciIndex == 3 ? 1 : dangciIndex + 1;
    showPage();
}

void YTGuideUnsubscribeuideViewController::RightCilck(ViewPtr) {
    // Forward one page, the reverse of LeftCilck: id 3 → 2 → 1 → 3, and so page 1 → 2 → 3 → 1.
    dangciIndex = dangciIndex == 1 ? 3 : dangciIndex - 1;
    showPage();
}

// A tap does not set the check. It asks first, as the choice is final for the user, and the answer
// arrives in alertViewClickedButtonAtIndex.
void YTGuideUnsubscribeuideViewController::ChoiceCilck(ViewPtr) {
    auto alert = std::make_shared<AlertView>("注意", "退订政策只能设置一次,确定这么设置?",
                                             sharedAs<AlertViewDelegate>(this), std::string("取消"),
                                             std::vector<std::string>{"确定"});
    alert->setTag(kAlertTag);
    alert->show();
}

void YTGuideUnsubscribeuideViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // The tag tells this question from other alerts, whose answers go on to the base class. Index
    // 1 is the confirming button; any other index leaves the policy unsent.
    if (alert.tag() != kAlertTag) return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    if (index == 1) LoadData(std::to_string(dangciIndex));
}

void YTGuideUnsubscribeuideViewController::LoadData(const std::string& id) {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/setbackorder"), "POST",
                                    paramDic(Value::object({{"backorder", id}})), self(),
                                    handler(&YTGuideUnsubscribeuideViewController::Successful),
                                    handler(&YTGuideUnsubscribeuideViewController::Failure), view());
}

void YTGuideUnsubscribeuideViewController::Successful(const Value&) {
    // Set before LoginLoadData for the same reason as isSucc above: while it is false,
    // LoginSuccessful posts the policy again.
    isDangci = true;
    LoginLoadData();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTGuideUnsubscribeuideViewController::Failure(const Value& answer) {
    // When this returns true the failure is dealt with there, and no message is shown here.
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

void YTGuideUnsubscribeuideViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // After a login, a policy not yet saved is posted again, with the id of the page then on show.
    // The base class handles the answer first, so its work is done before the new request starts.
    if (!isDangci) LoadData(std::to_string(dangciIndex));
}

}  // namespace earlier
