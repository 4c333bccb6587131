/*
 * Shows one city's server page in a web view and lays native overlays over it when the page asks.
 * Commands leave the page as navigations, pass through webViewShouldStartLoadWithRequest and reach
 * runCommand, which opens the spot pager, pushes a guide's page or fetches the weather. The pager
 * and the weather panel share overlays_, overlaysShownAt_ and opening_, and closeOverlays takes
 * both down together. A weather answer runs from request through weatherAnswered to
 * WeatherZhanShi, after which the table callbacks read weatherArray. viewDidLoad registers the
 * cards before it loads the page, so they are ready for the first command.
 */
#include "discover/YTTravelDetailedViewController.h"

#include <algorithm>
#include <cstdlib>

#include "discover/YTTravelGuideDetailViewController.h"
#include "discover/YTWeatherTableViewCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "screenkit/NibParts.h"
#include "screenkit/Toast.h"
#include "screenkit/WeatherFrames.h"
#include "rules/AnswerCounts.h"

using namespace plat;

namespace {

// Each number serves twice: as the key of the card in the "HomeXIB" registry and as the tag of the
// card's root view.
constexpr int64_t kSpotCardTag = 35000;
constexpr int64_t kWeatherCardTag = 45000;
// The weather answer keeps its list under this exact key, so the text must match character for
// character.
constexpr const char* kWeatherKey = "HeWeather data service 3.0";

// The tags are the contract with tuijianViewindex, which finds the picture, name and text by
// number. That method also replaces the card's 260 by 400 frame with one worked out from the
// screen width.
ViewPtr buildSpotCard() {
    auto card = std::make_shared<View>(Rect{0, 0, 260, 400});
    card->setTag(kSpotCardTag);
    card->setBackgroundColor(Color::white());
    auto picture = std::make_shared<ImageView>(Rect{0, 0, 260, 200});
    picture->setTag(3500);
    card->addSubview(picture);
    auto name = std::make_shared<Label>(Rect{20, 210, 220, 24});
    name->setTag(3502);
    card->addSubview(name);
    auto text = std::make_shared<ScrollView>(Rect{20, 240, 220, 150});
    text->setTag(3503);
    card->addSubview(text);
    return card;
}

// WeatherZhanShi finds the parts by their tags and keeps this card's size, changing just its
// position. The refresh picture is centred on its button: the button spans 215 to 255 across and 5
// to 45 down, the picture 225 to 245 and 15 to 35, so both centre on (235, 25).
ViewPtr buildWeatherCard() {
    auto card = std::make_shared<View>(Rect{0, 0, 260, 330});
    card->setTag(kWeatherCardTag);
    // The card itself stays clear; its white writing needs a dark ground
    // that hides the page beneath, or the page's text runs through the rows.
    auto ground = std::make_shared<View>(card->bounds());
    ground->setBackgroundColor(Color::rgb(30, 48, 72));
    // The ground is scenery, so it takes no touches for itself.
    ground->setUserInteractionEnabled(false);
    card->addSubview(ground);
    auto date = std::make_shared<Label>(Rect{15, 10, 200, 20});
    date->setTag(4500);
    date->textColor = Color::white();
    card->addSubview(date);
    auto picture = std::make_shared<ImageView>(Rect{15, 40, 60, 60});
    picture->setTag(4501);
    card->addSubview(picture);
    auto condition = std::make_shared<Label>(Rect{90, 45, 150, 20});
    condition->setTag(4502);
    condition->textColor = Color::white();
    card->addSubview(condition);
    auto range = std::make_shared<Label>(Rect{90, 70, 150, 20});
    range->setTag(4503);
    range->textColor = Color::white();
    card->addSubview(range);
    auto list = std::make_shared<TableView>(Rect{0, 110, 260, 180});
    list->setTag(4504);
    card->addSubview(list);
    auto refresh = std::make_shared<Button>(Rect{215, 5, 40, 40});
    refresh->setTag(4505);
    card->addSubview(refresh);
    auto refreshPicture = std::make_shared<ImageView>(Rect{225, 15, 20, 20});
    refreshPicture->setTag(4506);
    card->addSubview(refreshPicture);
    return card;
}

// A date that does not parse gives an empty text, so its label goes blank instead of showing a
// wrong day.
std::string dayText(const Value& day, const char* pattern) {
    auto date = parseDate(day["date"].stringValue(), "yyyy-MM-dd");
    return date ? formatDate(*date, pattern) : std::string();
}

// A minimum of 12 and a maximum of 20 give "12°~20°". The degree signs are added whatever the day
// holds, so a caller that may have no day has to check first, as WeatherZhanShi does.
std::string rangeText(const Value& day) {
    return day["tmp"]["min"].stringValue() + "°~" + day["tmp"]["max"].stringValue() + "°";
}

std::vector<ImagePtr> framesOf(const std::string& code) {
    std::vector<ImagePtr> frames;
    for (auto& name : YTTravelDetailedViewController::selectAnimdrawable(code)) frames.push_back(imageNamed(name));
    return frames;
}

}  // namespace

// Each page that opens calls this, so the has() tests keep a builder from being added a second
// time.
void YTTravelDetailedViewController::registerCards() {
    if (!NibParts::has("HomeXIB", kSpotCardTag)) NibParts::add("HomeXIB", kSpotCardTag, buildSpotCard);
    if (!NibParts::has("HomeXIB", kWeatherCardTag)) NibParts::add("HomeXIB", kWeatherCardTag, buildWeatherCard);
    YTWeatherTableViewCell::registerNib();
}

// The web view loads this address and the share sheet sends the same one, so a change here affects
// both.
std::string YTTravelDetailedViewController::pageAddress(const Value& city) {
    return "http://" + Bundle::main().string("baseUrl") + "/city/jsp/detail?area_id=" +
           percentEncode(city["area_id"].stringValue());
}

std::string YTTravelDetailedViewController::weatherAddress(const Value& city) {
    // Blanks leave the address; the rest of the name is escaped for the query.
    const std::string name = replaceAll(city["area_en"].stringValue(), " ", "");
    // The outer replacement covers the whole address, so a blank in the configured base goes too,
    // not just those in the name. A name such as "San Ya" is sent as "SanYa".
    return replaceAll("http://" + Bundle::main().string("baseUrl") + "/area/getWeather?area_en=" + percentEncode(name),
                      " ", "");
}

// strtol reads the leading decimal digits: "100" becomes 100, and a text without digits, the empty
// one included, becomes 0.
std::vector<std::string> YTTravelDetailedViewController::selectAnimdrawable(const std::string& codeText) {
    return weatherFrameNames(std::strtol(codeText.c_str(), nullptr, 10));
}

void YTTravelDetailedViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    registerCards();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    auto bar = addNav("城市详情", kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setTitle("分享");
    nav_rightBtn->setImage(nullptr);
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));

    // The web view starts at the bar's lower edge and takes the rest of the height. It is added
    // after the bar, which is why the bar is brought to the front again.
    webView = discover::makePageWebView(Rect{0, bar->endY(), w, h - bar->endY()}, sharedAs<WebViewDelegate>(this));
    root->addSubview(webView);
    root->bringSubviewToFront(bar);
    webView->loadRequest(pageAddress(cityDic));
    // This overlay stays until the load finishes or fails, the page opens the pager, or a shared
    // loading command deals with it.
    showLoadingOverlay();
}

void YTTravelDetailedViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    removeKongBaiImageView();
}

// ---- page ----

bool YTTravelDetailedViewController::webViewShouldStartLoadWithRequest(WebView& web, const std::string& url,
                                                                       WebViewNavigationType) {
    // A new navigation clears the picture that webViewDidFailLoadWithError put up for the previous
    // failure.
    removeKongBaiImageView();
    return WebBridge::routePageNavigation(
        web, url, [this](const WebBridge::BridgeCall& call) { runCommand(call); }, true, &opening_);
}

// The commands common to the web pages get the first chance, and one handled there goes no
// further. A command matching no branch below is ignored.
void YTTravelDetailedViewController::runCommand(const WebBridge::BridgeCall& call) {
    if (WebBridge::runLoadingOrSessionCommand(*this, webView.get(), call)) return;
    const std::string& c = call.command;
    if (c == "showToast") {
        // the overlay stays: the page closes it itself
        alertString(call.argument);
    } else if (c == "goToTuiJian") {
        // The loading overlay goes before the argument is checked, so a malformed list cannot
        // leave it standing.
        hideLoadingOverlay();
        const auto parsed = Value::parse(call.argument);
        if (!parsed) return;
        const Value& spots = (*parsed)["spot"];
        if (!spots.isArray() || spots.count() == 0) return;
        groomsArray = spots;
        // The empty list has already returned, so last is at least 0. With three spots it is 2,
        // and the page's index is held to the range 0 to 2 before it becomes a scroll position.
        const int last = int(spots.count()) - 1;
        tuijianViewindex(rules::boundedInt((*parsed)["index"], 0, last));
    } else if (c == "goToNext") {
        // The parsed value becomes the next page's guideDic, whose fields are read by name, so
        // anything but an object is dropped.
        const auto parsed = Value::parse(call.argument);
        if (!parsed || !parsed->isObject()) return;
        auto guide = std::make_shared<YTTravelGuideDetailViewController>();
        guide->guideDic = *parsed;
        if (auto nav = navigationController()) nav->pushViewController(guide, true);
    } else if (c == "showWeather") {
        // The hold is taken before the request goes out, so it covers the wait as well as the open
        // panel. weatherFailed gives it back when no panel is open, and closeOverlays when the
        // overlays close.
        opening_.hold("showWeather");
        request(weatherAddress(cityDic));
    }
}

void YTTravelDetailedViewController::webViewDidFinishLoad(WebView&) { hideLoadingOverlay(); }

void YTTravelDetailedViewController::webViewDidFailLoadWithError(WebView&, const std::string&) {
    hideLoadingOverlay();
    addKongBaiImageView();
}

// ---- recommendation pager ----

void YTTravelDetailedViewController::tuijianViewindex(int n) {
    // Lays one full-screen overlay and fills it with a page per entry of groomsArray, so that list
    // must be set and n must lie within it before the call.
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    tuijianView = std::make_shared<View>(root->bounds());
    tuijianView->setAlpha(0);
    overlays_.push_back(tuijianView);
    // touchesBegan ignores touches until this moment. Each new overlay moves it on, so it follows
    // the one laid last.
    overlaysShownAt_ = RunLoop::main().now() + 2 * toast::kFadeSeconds;
    opening_.hold("goToTuiJian");
    auto background = std::make_shared<ImageView>(root->bounds());
    background->setImage(imageNamed("pub_bj11"));
    tuijianView->addSubview(background);
    root->addSubview(tuijianView);

    // A page is the card's width plus the 15 points before it. On a screen 375 wide, a page is 330
    // and a card 315 by about 484. The scroll view starts at 15 and the card at 15 inside its
    // page, so the card stands at 30 to 345, centred on the screen.
    const double sw = W - 45, sh = (W - 60) * 1.538;
    mScrollView = std::make_shared<ScrollView>(Rect{15, (H - sh) / 2, sw, sh});
    // Without clipping, the neighbouring cards show at the screen's edges: at a width of 375 the
    // next card starts at 360, and the previous one ends at 15.
    mScrollView->setClipsToBounds(false);
    mScrollView->showsHorizontalScrollIndicator = false;
    mScrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    tuijianView->addSubview(mScrollView);

    yeshulabel = std::make_shared<Label>(Rect{0, mScrollView->frame().maxY() + 20, W, 25});
    yeshulabel->textColor = Color::white();
    yeshulabel->textAlignment = TextAlignment::Center;
    tuijianView->addSubview(yeshulabel);

    const size_t count = groomsArray.count();
    for (size_t i = 0; i < count; ++i) {
        const Value& spot = groomsArray[i];
        auto page = std::make_shared<View>(Rect{i * sw, 0, sw, sh});
        auto card = loadXIB("HomeXIB", int32_t(kSpotCardTag));
        if (!card) card = buildSpotCard();
        card->setFrame({15, 0, W - 60, sh});
        card->setBorderWidth(2);
        card->setBorderColor(Color::white());
        card->setCornerRadius(15);
        card->setClipsToBounds(true);
        if (auto picture = card->viewWithTagAs<ImageView>(3500))
            setImageWithURL(picture, spot["gr_img"].stringValue());
        if (auto name = card->viewWithTagAs<Label>(3502)) {
            name->font = Font::boldSystem(18);
            name->setText(spot["gr_name"].stringValue());
        }
        if (auto text = card->viewWithTagAs<ScrollView>(3503)) {
            text->showsVerticalScrollIndicator = false;
            // The width leaves 20 points on each side of the card, matching the text area's own
            // left edge of 20. The height stays 0 until the text has been measured.
            auto label = std::make_shared<Label>(Rect{0, 10, card->frame().width() - 40, 0});
            label->textColor = Color::gray();
            label->font = Font::system(14);
            label->numberOfLines = 0;
            label->setAttributedText(AttributedSpaceStr(3, spot["gr_content"].stringValue()));
            // Measured as shown, line spacing included, so no line is cut off.
            const Size fit = label->sizeThatFits({label->frame().width(), 8000});
            label->setFrame({0, 10, label->frame().width(), fit.height});
            text->addSubview(label);
            // The label starts 10 down and gets 10 below it: a text 300 high ends at 310 and makes
            // the content 320 high.
            text->setContentSize({text->frame().width(), label->frame().maxY() + 10});
        }
        page->addSubview(card);
        mScrollView->addSubview(page);
    }
    // The content size is set before the offset, so the starting page already lies inside the
    // content. Three pages of 330 make it 990 wide, and n = 2 starts at 660.
    mScrollView->setContentSize({count * sw, sh});
    mScrollView->pagingEnabled = true;
    mScrollView->setContentOffset({n * sw, 0});
    // Later changes of the label come from scrollViewDidEndDecelerating, so the opening page is
    // written here directly.
    setPageLabel(n);
    // The overlay was added with alpha 0, so it is brought in last, when its pages are complete.
    HideArrow(tuijianView);
}

// The index counts from 0 and the label from 1: index 0 of three spots reads "1/3".
void YTTravelDetailedViewController::setPageLabel(int index) {
    yeshulabel->setAttributedText(
        AttributedStr(std::to_string(index + 1), "/" + std::to_string(groomsArray.count())));
}

void YTTravelDetailedViewController::scrollViewDidEndDecelerating(ScrollView& sv) {
    // This object is the weather table's delegate as well, so other scroll views are turned away.
    // The width test keeps the division below from dividing by zero. An offset of 660 over a width
    // of 330 gives index 2, shown as page 3.
    if (!mScrollView || &sv != mScrollView.get() || sv.frame().width() <= 0) return;
    setPageLabel(int(sv.contentOffset().x / sv.frame().width()));
}

void YTTravelDetailedViewController::touchesBegan(Point) {
    // The second click of the double click that opened an overlay lands on it
    // as it fades in: it closes nothing.
    if (RunLoop::main().now() < overlaysShownAt_) return;
    closeOverlays();
}

// The result tells the caller whether anything was closed; false means the key press did nothing
// here.
bool YTTravelDetailedViewController::closeOwnOverlay() {
    if (overlays_.empty()) return false;
    closeOverlays();
    return true;
}

// The members are cleared along with the list because other methods read them: a null weatherView
// means to weatherFailed that no panel is open, and a null mScrollView stops late scroll
// callbacks.
void YTTravelDetailedViewController::closeOverlays() {
    for (auto& overlay : overlays_) ShowArrow(overlay);
    overlays_.clear();
    opening_.release("goToTuiJian");
    opening_.release("showWeather");
    tuijianView.reset();
    mScrollView.reset();
    yeshulabel.reset();
    weatherView.reset();
    tabView.reset();
    shuaxinImgView.reset();
}

// ---- weather ----

void YTTravelDetailedViewController::request(const std::string& address) {
    HttpRequest req;
    req.method = "GET";
    req.url = address;
    req.timeoutSeconds = 10;
    // The answer can take up to the timeout, and the page may be gone by then. The weak pointer
    // lets the page be freed meanwhile, and the callback then does nothing.
    std::weak_ptr<YTTravelDetailedViewController> weak =
        std::static_pointer_cast<YTTravelDetailedViewController>(shared_from_this());
    HttpClient::send(std::move(req), [weak](HttpResponse response) {
        auto me = weak.lock();
        if (!me) return;
        if (response.transportError) return me->weatherFailed();
        me->weatherAnswered(response.body);
    });
}

// A failed refresh leaves the open panel and its earlier figures as they are, since weatherArray
// and weatherDic change only after a good answer.
void YTTravelDetailedViewController::weatherFailed() {
    // No panel opened: the page may ask again.
    if (!weatherView) opening_.release("showWeather");
}

void YTTravelDetailedViewController::weatherAnswered(const std::string& body) {
    const auto parsed = Value::parse(body);
    if (!parsed) return weatherFailed();
    // The forecast sits in the first entry of the list under kWeatherKey. Its status is checked
    // before any member is written, so a refused answer cannot mix with earlier data.
    const Value& entry = (*parsed)[kWeatherKey][0];
    if (entry["status"].stringValue() != "ok") return weatherFailed();
    // Anything but an array becomes an empty one, which gives a panel without forecast rows.
    weatherArray = entry["daily_forecast"].isArray() ? entry["daily_forecast"] : Value::array();
    weatherDic = entry["now"];
    WeatherZhanShi();
}

// The panel is open here and its hold still stands, so none is taken. A good answer replaces the
// whole panel through WeatherZhanShi.
void YTTravelDetailedViewController::ShuaXinCilck(ViewPtr) { request(weatherAddress(cityDic)); }

void YTTravelDetailedViewController::WeatherZhanShi() {
    // On a refresh the old panel leaves both the screen and overlays_. This has to happen before
    // weatherView is reassigned, because erase finds the entry by that pointer.
    if (weatherView) {
        weatherView->removeFromSuperview();
        std::erase(overlays_, weatherView);
    }
    auto root = view();
    weatherView = std::make_shared<View>(root->bounds());
    weatherView->setAlpha(0);
    root->addSubview(weatherView);
    overlays_.push_back(weatherView);
    overlaysShownAt_ = RunLoop::main().now() + 2 * toast::kFadeSeconds;
    // Closing a pager while the answer was on its way releases this hold too, so it is taken again
    // for the open panel.
    opening_.hold("showWeather");

    auto card = loadXIB("HomeXIB", int32_t(kWeatherCardTag));
    if (!card) card = buildWeatherCard();
    card->setBackgroundColor(Color::clear());
    card->setBorderWidth(2);
    card->setBorderColor(Color::white());
    card->setCornerRadius(20);
    card->setClipsToBounds(true);
    const Rect cf = card->frame();
    // The card keeps its size and is centred: 260 by 330 on a screen of 375 by 667 goes to (57.5,
    // 168.5).
    card->setFrame({(root->bounds().width() - cf.width()) / 2, (root->bounds().height() - cf.height()) / 2,
                    cf.width(), cf.height()});
    weatherView->addSubview(card);

    if (auto refresh = card->viewWithTagAs<Button>(4505)) {
        refresh->setBackgroundColor(Color::clear());
        refresh->addTarget(this, &YTTravelDetailedViewController::ShuaXinCilck, TouchUpInside);
    }
    shuaxinImgView = card->viewWithTagAs<ImageView>(4506);
    if (shuaxinImgView) shuaxinImgView->setImage(imageNamed("nei_weatherbox_btn1"));

    // A forecast shorter than five days shows the days it has.
    const Value& first = weatherArray[0];
    if (auto date = card->viewWithTagAs<Label>(4500)) date->setText(dayText(first, "MM月dd日 EEEE"));
    if (auto picture = card->viewWithTagAs<ImageView>(4501)) {
        picture->animationImages = framesOf(weatherDic["cond"]["code"].stringValue());
        picture->animationDuration = 1;
        picture->animationRepeatCount = 0;
        picture->startAnimating();
    }
    if (auto condition = card->viewWithTagAs<Label>(4502))
        condition->setText(weatherDic["cond"]["txt"].stringValue());
    // With no first day the range stays blank, because rangeText would still write its degree
    // signs.
    if (auto range = card->viewWithTagAs<Label>(4503))
        range->setText(first.isObject() ? rangeText(first) : std::string());
    tabView = card->viewWithTagAs<TableView>(4504);
    if (tabView) {
        tabView->setBackgroundColor(Color::clear());
        tabView->setDataSource(sharedAs<TableViewDataSource>(this));
        tabView->setDelegate(sharedAs<TableViewDelegate>(this));
        // The list is for reading only, so it neither scrolls nor takes taps on its rows.
        tabView->setUserInteractionEnabled(false);
        tabView->reloadData();
    }
    HideArrow(weatherView);
}

// The first day is shown at the head of the card, so the rows start with the second and stop at
// four. Seven days give 4 rows, three give 2, and none gives -1, which is raised to 0.
int YTTravelDetailedViewController::numberOfRowsInSection(TableView&, int) {
    const int days = int(weatherArray.count());
    return std::clamp(days - 1, 0, 4);
}

TableViewCellPtr YTTravelDetailedViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<YTWeatherTableViewCell>(
        tv.dequeueReusableCellWithIdentifier(YTWeatherTableViewCell::kNibName));
    if (!cell) cell = YTWeatherTableViewCell::loadFromNib();
    // Row 0 is the second day. The index stays within the forecast because numberOfRowsInSection
    // never exceeds the days less one.
    const Value& day = weatherArray[size_t(indexPath.row + 1)];
    cell->setBackgroundColor(Color::clear());
    cell->xiangqiLab->setText(dayText(day, "EEEE"));
    cell->fanweiLab->setText(rangeText(day));
    const auto frames = framesOf(day["cond"]["code_d"].stringValue());
    // The row shows a still picture, the second frame of the animation. With fewer than two frames
    // the image is cleared, so a reused cell does not keep another day's picture.
    cell->miaoshuImageView->setImage(frames.size() > 1 ? frames[1] : nullptr);
    return cell;
}

// The height is read from one loaded cell and kept for the rest of the run, so every row has the
// same height. The cell must be registered before the first call, which registerCards sees to.
std::optional<double> YTTravelDetailedViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    static const double height = YTWeatherTableViewCell::loadFromNib()->frame().height();
    return height;
}

std::optional<double> YTTravelDetailedViewController::heightForFooterInSection(TableView&, int) { return 30; }

ViewPtr YTTravelDetailedViewController::viewForFooterInSection(TableView& tv, int) {
    auto footer = std::make_shared<View>(Rect{0, 0, tv.frame().width(), 30});
    auto label = std::make_shared<Label>(Rect{0, 0, tv.frame().width(), 30});
    label->textAlignment = TextAlignment::Center;
    label->textColor = Color::white();
    label->font = Font::system(12);
    // The time is the device's clock when the footer is built, not a time from the weather answer.
    label->setText("最后更新于 " + formatDate(currentDate(), "yyyy.MM.dd HH:mm"));
    label->accessibilityIdentifier = "weatherUpdated";
    footer->addSubview(label);
    return footer;
}

// ---- share ----

void YTTravelDetailedViewController::PreservationClick(ViewPtr) {
    discover::shareOnSheet(discover::pageShareParams(discover::shareText(cityDic["area_content"].stringValue()),
                                                     discover::sharedPictureAddress(cityDic["area_img"].stringValue()),
                                                     pageAddress(cityDic), cityDic["area_name"].stringValue()),
                           sharedAs<discover::ShareOutcome>(this));
}

void YTTravelDetailedViewController::shareFinished(bool ok) { alertString(ok ? "分享成功" : "分享失败"); }
