/*
 * Shows one city: a drifting photo with its title, a strip of local guides, an introduction that
 * expands, recommended places and the current weather. viewDidLoad builds the views from dataDic,
 * draws a stored answer if there is one, then asks the server; both answers go through
 * RecommdeSuccessful, which rebuilds the strips and stacks the sections again. An outer scroll
 * view moves the photo away before the inner one takes over, and PanDuanScrollView must run after
 * each change of content height. Weather comes by a separate request, whose result feeds the
 * button and the panel it opens.
 */
#include "earlier/booking/YTDetailedViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discover/YTTravelDetailedViewController.h"
#include "discover/YTWeatherTableViewCell.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/YTFigureDetailsViewController.h"
#include "earlier/booking/YTPriceDescriptionViewController.h"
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
#include "platform/http/HttpClient.h"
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
#include "screenkit/WeatherFrames.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;

namespace {

// A code's integer value, held within an int as the platform's reading does.
int conditionCode(const Value& code) {
    // Clamping comes before the cast because a plain cast would wrap: 4294967297 would turn into 1
    // and pass for a real code, while clamped it becomes 2147483647.
    return int(std::clamp<int64_t>(code.intValue(), INT32_MIN, INT32_MAX));
}

// Reads the day's "date" as yyyy-MM-dd and writes it with the given pattern, so "2016-05-03" with
// "MM月dd日" gives "05月03日". A date that doesn't parse gives an empty string, which leaves the label
// blank.
std::string dayText(const Value& day, const char* pattern) {
    auto d = parseDate(day["date"].stringValue(), "yyyy-MM-dd");
    return d ? formatDate(*d, pattern) : std::string();
}

// The collapsed introduction holds two lines of its font, as drawn here
// (30 points held only one, cutting texts too short for the expand button).
double introLinesHeight(const Font& f) {
    // Rounding up keeps a fractional line height from cutting the second line: 33.4 becomes 34,
    // while 28.6 becomes 29 and is then raised to the minimum of 30.
    return std::max(30.0, std::ceil(textMeasurer().measure("一\n二", f, 0, 0, 0, true).height));
}

// A min of 12 and a max of 20 give "12°~20°". Anything but an object, such as the missing first
// day of an empty forecast, gives an empty string.
std::string rangeText(const Value& day) {
    if (!day.isObject()) return "";
    return format("%@°~%@°", day["tmp"]["min"], day["tmp"]["max"]);
}

}  // namespace

// The run loop's timer holds the page only weakly, so the page can be destroyed while the timer
// still repeats; this stops it when viewDidDisappear has not done so.
YTDetailedViewController::~YTDetailedViewController() {
    if (animationTimer) animationTimer->invalidate();
}

// dataDic must be set before the view loads, since texts, images and both requests read it. The
// photo and the sections sit inside hidescrollView and move with it; the bar and the weather
// button are added to the root afterwards, so they stay in place on top.
void YTDetailedViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    registerHomeParts();
    YTTravelDetailedViewController::registerCards();
    auto root = view();
    const double W = root->W(), H = root->H();
    // These sizes drive the later layout, so they are set before any section is built. On a
    // 375-point screen tuijianHt is 93.75, xiaojiuWt 315 and xiaojiuHt 157.5.
    tuijianHt = W * 0.25;
    xiaojiuWt = W - 60;
    xiaojiuHt = xiaojiuWt * 0.5;
    myAppDelegate = net::AnswerCacheStore::shared();

    hidescrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    hidescrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    hidescrollView->bounces = false;
    hidescrollView->showsVerticalScrollIndicator = false;
    root->addSubview(hidescrollView);

    photoView = std::make_shared<View>(Rect{0, 0, W, W - 20});
    photoView->setBackgroundColor(Color::rgb(222, 222, 222));
    hidescrollView->addSubview(photoView);
    bgimgscrollView = addDriftingPicture(photoView, yidongImgView);
    setImageWithURL(yidongImgView, dataDic["area_img1"].stringValue());
    // Start value for the drift; from then on each tick stores what driftPicture returns and
    // passes it in again.
    yidong = 1;
    // A strong capture would let the repeating timer keep the page alive. With the weak one, a
    // tick that finds the page gone stops the timer itself.
    std::weak_ptr<ViewController> weak = weak_from_this();
    animationTimer = RunLoop::main().scheduleTimer(0.1, true, [weak](Timer& t) {
        auto me = std::static_pointer_cast<YTDetailedViewController>(weak.lock());
        if (!me) return t.invalidate();
        me->animationTimerDidFired();
    });

    navView = addNav("", kLeftBack, kNone);
    navView->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(picture("icon_fhano"));
    nav_fengexiaLab->setAlpha(0);
    root->addSubview(navView);

    request(weatherAddress(dataDic));
    weatherBtn = std::make_shared<Button>(Rect{W - 60, 20, 50, 44});
    weatherBtn->accessibilityIdentifier = "weather";
    weatherBtn->addTarget(this, &YTDetailedViewController::WeatherCilck, TouchUpInside);
    weatherImgView = std::make_shared<ImageView>(Rect{0, 14, 15, 15});
    weatherBtn->addSubview(weatherImgView);
    weatherLab = std::make_shared<Label>(Rect{weatherImgView->endX() + 3, 12, 30, 20});
    weatherLab->font = Font::system(14);
    weatherLab->textColor = Color::white();
    weatherBtn->addSubview(weatherLab);
    root->addSubview(weatherBtn);

    auto header = loadXIB("HomeXIB", 10000);
    header->setBackgroundColor(Color::clear());
    // Placed so that the header's bottom edge meets the photo's, whatever height the nib gives it.
    header->setFrame({0, photoView->H() - header->H(), W, header->H()});
    photoView->addSubview(header);
    // scrollViewDidScroll looks the flag up again by tag 1000 to fade it, so the tag has to match
    // there.
    if (auto flag = header->viewWithTagAs<ImageView>(1000))
        flag->setImage(imageNamedOrNull("flag_" + dataDic["country_id"].stringValue()));
    cityLab = header->viewWithTagAs<Label>(1001);
    if (cityLab) {
        cityLab->textColor = Color::white();
        cityLab->setAttributedText(AttributedStr(dataDic["area_name"].stringValue(), dataDic["country"].stringValue()));
    }
    if (auto fee = header->viewWithTagAs<Button>(1002)) {
        iconButton(fee, "x9_feiyong", "价格说明", Color::white());
        fee->accessibilityIdentifier = "fee";
        fee->addTarget(this, &YTDetailedViewController::NomeyCilck, TouchUpInside);
    }

    // The height is provisional until PanDuanScrollView fits it to the content. Scrolling stays
    // off so that the first drags move the outer view and push the photo away.
    scrollView = std::make_shared<ScrollView>(Rect{0, photoView->endY(), W, H - navView->endY()});
    scrollView->bounces = false;
    scrollView->scrollEnabled = false;
    hidescrollView->addSubview(scrollView);

    // The extra 30 points hold the 15-point badge, a gap of 10 and 5 spare below the cards.
    localView = std::make_shared<View>(Rect{0, 10, W, xiaojiuHt + 30});
    localView->setClipsToBounds(true);
    scrollView->addSubview(localView);

    introductionView = std::make_shared<View>(Rect{0, localView->endY(), W, 90});
    introductionView->setBackgroundColor(Color::white());
    scrollView->addSubview(introductionView);
    auto badge = badgeLabel({10, 10, 40, 15}, "简介");
    introductionView->addSubview(badge);
    introductionLab = std::make_shared<Label>(Rect{10, badge->endY() + 10, W - 20, introLinesHeight(Font::system(12))});
    introductionLab->numberOfLines = 0;
    introductionLab->font = Font::system(12);
    introductionLab->setText(dataDic["area_content"].stringValue());
    introductionView->addSubview(introductionLab);
    // True means the short form is showing and the next tap expands it. The flag, the label's text
    // and the button's caption have to change together.
    isMoer = true;
    // Sits in the bottom 20 points of the 90-point section, below the two lines of text.
    moreView = std::make_shared<View>(Rect{W - 60, 90 - 20, 60, 20});
    // Length is counted in UTF-16 units: a text of 49 hides the button, one of 50 shows it.
    if (utf16Length(introductionLab->text()) <= 49) moreView->setAlpha(0);
    auto more = std::make_shared<Button>(Rect{15, 3, 30, 14});
    iconButton(more, "nei_more", "更多", Color::rgb(150, 110, 48));
    more->accessibilityIdentifier = "introMore";
    more->addTarget(this, &YTDetailedViewController::moreCilck, TouchUpInside);
    moreView->addSubview(more);
    introductionView->addSubview(moreView);

    recommendView = std::make_shared<View>(Rect{0, introductionView->endY(), W, tuijianHt + 40});
    recommendView->setClipsToBounds(true);
    scrollView->addSubview(recommendView);
    scrollView->setContentSize({W, recommendView->endY() + 20});
    PanDuanScrollView();

    // A stored answer fills the page at once, and the request then draws it again with fresh data.
    // Both steps come last because RecommdeSuccessful lays out the views made above.
    const Value cached = cachedAnswer();
    if (!cached.isNull()) RecommdeSuccessful(cached);
    recommedLoadData();
}

void YTDetailedViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // A page that is merely covered by a pushed one still has its navigation controller, so its
    // picture goes on drifting. Once popped it has none, and the timer is stopped; the reset turns
    // later checks into no-ops.
    if (!navigationController() && animationTimer) {
        animationTimer->invalidate();
        animationTimer.reset();
    }
}

// Returns a null Value when nothing is stored for this city, which callers test with isNull. The
// key comes from area_id and must match the one recommedLoadData passes with its request.
Value YTDetailedViewController::cachedAnswer() const {
    auto store = myAppDelegate ? myAppDelegate : net::AnswerCacheStore::shared();
    auto cached = store->cachedAnswer(net::cacheKeyCityGuides(dataDic["area_id"].stringValue()));
    return cached ? *cached : Value();
}

void YTDetailedViewController::recommedLoadData() {
    const std::string id = dataDic["area_id"].stringValue();
    // The id goes out twice: percent-encoded in the address, where reserved characters would break
    // the query, and as it stands in the parameters.
    net::RQHttpKit::AsyncRequestApi("/guide/getAll?area_city=" + percentEncode(id), "POST",
                                    paramDic(Value::object({{"area_city", id}})), self(),
                                    handler(&YTDetailedViewController::RecommdeSuccessful),
                                    handler(&YTDetailedViewController::RecommdeFailure), view(),
                                    net::cacheKeyCityGuides(id));
}

// Can run more than once, for the stored answer and again for the server's, so it replaces both
// arrays, rebuilds the strips and sets each frame anew instead of adding to what is there.
void YTDetailedViewController::RecommdeSuccessful(const Value& answer) {
    const double W = view()->W();
    const Value& body = answer["respBody"];
    // A missing or non-array field becomes an empty array, so the counts and the index checks in
    // the tap handlers hold.
    groomsArray = body["grooms"].isArray() ? body["grooms"] : Value::array();
    if (groomsArray.count() > 0) {
        RecommendContent();
        recommendView->setFrame({recommendView->X(), recommendView->Y(), W, tuijianHt + 40});
    } else {
        // The zero width is what keeps the section hidden: the code below gives it back its height
        // but reuses its width, and the view clips its content.
        recommendView->setFrame({recommendView->X(), recommendView->Y(), 0, 0});
    }
    guidesArray = body["guides"].isArray() ? body["guides"] : Value::array();
    if (guidesArray.count() > 0) {
        localView->setFrame({localView->X(), localView->Y(), W, xiaojiuHt + 30});
        // Each section starts where the one above ends, so the frames have to be set from top to
        // bottom.
        introductionView->setFrame({introductionView->X(), localView->endY(), introductionView->W(), 90});
        recommendView->setFrame({recommendView->X(), introductionView->endY(), recommendView->W(), tuijianHt + 40});
        LocalContent();
    } else {
        view()->setBackgroundColor(Color::white());
        localView->setFrame({localView->X(), localView->Y(), 0, 0});
        // localView now ends at its own top, 10, and taking 10 off moves the introduction up to 0,
        // so no gap stays where the guides would be.
        introductionView->setFrame({introductionView->X(), localView->endY() - 10, introductionView->W(), 90});
        recommendView->setFrame({recommendView->X(), introductionView->endY(), recommendView->W(), tuijianHt + 40});
    }
    // The introduction goes back to its short form with every answer.
    if (!isMoer) {
        // The spaced text from the expanded state is cleared before the plain text goes in, as
        // moreCilck does when it collapses. The section was set back to 90 points above, so the
        // label has to return to two lines as well.
        introductionLab->setAttributedText(std::nullopt);
        introductionLab->setText(dataDic["area_content"].stringValue());
        introductionLab->setFrame(
            {introductionLab->X(), introductionLab->Y(), introductionLab->W(), introLinesHeight(introductionLab->font)});
        isMoer = true;
        // Relies on the button being the first subview of moreView, as viewDidLoad adds it.
        if (auto b = std::dynamic_pointer_cast<Button>(moreView->subviews().front()))
            iconButton(b, "nei_more", "更多", Color::rgb(150, 110, 48));
    }
    moreView->setFrame({introductionView->W() - 60, introductionView->H() - 20, 60, 20});
    // PanDuanScrollView reads this content height, so it must be set before that call.
    scrollView->setContentSize({scrollView->W(), recommendView->endY()});
    PanDuanScrollView();
}

// Falls back to the stored answer for this city, if there is one, and shows the server's message
// in either case.
void YTDetailedViewController::RecommdeFailure(const Value& failure) {
    const Value cached = cachedAnswer();
    if (!cached.isNull()) RecommdeSuccessful(cached);
    alertShowWithMsg(format("%@", failure["msg"]));
}

void YTDetailedViewController::RecommendContent() {
    const double W = view()->W();
    // Walks a copy of the list, because removeFromSuperview changes the list that subviews
    // returns.
    for (auto v : std::vector<ViewPtr>(recommendView->subviews())) v->removeFromSuperview();
    auto badge = badgeLabel({10, 10, 60, 15}, "推荐你去");
    recommendView->addSubview(badge);
    recommendscrollView = std::make_shared<ScrollView>(Rect{0, badge->endY() + 10, W, tuijianHt});
    recommendscrollView->showsHorizontalScrollIndicator = false;
    recommendscrollView->bounces = false;
    recommendView->addSubview(recommendscrollView);
    for (size_t i = 0; i < groomsArray.count(); ++i) {
        const Value& place = groomsArray[i];
        auto tile = loadXIB("HomeXIB", 20000);
        tile->setBackgroundColor(Color::clear());
        // Tiles are squares placed edge to edge. The content size is set again for each tile and
        // ends at the last one: four tiles of 93.75 give 375.
        tile->setFrame({i * tuijianHt, 0, tuijianHt, tuijianHt});
        recommendscrollView->addSubview(tile);
        recommendscrollView->setContentSize({tile->endX(), tuijianHt});
        if (auto iv = tile->viewWithTagAs<ImageView>(2001)) {
            iv->setFrame({10, 0, tuijianHt - 20, tuijianHt - 20});
            iv->setContentMode(ContentMode::ScaleAspectFill);
            iv->setBorderColor(Color::white());
            iv->setBorderWidth(1);
            // Half the side makes the square picture a circle: a 93.75 tile holds a 73.75 picture
            // with a radius of 36.875.
            iv->setCornerRadius((tuijianHt - 20) * 0.5);
            iv->setClipsToBounds(true);
            iv->setBackgroundColor(Color::gray());
            setImageWithURL(iv, place["gr_img"].stringValue());
        }
        if (auto l = tile->viewWithTagAs<Label>(2002)) {
            l->setFrame({0, tuijianHt - 20, tuijianHt, 18});
            l->setText(place["gr_name"].stringValue());
        }
        if (auto b = tile->viewWithTagAs<Button>(2000)) {
            b->setFrame(tile->bounds());
            // The tag carries the index to recommedCilck, which takes 500 off again. The nib's tag
            // 2000 is gone after this, so the button must be found first.
            b->setTag(500 + int64_t(i));
            b->addTarget(this, &YTDetailedViewController::recommedCilck, TouchUpInside);
        }
    }
}

void YTDetailedViewController::LocalContent() {
    const double W = view()->W();
    for (auto v : std::vector<ViewPtr>(localView->subviews())) v->removeFromSuperview();
    auto badge = badgeLabel({10, 0, 50, 15}, "当地小9");
    localView->addSubview(badge);
    localscrollView = std::make_shared<ScrollView>(Rect{0, badge->endY() + 10, W, xiaojiuHt});
    localscrollView->showsHorizontalScrollIndicator = false;
    localscrollView->bounces = false;
    localView->addSubview(localscrollView);
    for (size_t i = 0; i < guidesArray.count(); ++i) {
        const Value& g = guidesArray[i];
        auto card = loadXIB("HomeXIB", 30000);
        card->setBackgroundColor(Color::clear());
        // Cards are 60 points narrower than the screen, so the next one shows at the edge: at 375
        // points the second starts at 325 and 50 points of it are visible.
        card->setFrame({i * xiaojiuWt + 10, 0, xiaojiuWt, xiaojiuHt});
        card->setClipsToBounds(true);
        localscrollView->addSubview(card);
        localscrollView->setContentSize({card->endX(), xiaojiuHt});
        // The nib's views follow the card's size.
        const double sx = xiaojiuWt / 260.0, sy = xiaojiuHt / 130.0;
        // Scales the card's direct subviews from the nib's 260 by 130 layout. With a 315 by 157.5
        // card both factors are about 1.21, so a view 52 points wide becomes 63.
        for (auto& v : card->subviews()) {
            const Rect f = v->frame();
            v->setFrame({f.x() * sx, f.y() * sy, f.width() * sx, f.height() * sy});
        }
        if (auto b = card->viewWithTagAs<Button>(3000)) {
            // localCilck takes 600 off to get the guide's index.
            b->setTag(600 + int64_t(i));
            b->addTarget(this, &YTDetailedViewController::localCilck, TouchUpInside);
        }
        if (auto v = card->viewWithTag(3001)) {
            v->setBorderColor(Color::white());
            v->setBorderWidth(2);
            v->setCornerRadius(5);
            v->setClipsToBounds(true);
        }
        if (auto iv = card->viewWithTagAs<ImageView>(3002)) {
            iv->setContentMode(ContentMode::ScaleAspectFill);
            iv->setClipsToBounds(true);
            setImageWithURL(iv, g["present_photo"].stringValue());
        }
        // The mark is set just for a guide whose comNum is 0; other cards keep what the nib shows.
        if (auto iv = card->viewWithTagAs<ImageView>(3003))
            if (g["comNum"].intValue() == 0) iv->setImage(picture("nei_new"));
        if (auto iv = card->viewWithTagAs<ImageView>(3004)) iv->setImage(picture("pub_bj11"));
        if (auto l = card->viewWithTagAs<Label>(3005)) l->setText(g["realName"].stringValue());
        if (auto l = card->viewWithTagAs<Label>(3006)) l->setText(g["major"].stringValue());
        if (auto iv = card->viewWithTagAs<ImageView>(3007)) iv->setImage(picture("image_icon102"));
        if (auto l = card->viewWithTagAs<Label>(3008)) l->setText(g["comNum"].stringValue());
        if (auto iv = card->viewWithTagAs<ImageView>(3009)) {
            iv->setBorderColor(Color::rgb(200, 200, 200));
            iv->setBorderWidth(1);
            // Uses the height after scaling, so this has to follow the loop that resizes the nib's
            // views.
            iv->setCornerRadius(iv->H() / 2);
            iv->setClipsToBounds(true);
            iv->setContentMode(ContentMode::ScaleAspectFill);
            loadAvatar(iv, g["icon"].stringValue());
        }
        // The button goes above the pictures so that it gets the tap. It is looked up by its new
        // tag, since 3000 was replaced above.
        if (auto b = card->viewWithTag(600 + int64_t(i))) card->bringSubviewToFront(b);
    }
}

// Switches the introduction between two lines and full length, then moves everything below it.
// isMoer holds the state before the tap.
void YTDetailedViewController::moreCilck(const ViewPtr& sender) {
    auto button = std::dynamic_pointer_cast<Button>(sender);
    const std::string text = dataDic["area_content"].stringValue();
    if (isMoer) {
        introductionLab->setAttributedText(AttributedSpaceStr(3, text));
        // The label is measured after the spaced text is set, because spacing changes the height.
        // 8000 is the height limit given to the measurement, and 8 points are added to the result.
        const Size fit = introductionLab->sizeThatFits({introductionLab->W(), 8000});
        introductionLab->setFrame({introductionLab->X(), introductionLab->Y(), introductionLab->W(), fit.height + 8});
        if (button) iconButton(button, "nei_more2", "收起", Color::rgb(150, 110, 48));
        isMoer = false;
    } else {
        introductionLab->setAttributedText(std::nullopt);
        introductionLab->setText(text);
        introductionLab->setFrame(
            {introductionLab->X(), introductionLab->Y(), introductionLab->W(), introLinesHeight(introductionLab->font)});
        if (button) iconButton(button, "nei_more", "更多", Color::rgb(150, 110, 48));
        isMoer = true;
    }
    // The 20 points below the label make room for moreView. A label at 35 that is 108 high ends at
    // 143, so the section is 163 high and the button row starts at 143.
    introductionView->setFrame(
        {introductionView->X(), introductionView->Y(), introductionView->W(), introductionLab->endY() + 20});
    moreView->setFrame({introductionView->W() - 60, introductionView->H() - 20, 60, 20});
    // Height and width are kept, so a section hidden by zero width stays hidden.
    recommendView->setFrame({0, introductionView->endY(), recommendView->W(), recommendView->H()});
    scrollView->setContentSize({scrollView->W(), recommendView->endY()});
    PanDuanScrollView();
}

// Fits the inner scroll view to its content, but no higher than the space under the bar. With a
// 667-point view and a bar ending at 64 the limit is 603: content of 500 gets a 500-point frame,
// content of 900 gets 603 and the rest is reached by inner scrolling.
void YTDetailedViewController::PanDuanScrollView() {
    const double A = view()->H() - navView->endY();
    const double content = scrollView->contentSize().height;
    scrollView->setFrame({scrollView->X(), scrollView->Y(), scrollView->W(), content <= A ? content : A});
    // The outer view ends where the inner one does. In the 603 case on a 375-point screen that is
    // 355 + 603 = 958, so its furthest offset is 291, just where the photo's bottom meets the bar.
    hidescrollView->setContentSize({hidescrollView->W(), scrollView->endY()});
}

void YTDetailedViewController::animationTimerDidFired() {
    yidong = driftPicture(*bgimgscrollView, *yidongImgView, yidong);
}

void YTDetailedViewController::scrollViewDidScroll(ScrollView& sv) {
    // The overlay's pager has the same delegate, and its sideways scrolling must not fade the
    // title or switch the inner list.
    if (&sv != hidescrollView.get()) return;
    const double y = sv.contentOffset().y;
    // The inner list takes over at the offset where the title has fully faded: alpha is 1 at 136,
    // 0.5 at 186 and 0 at 236.
    scrollView->scrollEnabled = y >= 236;
    {
        // Back above 136 the title shows again, or it would stay faded for good.
        const double a = y >= 136 ? std::clamp((100 - (y - 136)) / 100, 0.0, 1.0) : 1.0;
        if (cityLab) cityLab->setAlpha(a);
        weatherBtn->setAlpha(a);
        if (auto flag = view()->viewWithTag(1000)) flag->setAlpha(a);
    }
}

// Opens a full-screen pager over the page, starting at the tapped place. An index outside
// groomsArray is ignored, and an overlay from an earlier tap is removed before the new one is
// built.
void YTDetailedViewController::recommedCilck(const ViewPtr& sender) {
    const int k = int(sender->tag() - 500);
    const int n = int(groomsArray.count());
    if (k < 0 || k >= n) return;
    auto root = view();
    const double W = root->W(), H = root->H();
    if (tuijianView) tuijianView->removeFromSuperview();
    tuijianView = std::make_shared<View>(Rect{0, 0, W, H});
    tuijianView->setAlpha(0);
    auto bg = std::make_shared<ImageView>(tuijianView->bounds());
    bg->setImage(picture("pub_bj11"));
    tuijianView->addSubview(bg);
    root->addSubview(tuijianView);
    // At 375 points a page step is 330 and the height about 484.
    const double sw = W - 45, sh = (W - 60) * 1.538;
    mScrollView = std::make_shared<ScrollView>(Rect{15, 0, sw, sh});
    mScrollView->setCenter({mScrollView->center().x, H / 2});
    // With clipping off, neighbours show beyond the pager's edges. At 375 points the pager ends at
    // 345 and the next card starts at 360, so 15 points of it can be seen.
    mScrollView->setClipsToBounds(false);
    mScrollView->showsHorizontalScrollIndicator = false;
    mScrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    tuijianView->addSubview(mScrollView);
    yeshulabel = std::make_shared<Label>(Rect{0, mScrollView->endY() + 5, W, 25});
    yeshulabel->textColor = Color::white();
    yeshulabel->textAlignment = TextAlignment::Center;
    yeshulabel->setAttributedText(AttributedStr(std::to_string(k + 1), "/" + std::to_string(n)));
    tuijianView->addSubview(yeshulabel);
    for (int i = 0; i < n; ++i) {
        auto page = getImgBgView(i);
        // Paging moves by the pager's own width, so pages are set sw apart, whatever their own
        // width.
        page->setFrame({i * sw, 0, page->W(), page->H()});
        mScrollView->addSubview(page);
    }
    mScrollView->pagingEnabled = true;
    mScrollView->setContentSize({sw * n, sh});
    // Opens at the tapped place; it follows the content size, which gives the range the offset has
    // to lie in.
    mScrollView->setContentOffset({k * sw, 0});
    // The overlay was made with alpha 0 and nothing here raises it, so showing it is left to this
    // call, made once the content is complete.
    HideArrow(tuijianView);
}

// Builds one page of the pager. It takes its sizes from mScrollView and tuijianView, so both must
// exist, and the index must lie within groomsArray.
ViewPtr YTDetailedViewController::getImgBgView(int index) {
    const Value& place = groomsArray[size_t(index)];
    const double sw = mScrollView->W(), sh = mScrollView->H();
    auto page = std::make_shared<View>(Rect{0, 0, tuijianView->W() - 50, sh});
    auto card = loadXIB("HomeXIB", 35000);
    // Card width is the page step less the 15-point left margin, 315 on a 375-point screen. The
    // height uses the same 1.538 ratio as the pager and is capped at the pager's height.
    const double cw = sw - 15, ch = (sw - 15) * 1.538;
    card->setFrame({15, 0, cw, std::min(ch, sh)});
    card->setBorderColor(Color::white());
    card->setBorderWidth(2);
    card->setCornerRadius(15);
    card->setClipsToBounds(true);
    page->addSubview(card);
    if (auto iv = card->viewWithTagAs<ImageView>(3500)) {
        iv->setFrame({0, 0, cw, card->H() * 0.5});
        setImageWithURL(iv, place["gr_img"].stringValue());
    }
    const double s = cw * 6 / 26;
    // The round copy of the picture straddles the lower part of the upper half: its centre lies 20
    // points above the card's middle and its right edge 20 points from the side. For a 315 card it
    // is about 73 points wide.
    auto round = std::make_shared<ImageView>(Rect{cw - s - 20, card->H() * 0.5 - 20 - s * 0.5, s, s});
    round->setBorderColor(Color::white());
    round->setBorderWidth(1.5);
    round->setCornerRadius(s / 2);
    round->setClipsToBounds(true);
    setImageWithURL(round, place["gr_img"].stringValue());
    card->addSubview(round);
    if (auto l = card->viewWithTagAs<Label>(3502)) {
        l->setFrame({20, card->H() * 0.5 + 10, cw - 40, 24});
        l->font = Font::boldSystem(18);
        l->setText(place["gr_name"].stringValue());
    }
    if (auto text = card->viewWithTagAs<ScrollView>(3503)) {
        // Fills the lower half under the name and leaves 10 points free at the bottom of the card.
        text->setFrame({20, card->H() * 0.5 + 40, cw - 40, card->H() * 0.5 - 50});
        text->showsVerticalScrollIndicator = false;
        auto l = std::make_shared<Label>(Rect{0, 10, cw - 40, 30});
        l->numberOfLines = 0;
        l->textColor = Color::gray();
        l->font = Font::system(12);
        l->setAttributedText(AttributedSpaceStr(3, place["gr_content"].stringValue()));
        // The 30-point height above is a placeholder; the real one is measured once the text is
        // set, and it decides how far the text can scroll.
        const Size fit = l->sizeThatFits({cw - 40, 8000});
        l->setFrame({0, 10, cw - 40, fit.height + 8});
        text->addSubview(l);
        text->setContentSize({text->W(), l->endY() + 10});
    }
    return page;
}

void YTDetailedViewController::scrollViewDidEndDecelerating(ScrollView& sv) {
    // The outer scroll view reports here too and is ignored. The width test guards the division
    // below.
    if (!mScrollView || &sv != mScrollView.get() || sv.W() <= 0) return;
    // With pages 330 wide, an offset of 660 gives 2, shown as page 3.
    const int page = int(sv.contentOffset().x / sv.W()) + 1;
    yeshulabel->setAttributedText(AttributedStr(std::to_string(page), "/" + std::to_string(groomsArray.count())));
}

// Both overlays are null until first opened. A touch hands whichever exist to ShowArrow.
void YTDetailedViewController::touchesBegan(Point) {
    if (weatherView) ShowArrow(weatherView);
    if (tuijianView) ShowArrow(tuijianView);
}

void YTDetailedViewController::localCilck(const ViewPtr& sender) {
    const int64_t i = sender->tag() - 600;
    // The index comes from the button's tag and is checked against the current guides, as a later
    // answer may have replaced the array.
    if (i < 0 || i >= int64_t(guidesArray.count())) return;
    auto page = std::make_shared<YTFigureDetailsViewController>();
    page->guideDic = guidesArray[size_t(i)];
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTDetailedViewController::NomeyCilck() {
    auto page = std::make_shared<YTPriceDescriptionViewController>();
    // Passes the whole city along, with InterfaceStr naming the kind of thing being priced.
    page->CityPriceDic = dataDic;
    page->InterfaceStr = "城市";
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// Keeps the order of weatherFrameNames, which matters twice: the animations play the frames in
// turn, and the forecast rows take the second as a still.
std::vector<ImagePtr> YTDetailedViewController::selectAnimdrawable(int code, bool) const {
    std::vector<ImagePtr> out;
    for (auto& n : weatherFrameNames(code)) out.push_back(picture(n));
    return out;
}

// Uses the other page's address builder, so both ask for a city's weather in the same way.
std::string YTDetailedViewController::weatherAddress(const Value& city) {
    return YTTravelDetailedViewController::weatherAddress(city);
}

void YTDetailedViewController::request(const std::string& address) {
    HttpRequest req;
    req.method = "GET";
    req.url = address;
    req.timeoutSeconds = 10;
    // The answer may come after the page has been popped; the weak pointer lets the page go and
    // the late answer is dropped. A transport error returns early too and leaves the last weather
    // in place.
    std::weak_ptr<ViewController> weak = weak_from_this();
    HttpClient::send(std::move(req), [weak](HttpResponse response) {
        auto me = std::static_pointer_cast<YTDetailedViewController>(weak.lock());
        if (!me || response.transportError) return;
        me->weatherAnswered(response.body);
    });
}

// Stores the forecast and current conditions, then updates the button. A body that doesn't parse,
// or a status other than "ok", returns before anything is changed, so a failed refresh keeps the
// previous reading.
void YTDetailedViewController::weatherAnswered(const std::string& body) {
    const auto parsed = Value::parse(body);
    if (!parsed) return;
    // A reference into parsed, which must stay in scope until the fields have been read.
    const Value& e = (*parsed)["HeWeather data service 3.0"][0];
    if (e["status"].stringValue() != "ok") return;
    weatherArray = e["daily_forecast"].isArray() ? e["daily_forecast"] : Value::array();
    weatherDic = e["now"];
    // Nothing in the class sets this back, so after one good answer the panel keeps showing data.
    hasWeather = true;
    weatherImgView->animationImages = selectAnimdrawable(conditionCode(weatherDic["cond"]["code"]), true);
    weatherImgView->animationDuration = 1;
    weatherImgView->animationRepeatCount = 0;
    weatherImgView->startAnimating();
    weatherLab->setText(format("%@°", weatherDic["tmp"]));
}

// Builds a new panel at each tap from the stored weather, without a request of its own; the
// refresh button inside it asks again.
void YTDetailedViewController::WeatherCilck() {
    auto root = view();
    weatherView = std::make_shared<View>(root->bounds());
    weatherView->setAlpha(0);
    root->addSubview(weatherView);
    auto panel = loadXIB("HomeXIB", 45000);
    // Hangs the panel right under the weather button, 20 points in from the right edge.
    panel->setFrame({root->W() - panel->W() - 20, weatherBtn->endY(), panel->W(), panel->H()});
    panel->setBackgroundColor(Color::clear());
    panel->setBorderColor(Color::white());
    panel->setBorderWidth(2);
    panel->setCornerRadius(20);
    panel->setClipsToBounds(true);
    weatherView->addSubview(panel);
    if (auto b = panel->viewWithTagAs<Button>(4505)) {
        b->setBackgroundColor(Color::clear());
        b->accessibilityIdentifier = "weatherRefresh";
        b->addTarget(this, &YTDetailedViewController::ShuaXinCilck, TouchUpInside);
    }
    // Kept as a member because startAnimation turns this icon.
    shuaxinImgView = panel->viewWithTagAs<ImageView>(4506);
    if (shuaxinImgView) shuaxinImgView->setImage(picture("nei_weatherbox_btn1"));
    // Before any answer the panel says so instead of showing empty rows.
    const Value& today = weatherArray[size_t(0)];
    if (auto l = panel->viewWithTagAs<Label>(4500))
        l->setText(hasWeather ? dayText(today, "MM月dd日 EEEE") : std::string("暂无天气信息"));
    if (auto iv = panel->viewWithTagAs<ImageView>(4501)) {
        if (hasWeather) {
            iv->animationImages = selectAnimdrawable(conditionCode(weatherDic["cond"]["code"]), true);
            iv->animationDuration = 1;
            iv->animationRepeatCount = 0;
            iv->startAnimating();
        }
    }
    if (auto l = panel->viewWithTagAs<Label>(4502)) l->setText(weatherDic["cond"]["txt"].stringValue());
    // With no forecast, today is not an object and the range is left blank.
    if (auto l = panel->viewWithTagAs<Label>(4503)) l->setText(rangeText(today));
    tabView = panel->viewWithTagAs<TableView>(4504);
    if (tabView) {
        tabView->setBackgroundColor(Color::clear());
        tabView->setDataSource(sharedAs<TableViewDataSource>(this));
        tabView->setDelegate(sharedAs<TableViewDelegate>(this));
        // The rows are for display, so the table takes no touches itself.
        tabView->setUserInteractionEnabled(false);
        tabView->reloadData();
    }
    HideArrow(weatherView);
}

void YTDetailedViewController::ShuaXinCilck() {
    // Back to 0 before the spin starts, because startAnimation ends its chain once the angle is
    // past 360.
    imageviewAngle = 0;
    startAnimation();
    request(weatherAddress(dataDic));
    if (tabView) tabView->reloadData();
}

// Turns the icon by chaining short animations: each sets one angle, and its completion adds 10
// degrees and calls this again. From 0 up to and including 360 that is 37 steps of 0.05 seconds,
// about 1.85 seconds for a turn.
void YTDetailedViewController::startAnimation() {
    if (!shuaxinImgView) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto icon = shuaxinImgView;
    const double angle = imageviewAngle * M_PI / 180;
    AnimationOptions linear;
    linear.curve = AnimationCurve::Linear;
    View::animate(0.05, 0, linear,
                  [icon, angle] { icon->setTransform(AffineTransform::rotation(angle)); },
                  [weak](bool) {
                      // The page is held weakly between steps, so the chain ends by itself when
                      // the page goes away.
                      auto me = std::static_pointer_cast<YTDetailedViewController>(weak.lock());
                      if (!me) return;
                      me->imageviewAngle += 10;
                      if (me->imageviewAngle <= 360) me->startAnimation();
                  });
}

// A forecast of 7 days gives 4 rows and one of 3 gives 2; an empty one gives -1, which is raised
// to 0.
int YTDetailedViewController::numberOfRowsInSection(TableView&, int) {
    // The four days after today, as far as the forecast reaches.
    return std::clamp(int(weatherArray.count()) - 1, 0, 4);
}

TableViewCellPtr YTDetailedViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<YTWeatherTableViewCell>(
        tv.dequeueReusableCellWithIdentifier(YTWeatherTableViewCell::kNibName));
    if (!cell) cell = YTWeatherTableViewCell::loadFromNib();
    // Day 0 is today and already heads the panel, so row 0 shows day 1. The row count stays below
    // the array's size, which keeps this index in range.
    const Value& day = weatherArray[size_t(ip.row + 1)];
    cell->setBackgroundColor(Color::clear());
    cell->xiangqiLab->setText(dayText(day, "EEEE"));
    cell->fanweiLab->setText(rangeText(day));
    const auto f = selectAnimdrawable(conditionCode(day["cond"]["code_d"]), true);
    // Takes the second frame as a still picture; with fewer than two frames the image is cleared,
    // so a reused cell can't keep its old one.
    cell->miaoshuImageView->setImage(f.size() > 1 ? f[1] : nullptr);
    return cell;
}

std::optional<double> YTDetailedViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    // Height comes from the nib, so the rows follow its design.
    return YTWeatherTableViewCell::loadFromNib()->H();
}

// No footer before the first good answer, so no update time shows beside an empty panel.
ViewPtr YTDetailedViewController::viewForFooterInSection(TableView& tv, int) {
    if (!hasWeather) return nullptr;
    auto footer = std::make_shared<View>(Rect{0, 0, tv.W(), 30});
    auto l = std::make_shared<Label>(Rect{0, 0, tv.W(), 30});
    l->textAlignment = TextAlignment::Center;
    l->textColor = Color::white();
    l->font = Font::system(12);
    l->setText("最后更新于 " + formatDate(currentDate(), "yyyy.MM.dd HH:mm"));
    footer->addSubview(l);
    return footer;
}
