/*
 * Shows a guide's personal details: a cover picture with the avatar and name across its lower
 * edge, and beneath them a scrolling list of titled facts. The static rows() turns the raw record
 * into eight title and value pairs, replacing numeric codes with words. viewDidLoad then puts each
 * pair into two labels of a prebuilt layout, found by tag. Everything is read from gurebasicDic
 * once, so that record must be set before the view loads.
 */
#include "earlier/booking/YTFigure_DetailedViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "earlier/booking/PageParts.h"
#include "net/DataInfo.h"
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

// Needs no page, only the record. The order of the returned pairs matters, because viewDidLoad
// uses a pair's index to find its labels.
std::vector<std::pair<std::string, std::string>> YTFigure_DetailedViewController::rows(const Value& g) {
    auto text = [&](const char* k) { return g[k].stringValue(); };
    std::string degree = text("degress");
    static const char* degrees[] = {"学士", "硕士", "博士", "其他"};
    const int64_t d = g["degress"].intValue();
    // Codes 1 to 4 index the table from zero, so 3 reads degrees[2] and gives "博士". Any other
    // value is shown as it arrived, and an empty one stays empty.
    if (d >= 1 && d <= 4 && !degree.empty()) degree = degrees[d - 1];
    static const char* seats[] = {"五座", "七座", "八座至十二座", "十二座至十八座", "十八座以上"};
    const int64_t s = g["carzNum"].intValue();
    // Codes 1 to 5 pick a seat range, so 2 gives "七座". Unlike the degree, a missing or
    // out-of-range code is not shown raw but becomes "无".
    const std::string seat = (g.has("carzNum") && s >= 1 && s <= 5) ? seats[s - 1] : "无";
    const std::string car = text("carType").empty() ? "无" : text("carType");
    return {{"所在城市", text("area_city")}, {"所在年限", text("area_year")}, {"职业", text("major")},
            {"家乡", text("birthAddress")},  {"毕业学校", text("school")},     {"最高学位", degree},
            {"汽车型号", car},               {"汽车座位数", seat}};
}

void YTFigure_DetailedViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    // Runs before loadXIB below asks for a part of "HomeXIB".
    registerHomeParts();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("详细资料", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(picture("icon_fhano"));
    nav_fengexiaLab->setAlpha(0);
    auto cover = std::make_shared<ImageView>(Rect{0, 0, W, 180});
    cover->setContentMode(ContentMode::ScaleAspectFill);
    cover->setClipsToBounds(true);
    setImageWithURL(cover, gurebasicDic["present_photo"].stringValue());
    root->addSubview(cover);
    // Added after the cover, so the see-through bar is drawn on top of the picture and not hidden
    // beneath it.
    root->addSubview(bar);
    // The cover ends at 180, so the avatar spans 145 to 215, half on the picture and half below
    // it. The radius of 35 is half its side, which with clipping makes it round.
    auto avatar = std::make_shared<ImageView>(Rect{W - 90, cover->endY() - 35, 70, 70});
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setBorderColor(Color::white());
    avatar->setBorderWidth(1);
    avatar->setCornerRadius(35);
    avatar->setClipsToBounds(true);
    // No stand-in picture: an empty, loading or failed address leaves it empty.
    setImageWithURL(avatar, gurebasicDic["icon"].stringValue());
    // The name is measured first so its label can be placed from the right. With W 320 and a width
    // of 60, it starts at 160 and ends at 220, 10 points before the avatar at 230.
    const Size size = labelAutoCalculateRectWith(gurebasicDic["realName"].stringValue(), Font::boldSystem(17), {160, 20});
    auto name = std::make_shared<Label>(Rect{W - size.width - 70 - 30, cover->endY() + 10, size.width, size.height});
    name->textAlignment = TextAlignment::Right;
    name->font = Font::boldSystem(17);
    name->textColor = Color::rgb(120, 120, 120);
    name->setText(gurebasicDic["realName"].stringValue());
    auto sex = std::make_shared<ImageView>(Rect{name->X() - 15, name->Y() + 3, 15, 15});
    // Only "0" selects the first picture; any other value, a missing one included, gets the
    // second.
    sex->setImage(picture(gurebasicDic["sex"].stringValue() == "0" ? "x9_sex1" : "x9_sex2"));
    auto scroll = std::make_shared<ScrollView>(Rect{0, cover->endY(), W, H - 180});
    scroll->bounces = false;
    root->addSubview(scroll);
    // The avatar, name and sex icon reach below the cover into the scroll view's area, so they are
    // added after it to stay visible.
    root->addSubview(avatar);
    root->addSubview(name);
    root->addSubview(sex);
    auto rowsView = loadXIB("HomeXIB", 74000);
    // Starting 40 points down leaves room for the name and the avatar's lower 35 points, which lie
    // over the top of the scroll view.
    rowsView->setFrame({0, 40, W, rowsView->H()});
    rowsView->setBackgroundColor(Color::clear());
    scroll->addSubview(rowsView);
    const auto list = rows(gurebasicDic);
    for (size_t i = 0; i < list.size(); ++i) {
        // Row i has its title in tag 7400 + i and its value in 7411 + i, so the last pair, i = 7,
        // goes to 7407 and 7418. A tag the layout lacks is skipped without stopping the others.
        if (auto t = rowsView->viewWithTagAs<Label>(7400 + int64_t(i))) {
            t->font = Font::boldSystem(14);
            t->setText(list[i].first);
        }
        if (auto v = rowsView->viewWithTagAs<Label>(7411 + int64_t(i))) {
            v->numberOfLines = 0;
            v->textColor = Color::gray();
            v->font = Font::system(12);
            v->setText(list[i].second);
        }
    }
    scroll->setContentSize({W, rowsView->endY() + 20});
}
