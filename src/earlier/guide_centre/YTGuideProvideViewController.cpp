/*
 * Lets a guide switch fourteen services on or off and saves the whole set to the server. The
 * services are known by row number, 0 to 13, and the names, request keys, pictures and state
 * members are parallel lists in that one order. Loading copies the stored settings into the state
 * members, a tap changes one of them and redraws its switch, and saving sends them all. isSucc
 * records whether a save went through, which decides if a later login sends the set again.
 */
#include "earlier/guide_centre/YTGuideProvideViewController.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "earlier/guide_centre/RegisteredSteps.h"
#include "net/SignedInState.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/NibParts.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

namespace {

// The picture, switch and name tags repeat in each row, so they are looked up within a single row.
// The switch is given a tag of its own when the row is placed.
constexpr int64_t kServiceRowTag = 38000, kServicePictureTag = 3800, kServiceSwitchTag = 3801, kServiceNameTag = 3802;

// A row: the service's picture, its name beside it, and the switch at the right.
ViewPtr buildServiceRow() {
    auto row = std::make_shared<View>(Rect{0, 0, 320, 50});
    row->setTag(kServiceRowTag);
    auto picture = std::make_shared<ImageView>(Rect{20, 5, 40, 40});
    picture->setTag(kServicePictureTag);
    row->addSubview(picture);
    // Two lines at most: the longest name wraps once beside the switch.
    auto name = std::make_shared<Label>(Rect{70, 0, 175, 50});
    name->setTag(kServiceNameTag);
    name->font = Font::system(14);
    name->textColor = Color::rgb(66, 66, 66);
    name->numberOfLines = 2;
    name->lineBreakMode = LineBreakMode::WordWrap;
    row->addSubview(name);
    // Its pictures are the round checks of the policy page, shown at their own size.
    auto sw = std::make_shared<Button>(Rect{255, 10, 30, 30});
    sw->setTag(kServiceSwitchTag);
    row->addSubview(sw);
    return row;
}

// Indexed by row, not by the number in the picture's name: row 3 uses "f8", and "f4" belongs to
// row 4.
const char* kServicePictures[14] = {"f1", "f2", "f3", "f8", "f4", "f5", "f6", "f7", "f9", "f10", "f11", "f12", "f13", "f14"};

}  // namespace

const std::array<const char*, 14>& YTGuideProvideViewController::names() {
    // The first four as the booking pages name them; the others as a guide's
    // profile lists them for travellers.
    static const std::array<const char*, 14> all = {
        "徒步向导",         "带车向导",     "徒步接机",         "带车接机",     "提供自住房源",
        "代订当地酒店度假村", "提供当地居民房源", "桑拿,SPA,按摩,皮肤护理,造型等场地推荐", "提供免费游玩景点",
        "个人烹饪菜系",     "当地特色景点", "代办外币兑换服务", "代办洗衣服务", "代办购买商品服务"};
    return all;
}

// The keys serve both for reading the stored settings and for the save request. An entry moved
// here without the same move in names, kServicePictures and kStates would attach a switch to the
// wrong service.
const std::array<const char*, 14>& YTGuideProvideViewController::keys() {
    static const std::array<const char*, 14> all = {"tp_run",   "tp_car",    "pp_run",    "pp_car",  "perroom",
                                                    "hotelroom", "localroom", "arder",     "perarea", "perfood",
                                                    "localarea", "money",     "wash",      "proshop"};
    return all;
}

// Turns a row number into the member that holds its state, through a table of member pointers. The
// result is a reference, so assigning to state(3) writes jieji_daicheIndex. The row is not checked
// here; callers must keep it within 0 to 13.
int64_t& YTGuideProvideViewController::state(int row) {
    using Provide = YTGuideProvideViewController;
    static constexpr int64_t Provide::*kStates[14] = {
        &Provide::tubuindex,     &Provide::daicheindex,   &Provide::jiejiindex,    &Provide::jieji_daicheIndex,
        &Provide::fangyuanindex, &Provide::jiudianindex,  &Provide::fangyuanindex2, &Provide::qitaindex,
        &Provide::jingdianindex, &Provide::pengrenindex,  &Provide::teseindex,     &Provide::waibiindex,
        &Provide::xiyifuindex,   &Provide::shangpingindex};
    return this->*kStates[row];
}

void YTGuideProvideViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    auto bar = addNav("我能提供", kLeftBack, kRightText);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    nav_rightBtn->setImage(nullptr);
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, root->H() - bar->endY()});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    // Added after the scroll view, so that the bar lies on top of it.
    root->addSubview(bar);
    auto caption = std::make_shared<Label>(Rect{20, 10, 160, 20});
    caption->font = Font::system(12);
    caption->textColor = Color::rgb(150, 150, 150);
    caption->setText("我能提供的服务种类");
    scrollView->addSubview(caption);

    const Value services = UserDefaults::standard().objectForKey(net::kDefaultsServices);
    // The states must be filled before the rows are built, because showSwitch picks each picture
    // from them.
    for (int r = 0; r < 14; ++r) state(r) = services[keys()[size_t(r)]].intValue();

    // The builder is registered only if no part with this name and tag exists, so opening the
    // screen again does not add it a second time.
    if (!NibParts::has("MyXIB", kServiceRowTag)) NibParts::add("MyXIB", kServiceRowTag, buildServiceRow);
    double y = caption->endY() + 10;
    for (int r = 0; r < 14; ++r) {
        auto row = loadXIB("MyXIB", static_cast<int32_t>(kServiceRowTag));
        // A row that cannot be loaded leaves no gap, since y moves on only after a row is placed.
        // Its state is still sent with the others on saving.
        if (!row) continue;
        row->setFrame({0, y, W, row->H()});
        row->setBackgroundColor(std::nullopt);
        if (auto p = row->viewWithTagAs<ImageView>(kServicePictureTag)) {
            p->setImage(imageNamed(kServicePictures[r]));
            p->setContentMode(ContentMode::Center);
        }
        // At a width of 320 this gives 255, the position the row was built with, and the name gets
        // 255 - 10 - 70 = 175. At 375 the switch moves to 310 and the name widens to 230.
        const double switchX = W - 65;
        if (auto name = row->viewWithTagAs<Label>(kServiceNameTag)) {
            // From beside the picture to 10 short of the switch.
            name->setFrame({name->X(), name->Y(), std::max(0.0, switchX - 10 - name->X()), name->H()});
            name->setText(names()[size_t(r)]);
            name->accessibilityIdentifier = "serviceName";
        }
        if (auto sw = row->viewWithTagAs<Button>(kServiceSwitchTag)) {
            sw->setFrame({switchX, sw->Y(), sw->W(), sw->H()});
            // Replaces the tag shared by all rows with one per row. ProvideCilck subtracts
            // kFirstSwitchTag to get the row back, and switchButton finds the button by the same
            // sum.
            sw->setTag(kFirstSwitchTag + r);
            sw->addTarget(this, &YTGuideProvideViewController::ProvideCilck, TouchUpInside);
        }
        scrollView->addSubview(row);
        // Works only after the row is in the scroll view and its switch has the new tag, because
        // switchButton searches there by that tag.
        showSwitch(r);
        y = row->endY();
    }
    scrollView->setContentSize({W, y + 20});
}

ButtonPtr YTGuideProvideViewController::switchButton(int row) const {
    // Returns null before viewDidLoad has made the scroll view, or when the row was skipped;
    // showSwitch then does nothing.
    return scrollView ? scrollView->viewWithTagAs<Button>(kFirstSwitchTag + row) : nullptr;
}

void YTGuideProvideViewController::showSwitch(int row) {
    auto sw = switchButton(row);
    if (!sw) return;
    const bool on = state(row) != 0;
    sw->setBackgroundImage(imageNamed(on ? "x9_icon1" : "x9_icon2"));
    sw->setSelected(on);
}

void YTGuideProvideViewController::ProvideCilck(ViewPtr sender) {
    if (!sender) return;
    const int64_t row = sender->tag() - kFirstSwitchTag;
    // Keeps any other tag away from state, which indexes its table unchecked.
    if (row < 0 || row >= 14) return;
    int64_t& tapped = state(int(row));
    // One of the first four services has to stay on. With states 1, 0, 0, 0 a tap on row 0 is
    // refused and changes nothing; with 1, 1, 0, 0 it goes through. Switching on is never refused,
    // nor is any change to rows 4 to 13.
    if (row < 4 && tapped != 0) {
        bool otherOn = false;
        for (int i = 0; i < 4; ++i)
            if (i != row && state(i) != 0) otherOn = true;
        if (!otherOn) return alertShowWithMsg("前面四种服务必须选择一种");
    }
    // Any value other than 0 counts as on, so a stored 2 goes to 0 on the first tap and to 1 on
    // the next.
    tapped = tapped != 0 ? 0 : 1;
    showSwitch(static_cast<int>(row));
}

void YTGuideProvideViewController::PreservationClick(ViewPtr) { ProvideLoadDatas(); }

void YTGuideProvideViewController::ProvideLoadDatas() {
    Value args = Value::object();
    // Sends all fourteen keys, with "0" for a service that is off, so that switching one off
    // reaches the server too. A row left untouched goes out with the number it was loaded with.
    for (int r = 0; r < 14; ++r) args.set(keys()[size_t(r)], std::to_string(state(r)));
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/setservices"), "POST", paramDic(args), self(),
                                    handler(&YTGuideProvideViewController::ProvideSuccessful),
                                    handler(&YTGuideProvideViewController::ProvideFailure), view());
}

void YTGuideProvideViewController::ProvideSuccessful(const Value&) {
    // Set before the login request, so that a LoginSuccessful that follows does not post the
    // services again.
    isSucc = true;
    LoginLoadData();
    alertShowWithMsg("设置成功");
    // The delay of one second leaves the message on screen before the page closes.
    leaveAfter(1.0);
}

void YTGuideProvideViewController::ProvideFailure(const Value& answer) {
    // Must come before the lapse test, which may return early: the cleared flag is what makes
    // LoginSuccessful repeat the save.
    if (answer["errCode"].stringValue() == "0107") isSucc = false;
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

void YTGuideProvideViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Repeats a save that has not gone through. The states are still in the members, so the
    // guide's choices are sent as they were left.
    if (!isSucc) ProvideLoadDatas();
}

}  // namespace earlier
