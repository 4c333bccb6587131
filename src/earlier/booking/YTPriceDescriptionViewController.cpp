/*
 * Builds a page that explains the prices of one city: a notice, the city's flag and name, four
 * price rows and a longer explanation. priceTexts turns the city record into the four row texts,
 * and viewDidLoad lays everything out from top to bottom, each frame starting from the end of the
 * one above. The explanation comes from the shared answer cache and not from a request made here.
 * The city record and InterfaceStr must be set before the view loads, since they are read only
 * then.
 */
#include "earlier/booking/YTPriceDescriptionViewController.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "earlier/booking/PageParts.h"
#include "earlier/booking/ServiceBookingParts.h"
#include "net/DataInfo.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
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

// Returns exactly four texts in a fixed order: guiding on foot, guiding with a car, transfer on
// foot, transfer with a car. The titles in viewDidLoad are matched to them by index, so both lists
// must change together.
std::vector<std::string> YTPriceDescriptionViewController::priceTexts(const Value& city) {
    // The per-day prices sit in the city record as JSON text within one field, so they are parsed
    // once here and shared by both ranges.
    const Value money = parsedJson(city["area_money"]);
    auto range = [&](const char* list) {
        const Value& l = money[list];
        // A missing, non-array or empty list gives "--". The check also protects the count() - 1
        // below, which would wrap around on an empty list.
        if (!l.isArray() || l.count() == 0) return std::string("--");
        // The first and last entries are taken as the two ends without sorting, so the list must
        // already run from low to high. Entries 300, 450, 600 give "￥300--￥600/天"; a single 300
        // gives "￥300--￥300/天".
        return format("￥%@--￥%@/天", l[size_t(0)], l[l.count() - 1]);
    };
    auto perTrip = [&](const char* key) {
        // Transfers have one price each, stored directly in the city record, so a value of 200
        // gives "￥200/次".
        return city[key].stringValue().empty() ? std::string("--") : format("￥%@/次", city[key]);
    };
    return {range("tprun"), range("tpcar"), perTrip("pp_run"), perTrip("pp_car")};
}

void YTPriceDescriptionViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("价格说明", kLeftBack, kNone);
    root->addSubview(bar);
    const double W = root->W();
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, root->H() - bar->endY()});
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->bounces = false;
    root->addSubview(scrollView);
    // Starts with no height because the notice has not been measured yet. It is added first so
    // that the icon and text lie over it, and it gets its real height once the notice is placed.
    auto noticeBg = std::make_shared<ImageView>(Rect{0, 0, W, 0});
    // Stretched above its bottom 10 points, so its lower edge keeps its look.
    if (auto image = picture("bg_ht")) noticeBg->setImage(image->withCapInsets({0, 0, 10, 0}));
    scrollView->addSubview(noticeBg);
    auto icon = std::make_shared<ImageView>(Rect{10, 10, 15, 15});
    icon->setImage(picture("ico_bq"));
    scrollView->addSubview(icon);
    auto notice = std::make_shared<Label>(Rect{icon->endX() + 5, 10, W - icon->endX() - 10, 20});
    notice->font = Font::system(12);
    notice->textColor = Color::rgb(110, 110, 110);
    notice->numberOfLines = 0;
    notice->setAttributedText(AttributedSpaceStr(
        4, "云途星球为每个城市的小9制定了统一的价格标准。详情见下方，如果您有任何问题，请联系我们。祝你玩的愉快！"));
    // The spacing under the last line counts too, so nothing is cut.
    const Size fit = notice->sizeThatFits({notice->W(), 8000});
    // The measured height plus 8 becomes the label's height, and later positions hang on it: the
    // background ends 10 points below the notice, and the flag and heading follow the background.
    notice->setFrame({notice->X(), 10, notice->W(), fit.height + 8});
    scrollView->addSubview(notice);
    noticeBg->setFrame({0, 0, W, notice->endY() + 10});

    // Without a city record the page is still built in full: no flag is set, the name shows "--",
    // and the price rows work from an empty object.
    const bool known = CityPriceDic.isObject();
    auto flag = std::make_shared<ImageView>(Rect{10, noticeBg->endY() + 10, 20, 20});
    // The flag picture is named after an id whose field depends on where the record came from:
    // country_id when InterfaceStr is "城市", otherwise area_fid. An id of 12 gives "flag_12".
    if (known)
        flag->setImage(imageNamedOrNull(
            "flag_" + (InterfaceStr == "城市" ? CityPriceDic["country_id"] : CityPriceDic["area_fid"]).stringValue()));
    scrollView->addSubview(flag);
    auto heading = std::make_shared<Label>(Rect{flag->endX() + 5, noticeBg->endY() + 5, W - flag->endX() - 10, 25});
    AttributedString title;
    appendRun(title, known ? CityPriceDic["area_name"].stringValue() : std::string("--"),
              Font::named("Arial-BoldMT", 25), Color::rgb(0, 141, 238));
    appendRun(title, " (云途星球统一服务费)", Font::system(14), Color::rgb(66, 66, 66));
    heading->setAttributedText(title);
    scrollView->addSubview(heading);
    auto line = std::make_shared<View>(Rect{0, heading->endY() + 10, W, 1});
    line->setBackgroundColor(Color::rgb(200, 200, 200));
    scrollView->addSubview(line);
    const auto values = priceTexts(known ? CityPriceDic : Value::object());
    const char* titles[] = {"徒步向导", "带车向导", "徒步接机/徒步送机", "带车接机/带车送机"};
    double bottom = line->endY();
    for (int i = 0; i < 4; ++i) {
        // Each row is placed from the line above the first one, so row 2 starts 140 points below
        // it. The height of 70 is also assumed by the separator at 69, which fills the row's last
        // point.
        auto row = std::make_shared<View>(Rect{0, line->endY() + i * 70, W, 70});
        row->setBackgroundColor(Color::white());
        auto t = std::make_shared<Label>(Rect{20, 10, W - 40, 20});
        t->font = Font::system(15);
        t->textColor = Color::rgb(150, 150, 150);
        t->setText(titles[i]);
        row->addSubview(t);
        auto v = std::make_shared<Label>(Rect{20, t->endY() + 10, W - 40, 20});
        v->font = Font::system(18);
        v->textColor = Color::rgb(50, 50, 50);
        // Value labels carry tags 300 to 303, in the order of priceTexts.
        v->setTag(300 + i);
        v->setText(values[size_t(i)]);
        row->addSubview(v);
        auto sep = std::make_shared<View>(Rect{0, 69, W, 1});
        // The last row closes the table with the same darker grey as the line above the first row;
        // the inner separators are lighter.
        sep->setBackgroundColor(i == 3 ? Color::rgb(200, 200, 200) : Color::rgb(239, 239, 239));
        row->addSubview(sep);
        scrollView->addSubview(row);
        bottom = row->endY();
    }
    auto button = std::make_shared<Button>(Rect{10, bottom + 15, 80, 30});
    button->setBackgroundImage(picture("bg_ddxq"));
    button->setBackgroundImage(picture("bg_ddxq"), StateHighlighted);
    button->titleLabel()->font = Font::system(15);
    button->setTitle("详细说明");
    button->setTitleColor(Color::rgb(150, 150, 150));
    scrollView->addSubview(button);
    detailedLab = std::make_shared<Label>(Rect{20, button->endY() + 10, W - 40, 20});
    detailedLab->numberOfLines = 0;
    detailedLab->textColor = Color::rgb(100, 100, 100);
    detailedLab->font = Font::system(15);
    myAppDelegate = net::AnswerCacheStore::shared();
    // When nothing is cached the label simply stays empty and the page still finishes its layout.
    if (auto cached = myAppDelegate->cachedAnswer(net::kCacheKeyStaticProperties))
        for (const auto& p : (*cached)["respBody"].items())
            if (p["pkey"].stringValue() == "static_properties_PRICE_DESC") {
                detailedLab->setAttributedText(AttributedSpaceStr(4, p["pvalue"].stringValue()));
                // The first entry with the wanted key wins; later duplicates are not looked at.
                break;
            }
    const Size textFit = detailedLab->sizeThatFits({W - 40, 8000});
    // At least 20 points high, even without text: a fit of 5 gives 20, while a fit of 300 gives
    // 308.
    detailedLab->setFrame({20, button->endY() + 10, W - 40, std::max(20.0, textFit.height + 8)});
    scrollView->addSubview(detailedLab);
    // Set last, because the scrollable height depends on the explanation's final frame.
    scrollView->setContentSize({W, detailedLab->endY() + 10});
}
