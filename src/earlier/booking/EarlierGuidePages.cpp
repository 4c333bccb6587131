// The native guide profile with its actions, and the pages it opens: the
// self-introduction, the detailed data, the comments and the price page.

#include <algorithm>
#include <cmath>
#include <iostream>

#include "chat/ChatViewController.h"
#include "screenkit/StarsView.h"
#include "discover/YTPhotoScrollViewController.h"
#include "earlier/booking/EarlierBookingScreens.h"
#include "earlier/booking/EarlierParts.h"
#include "net/DataInfo.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

using namespace plat;
using namespace earlier::parts;

// ====================================================================
// YTFigureDetailsViewController
// ====================================================================

YTFigureDetailsViewController::~YTFigureDetailsViewController() {
    // Covers a screen that is destroyed without passing through the stopping branch of
    // viewDidDisappear. The pointer is null when the view never loaded or when that branch has
    // already reset it.
    if (animationTimer) animationTimer->invalidate();
}

// Turns the guide's service flags into pairs of icon name and text for ProvideView. Only a flag
// that reads as 1 gives a row. The city supplies the prices, so while it is unknown the four
// priced services still get their rows, with dashes in place of figures.
std::vector<std::pair<std::string, std::string>> YTFigureDetailsViewController::serviceRows(const Value& services,
                                                                                          const Value& city) {
    // The price lists arrive as JSON text inside the city's own field, so they have to be parsed
    // before either list can be read.
    const Value money = parsedJson(city["area_money"]);
    // Only the two ends of the list are shown, so the text is a true range only if the list comes
    // sorted: [300, 400, 500] gives ￥300--￥500/天, and a list with one price shows it at both ends.
    // An empty list must be caught first because it has no last element to read.
    auto range = [&](const char* list) {
        const Value& l = money[list];
        if (!l.isArray() || l.count() == 0) return std::string("￥--/天");
        return format("￥%@--￥%@/天", l[size_t(0)], l[l.count() - 1]);
    };
    // An absent key and an empty value are treated alike, so a row never shows a bare currency
    // sign. A value of 80 reads ￥80/次.
    auto perTrip = [&](const char* key) {
        return city.has(key) && !city[key].stringValue().empty() ? format("￥%@/次", city[key]) : std::string("￥--/次");
    };
    struct Row {
        const char *key, *icon;
        std::function<std::string()> text;
    };
    // The order here is the order on the screen. The lambdas capture range and perTrip by
    // reference, which holds because the table does not outlive this call. ProvideView clears
    // exactly fourteen row tags, so a longer table needs that loop raised as well.
    const std::vector<Row> table = {
        {"tp_run", "f1", [&] { return range("tprun"); }},
        {"tp_car", "f2", [&] { return range("tpcar"); }},
        {"pp_run", "f3", [&] { return perTrip("pp_run"); }},
        {"pp_car", "f8", [&] { return perTrip("pp_car"); }},
        {"perroom", "f4", [] { return std::string("提供自住房源"); }},
        {"hotelroom", "f5", [] { return std::string("代订当地酒店度假村"); }},
        {"localroom", "f6", [] { return std::string("提供当地居民房源"); }},
        {"arder", "f7", [] { return std::string("桑拿,SPA,按摩,皮肤护理,造型等场地推荐"); }},
        {"perarea", "f9", [] { return std::string("提供免费游玩景点"); }},
        {"perfood", "f10", [] { return std::string("个人烹饪菜系"); }},
        {"localarea", "f11", [] { return std::string("当地特色景点"); }},
        {"money", "f12", [] { return std::string("代办外币兑换服务"); }},
        {"wash", "f13", [] { return std::string("代办洗衣服务"); }},
        {"proshop", "f14", [] { return std::string("代办购买商品服务"); }},
    };
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : table)
        if (services[r.key].intValue() == 1) out.push_back({r.icon, r.text()});
    return out;
}

// Builds the sections from top to bottom, lets relayout place them, and only then feeds in cached
// answers and starts the requests. The answer handlers use the section views without testing them
// for null, so the sections have to exist before the first handler runs.
void YTFigureDetailsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    registerHomeParts();
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    // Size of one photo card, shared by the photo strip's height and MarvellousView. On a 320 wide
    // screen a card is 260 wide and (260 - 20) * 0.5 = 120 high.
    jingcaiWt = W - 60;
    jingcaiHt = (jingcaiWt - 20) * 0.5;

    navView = addNav("", kLeftBack, kNone);
    navView->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(picture("icon_fhano"));
    nav_fengexiaLab->setAlpha(0);
    auto fee = std::make_shared<Button>(Rect{navView->W() - 80, 22, 70, 35});
    iconButton(fee, "x9_feiyong", "价格说明", Color::white());
    fee->accessibilityIdentifier = "fee";
    fee->addTarget(this, &YTFigureDetailsViewController::FeiYongCilck, TouchUpInside);
    navView->addSubview(fee);

    // The outer scroll view carries the cover and the column of sections. Being its delegate is
    // what lets scrollViewDidScroll fade the header and release the inner column.
    hidescrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    hidescrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    hidescrollView->bounces = false;
    hidescrollView->showsVerticalScrollIndicator = false;
    root->addSubview(hidescrollView);
    // Added after the scroll view and to the root, so the bar stays on top and does not move with
    // the content.
    root->addSubview(navView);

    photoView = std::make_shared<View>(Rect{0, 0, W, W - 20});
    photoView->setBackgroundColor(Color::rgb(222, 222, 222));
    hidescrollView->addSubview(photoView);
    bgimgscrollView = addDriftingPicture(photoView, yidongImgView);
    const std::string cover = guideDic["present_photo"].stringValue();
    if (!cover.empty()) setImageWithURL(yidongImgView, YTPhotoScrollViewController::slaveAddress(cover));

    // State of the cover pan: each timer tick passes it to driftPicture and stores what comes
    // back.
    yidong = 1;
    // The screen owns the timer and the timer owns this closure, so a strong capture would form a
    // cycle and the destructor would never run. If the screen is gone when a tick comes, the timer
    // ends itself.
    std::weak_ptr<ViewController> weak = weak_from_this();
    animationTimer = RunLoop::main().scheduleTimer(0.1, true, [weak](Timer& t) {
        auto me = std::static_pointer_cast<YTFigureDetailsViewController>(weak.lock());
        if (!me) return t.invalidate();
        me->animationTimerDidFired();
    });

    basicView = loadXIB("HomeXIB", 50000);
    const double bh = basicView->H();
    // Lets the header hang 20 points below the cover. With a 300 high cover and a header of 100,
    // it starts at 220 and ends at 320.
    basicView->setFrame({0, photoView->H() - bh + 20, W, bh});
    basicView->setBackgroundColor(Color::clear());
    photoView->addSubview(basicView);
    // The overhanging 20 points would be cut off if the cover clipped its children.
    photoView->setClipsToBounds(false);
    if (auto l = basicView->viewWithTagAs<Label>(5000)) l->setText(guideDic["major"].stringValue());
    nameLab = basicView->viewWithTagAs<Label>(5001);
    if (nameLab) {
        nameLab->font = Font::boldSystem(17);
        nameLab->setText(guideDic["realName"].stringValue());
    }
    if (auto v = basicView->viewWithTagAs<ImageView>(5002)) v->setImage(picture("me_userico2"));
    photoImgView = basicView->viewWithTagAs<ImageView>(5003);
    if (photoImgView) {
        photoImgView->setBorderColor(Color::white());
        photoImgView->setBorderWidth(1.5);
        // Half the height makes the picture round, provided the nib keeps it square.
        photoImgView->setCornerRadius(photoImgView->H() / 2);
        photoImgView->setClipsToBounds(true);
        loadAvatar(photoImgView, guideDic["icon"].stringValue());
    }
    if (auto share = basicView->viewWithTagAs<Button>(5004)) {
        iconButton(share, "x9_btn1", "分享", Color::white());
        share->addTarget(this, &YTFigureDetailsViewController::fenxiangCilck, TouchUpInside);
    }

    // This column starts with its own scrolling off, so a drag first moves the outer view. Its
    // frame is set again by relayout, which uses the same position and height.
    scrollView = std::make_shared<ScrollView>(Rect{0, photoView->endY(), W, H - navView->endY()});
    scrollView->bounces = false;
    scrollView->scrollEnabled = false;
    hidescrollView->addSubview(scrollView);
    // The column was added later and would otherwise cover the part of the header that hangs below
    // the cover.
    hidescrollView->bringSubviewToFront(photoView);

    introductionView = std::make_shared<View>(Rect{0, 0, W, 115});
    introductionView->setBackgroundColor(Color::rgb(222, 222, 222));
    scrollView->addSubview(introductionView);
    // This button fills the whole block and lies under the badge and text. It leads to the same
    // page as the small button at the lower right.
    auto introButton = std::make_shared<Button>(introductionView->bounds());
    introButton->addTarget(this, &YTFigureDetailsViewController::moreCilck, TouchUpInside);
    introductionView->addSubview(introButton);
    auto badge = badgeLabel({10, 20, 60, 15}, "我的简介");
    introductionView->addSubview(badge);
    // The label stays 30 points high, from 45 to 75, whatever the length of the text. A longer
    // introduction is read on the page that moreCilck opens.
    introductionLab = std::make_shared<Label>(Rect{10, badge->endY() + 10, W - 20, 30});
    introductionLab->numberOfLines = 0;
    introductionLab->font = Font::system(12);
    introductionLab->setText(guideDic["present_content"].stringValue());
    introductionView->addSubview(introductionLab);
    moreView = std::make_shared<View>(Rect{W - 60, 115 - 25, 60, 20});
    auto more = std::make_shared<Button>(Rect{15, 3, 30, 14});
    iconButton(more, "nei_more", "更多", Color::rgb(150, 110, 48));
    more->accessibilityIdentifier = "introMore";
    more->addTarget(this, &YTFigureDetailsViewController::moreCilck, TouchUpInside);
    moreView->addSubview(more);
    introductionView->addSubview(moreView);

    youkeView = loadXIB("HomeXIB", 71000);
    youkeView->setFrame({0, introductionView->endY(), W, youkeView->H()});
    youkeView->setClipsToBounds(true);
    scrollView->addSubview(youkeView);

    shoucangView = loadXIB("HomeXIB", 55000);
    shoucangView->setFrame({0, youkeView->endY(), W, shoucangView->H()});
    shoucangView->setBackgroundColor(Color::rgb(239, 239, 239));
    scrollView->addSubview(shoucangView);
    // Each entry ties a button's tag in the nib to the tag it carries from then on, along with its
    // picture and label. The handlers know only the new tags: 500 opens the schedule, 501 is the
    // like and 502 the favourite.
    const struct {
        int nib, tag, image;
        const char* picture;
        int label;
        const char* text;
        Color color;
    } actions[] = {{5500, 500, 5503, "bepay_btn3", 5506, "我的日程", Color::rgb(0, 125, 222)},
                   {5501, 501, 5504, "x9_btn4", 5507, "喜欢我吗", Color::rgb(238, 109, 185)},
                   {5502, 502, 5505, "x9_btn5", 5508, "喜欢我吗", Color::rgb(238, 109, 185)}};
    for (const auto& a : actions) {
        auto b = shoucangView->viewWithTagAs<Button>(a.nib);
        if (!b) continue;
        b->setBackgroundColor(Color::clear());
        b->setSelected(false);
        // From here on the button is found by its new tag, and no longer by the one in the nib.
        b->setTag(a.tag);
        b->addTarget(this, &YTFigureDetailsViewController::ShouCangCilck, TouchUpInside);
        if (auto iv = shoucangView->viewWithTagAs<ImageView>(a.image)) iv->setImage(picture(a.picture));
        if (auto l = shoucangView->viewWithTagAs<Label>(a.label)) {
            l->setText(a.text);
            l->textColor = a.color;
        }
    }
    const std::string favourites = net::SignedInState::userField("user_collect");
    // The favourite state comes from the list kept with the signed-in user, not from a request.
    // Nothing comparable is read for the like, so button 501 starts unselected on each visit.
    if (net::SignedInState::isSignedIn() && favouriteListContains(favourites, guideDic["uid"].stringValue())) {
        // This lookup works only after the loop above has given the button its tag of 502.
        actionButton(502)->setSelected(true);
        if (auto iv = shoucangView->viewWithTagAs<ImageView>(5505)) iv->setImage(picture("x9_btn5_1"));
    }
    jingcaiLab = shoucangView->viewWithTagAs<Label>(5509);
    if (jingcaiLab) styleBadge(jingcaiLab, "精彩瞬间");

    jingcaiView = std::make_shared<View>(Rect{0, shoucangView->endY(), W, jingcaiHt + 40});
    scrollView->addSubview(jingcaiView);
    tigongView = std::make_shared<View>(Rect{0, jingcaiView->endY(), W, 100});
    tigongView->setBackgroundColor(Color::white());
    scrollView->addSubview(tigongView);
    tigongView->addSubview(badgeLabel({10, 20, 60, 15}, "我能提供"));

    huzhaoView = loadXIB("HomeXIB", 56000);
    huzhaoView->setFrame({0, tigongView->endY(), W, huzhaoView->H()});
    huzhaoView->setBackgroundColor(Color::clear());
    scrollView->addSubview(huzhaoView);
    // The same retagging as for the action buttons: HuZhaoCilck tells its two buttons apart by 800
    // and 801.
    const struct {
        int nib, tag, image;
        const char* picture;
        int label;
        const char* text;
        Color color;
    } data[] = {{5600, 800, 5602, "x9_btn6", 5604, "基本信息", Color::rgb(0, 125, 222)},
                {5601, 801, 5603, "x9_btn8", 5605, "我的护照", Color::rgb(251, 134, 36)}};
    for (const auto& d : data) {
        auto b = huzhaoView->viewWithTagAs<Button>(d.nib);
        if (!b) continue;
        b->setTag(d.tag);
        b->setBackgroundColor(Color::clear());
        b->addTarget(this, &YTFigureDetailsViewController::HuZhaoCilck, TouchUpInside);
        if (auto iv = huzhaoView->viewWithTagAs<ImageView>(d.image)) iv->setImage(picture(d.picture));
        if (auto l = huzhaoView->viewWithTagAs<Label>(d.label)) {
            l->setText(d.text);
            l->textColor = d.color;
        }
    }

    // The booking bar belongs to the root and covers the bottom 60 points of the screen at all
    // times. relayout adds the same 60 to the column's content so that the last section can be
    // scrolled clear of it.
    reserveView = std::make_shared<View>(Rect{0, H - 60, W, 60});
    auto chat = std::make_shared<Button>(Rect{0, 0, W / 2, 60});
    chat->setBackgroundColor(Color::rgb(30, 128, 221));
    chat->setTitle("聊聊吗");
    chat->setTitleColor(Color::white());
    chat->addTarget(this, &YTFigureDetailsViewController::chatCilck, TouchUpInside);
    reserveView->addSubview(chat);
    auto book = std::make_shared<Button>(Rect{chat->endX(), 0, W / 2, 60});
    book->setBackgroundColor(Color::rgb(251, 163, 43));
    book->setTitle("预定行程");
    book->setTitleColor(Color::white());
    book->addTarget(this, &YTFigureDetailsViewController::reserveCilck, TouchUpInside);
    reserveView->addSubview(book);
    root->addSubview(reserveView);
    relayout();

    // Cached answers go through the same handlers as live ones, so the page fills before the
    // network replies. Both handlers therefore run more than once per visit and have to replace
    // what they drew earlier.
    auto cache = net::AnswerCacheStore::shared();
    if (auto cached = cache->cachedAnswer(net::cacheKeyGuideDetails(guideDic["uid"].stringValue())))
        Successful(*cached);
    if (auto cached = cache->cachedAnswer(net::cacheKeyArea(guideDic["area_city"].stringValue())))
        FeiSuccessful(*cached);
    LoadData();
}

// Also called when another page is pushed on top. The navigation controller is still set then, so
// the pan goes on and is still running when the user comes back.
void YTFigureDetailsViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // The cover pan stops once the screen has left its stack.
    if (!navigationController() && animationTimer) {
        animationTimer->invalidate();
        // Nothing restarts the timer after this; it is created only in viewDidLoad.
        animationTimer.reset();
    }
}

// Takes the tags 500 to 502 assigned in viewDidLoad, not those in the nib. The result is null
// before the section is built or if the nib has no such button.
ButtonPtr YTFigureDetailsViewController::actionButton(int tag) const {
    return shoucangView ? shoucangView->viewWithTagAs<Button>(tag) : nullptr;
}

// Stacks the sections again from the comment block downwards, keeping each one's width and height.
// Call it after any change of a section's height, since the sections do not follow one another by
// themselves.
void YTFigureDetailsViewController::relayout() {
    double y = youkeView->endY();
    shoucangView->setFrame({0, y, shoucangView->W(), shoucangView->H()});
    // Successful sets the strip's height to zero when there are no photos. The empty strip is then
    // moved up 20 points over the foot of shoucangView, whose badge is hidden in that case, and
    // the sections below move up with it.
    const bool noPhotos = jingcaiView->H() == 0;
    jingcaiView->setFrame({0, shoucangView->endY() - (noPhotos ? 20 : 0), jingcaiView->W(), jingcaiView->H()});
    tigongView->setFrame({0, jingcaiView->endY(), tigongView->W(), tigongView->H()});
    huzhaoView->setFrame({0, tigongView->endY(), huzhaoView->W(), huzhaoView->H()});
    // The extra 60 points match the height of the booking bar that lies over the bottom of the
    // screen.
    scrollView->setContentSize({scrollView->W(), huzhaoView->endY() + 60});
    // The column shows all of its content; the outer scroll carries it.
    scrollView->setFrame({0, photoView->endY(), scrollView->W(), view()->H() - navView->endY()});
    hidescrollView->setContentSize({scrollView->W(), scrollView->endY()});
}

// Starts two independent requests, one for the city and one for the guide, whose answers may come
// in either order. The cache keys must stay the same as those read in viewDidLoad and in the
// failure handlers, or the fallback would find nothing.
void YTFigureDetailsViewController::LoadData() {
    const std::string area = guideDic["area_city"].stringValue();
    const std::string uid = guideDic["uid"].stringValue();
    net::RQHttpKit::AsyncRequestApi("/area/getArea?area_id=" + percentEncode(area), "POST",
                                    paramDic(Value::object({{"area_id", area}})), self(),
                                    handler(&YTFigureDetailsViewController::FeiSuccessful),
                                    handler(&YTFigureDetailsViewController::FeiFailure), view(), net::cacheKeyArea(area));
    net::RQHttpKit::AsyncRequestApi("/guide/detail?guide_id=" + percentEncode(uid), "POST",
                                    paramDic(Value::object({{"guide_id", uid}})), self(),
                                    handler(&YTFigureDetailsViewController::Successful),
                                    handler(&YTFigureDetailsViewController::Failure), view(),
                                    net::cacheKeyGuideDetails(uid));
}

// Takes the guide's details from a cached or a live answer and sets the height of each optional
// section before one relayout at the end. An answer without an object body is ignored, so what is
// already on the screen stays.
void YTFigureDetailsViewController::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    if (!body.isObject()) return;
    // Kept as text because it goes straight into the title of the button for more comments. A
    // missing or null count reads 0.
    comNumStr = body.has("comNum") && !body["comNum"].isNull() ? body["comNum"].stringValue() : "0";
    commentArray = body["comments"].isArray() ? body["comments"] : Value::array();
    marvellousArray = body["photos"].isArray() ? body["photos"] : Value::array();
    servicesDic = body["service"];
    // Merged into guideDic because reserveCilck and the schedule button pass that value on, not
    // servicesDic.
    if (body.has("service")) guideDic.set("service", servicesDic);
    const Value& guide = body["guide"];
    if (guide.isObject()) {
        // The basic data page and the chat read this value, so until an answer has come they have
        // no details to work with.
        gurebasicDic = guide;
        if (guide.has("present_title")) guideDic.set("present_title", guide["present_title"]);
        // An account type that came with the guide wins over the one in the answer, whereas the
        // title above is overwritten each time.
        if (!guideDic.has("accType") && guide.has("accType")) guideDic.set("accType", guide["accType"]);
    }
    if (commentArray.count() > 0) {
        // The height is taken from a fresh copy of the nib because an earlier answer without
        // comments may have set this view's own frame to zero.
        youkeView->setFrame({0, introductionView->endY(), view()->W(), loadXIB("HomeXIB", 71000)->H()});
        // Only the first comment is shown here; the full list has its own page, opened by
        // PingLunCilck.
        CommentView(commentArray[size_t(0)]);
    } else {
        youkeView->setFrame({0, introductionView->endY(), 0, 0});
    }
    if (marvellousArray.count() > 0) {
        if (jingcaiLab) jingcaiLab->setAlpha(1);
        // The strip must have its full size before MarvellousView runs, since that method sizes
        // its views from the strip's bounds. An earlier answer without photos may have left it at
        // zero.
        jingcaiView->setFrame({0, jingcaiView->Y(), view()->W(), jingcaiHt + 40});
        MarvellousView();
    } else {
        if (jingcaiLab) jingcaiLab->setAlpha(0);
        // Loops over a copy of the list, because removing a view changes the parent's own list
        // during the walk.
        for (auto v : std::vector<ViewPtr>(jingcaiView->subviews())) v->removeFromSuperview();
        jingcaiView->setFrame({0, jingcaiView->Y(), 0, 0});
    }
    // Uses whatever city is known by now. If the city comes later, FeiSuccessful draws the rows
    // again with its prices.
    if (servicesDic.isObject()) ProvideView();
    relayout();
}

// Falls back on the last cached details, which may refill the page, and still tells the user that
// the request failed.
void YTFigureDetailsViewController::Failure(const Value& failure) {
    if (auto cached = net::AnswerCacheStore::shared()->cachedAnswer(
            net::cacheKeyGuideDetails(guideDic["uid"].stringValue())))
        Successful(*cached);
    alertShowWithMsg(format("%@", failure["msg"]));
}

// If the guide's services are not known yet, the city is only stored, and Successful uses it when
// it draws them. Whichever of the two answers comes second thus brings services and prices
// together.
void YTFigureDetailsViewController::FeiSuccessful(const Value& answer) {
    if (!answer["respBody"].isObject()) return;
    cityDic = answer["respBody"];
    // Service prices follow the city once it is known.
    if (servicesDic.isObject()) {
        ProvideView();
        relayout();
    }
}

void YTFigureDetailsViewController::FeiFailure(const Value& failure) {
    if (auto cached =
            net::AnswerCacheStore::shared()->cachedAnswer(net::cacheKeyArea(guideDic["area_city"].stringValue())))
        FeiSuccessful(*cached);
    alertShowWithMsg(format("%@", failure["msg"]));
}

// Fills the nib's comment block from one comment. It runs again for each answer that has comments,
// so whatever it adds to existing views must first be taken away.
void YTFigureDetailsViewController::CommentView(const Value& c) {
    if (auto l = youkeView->viewWithTagAs<Label>(7100)) styleBadge(l, "游客评论");
    if (auto iv = youkeView->viewWithTagAs<ImageView>(7101)) {
        // 0.17453 radians is a tilt of 10 degrees, the same as the pictures in the comment list.
        iv->setTransform(AffineTransform::rotation(0.17453));
        iv->setBorderColor(Color::white());
        iv->setBorderWidth(1);
        iv->setContentMode(ContentMode::ScaleAspectFill);
        iv->setClipsToBounds(true);
        loadAvatar(iv, c["com_creatorIcon"].stringValue());
    }
    if (auto iv = youkeView->viewWithTagAs<ImageView>(7102)) {
        iv->setImage(picture("me_img1"));
        // The badge is square: fitted, never stretched to the 48 x 14 slot.
        iv->setContentMode(ContentMode::ScaleAspectFit);
    }
    if (auto iv = youkeView->viewWithTagAs<ImageView>(7103)) iv->setImage(picture("x9_box1"));
    if (auto l = youkeView->viewWithTagAs<Label>(7104)) {
        l->numberOfLines = 0;
        l->font = Font::system(12);
        l->setText(c["com_content"].stringValue());
    }
    if (auto l = youkeView->viewWithTagAs<Label>(7106)) {
        l->textColor = Color::lightGray();
        l->setText(c["com_creatorName"].stringValue());
    }
    if (auto iv = youkeView->viewWithTagAs<ImageView>(7108)) iv->setImage(picture("me_ico2"));
    if (auto l = youkeView->viewWithTagAs<Label>(7109)) {
        l->textColor = Color::lightGray();
        l->setText(commentDate(c["com_createDate"]));
    }
    if (auto b = youkeView->viewWithTagAs<Button>(7110)) {
        b->setBackgroundImage(picture("x9_icon3_01"));
        // Without the picture, white text would have no dark ground, so a coloured and rounded
        // button takes its place.
        if (!picture("x9_icon3_01")) {
            b->setBackgroundColor(Color::rgb(150, 110, 48));
            b->setCornerRadius(13);
        }
        b->setImage(picture("x9_icon3_02"));
        b->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
        AttributedString title;
        appendRun(title, "展开更多评论(", Font::system(11), Color::white());
        appendRun(title, comNumStr, Font::system(11), Color::rgb(236, 151, 6));
        appendRun(title, ")", Font::system(11), Color::white());
        b->setAttributedTitle(title);
        // The view is reused between answers. Without this, the cached and the live answer would
        // each add a target, and one tap could push the comment page twice.
        b->removeAllTargets();
        b->addTarget(this, &YTFigureDetailsViewController::PingLunCilck, TouchUpInside);
    }
    if (auto holder = youkeView->viewWithTag(7105)) {
        // Removes the stars left by an earlier answer, so that two ratings never lie on top of
        // each other.
        for (auto v : std::vector<ViewPtr>(holder->subviews())) v->removeFromSuperview();
        auto stars = std::make_shared<StarsView>(Size{10, 10}, 0, 5);
        stars->setSelectable(false);
        stars->setScore(c["com_level"].doubleValue());
        auto top = youkeView->viewWithTag(7107);
        // The wanted place is known in the comment block's coordinates, 190 points from its right
        // edge and level with view 7107. Subtracting the holder's origin converts it. In a block
        // 320 wide with the holder at x 70, the stars start at 320 - 190 - 70 = 60.
        stars->setFrame({youkeView->W() - 190 - holder->X(), top ? top->Y() - holder->Y() : 0, stars->W(), stars->H()});
        holder->addSubview(stars);
    }
}

void YTFigureDetailsViewController::MarvellousView() {
    auto bg = std::make_shared<ImageView>(jingcaiView->bounds());
    bg->setImage(picture("x9_img_bj"));
    jingcaiView->addSubview(bg);
    // A repeated answer builds a new strip, so the old one with its cards has to go first.
    if (jingScrollView) jingScrollView->removeFromSuperview();
    jingScrollView = std::make_shared<ScrollView>(jingcaiView->bounds());
    jingScrollView->showsHorizontalScrollIndicator = false;
    jingScrollView->bounces = false;
    jingcaiView->addSubview(jingScrollView);
    double right = 0;
    for (size_t i = 0; i < marvellousArray.count(); ++i) {
        auto card = loadXIB("HomeXIB", 60000);
        // Cards stand edge to edge after a margin of 10. With a card width of 260 they start at
        // 10, 270 and 530. The strip is 40 points higher than a card, which leaves 20 above and 20
        // below.
        card->setFrame({i * jingcaiWt + 10, 20, jingcaiWt, jingcaiHt});
        card->setBackgroundColor(Color::clear());
        jingScrollView->addSubview(card);
        if (auto frame = card->viewWithTag(6001)) {
            frame->setBackgroundColor(Color::white());
            frame->setCornerRadius(3);
            frame->setClipsToBounds(true);
        }
        if (auto iv = card->viewWithTagAs<ImageView>(6002)) {
            iv->setContentMode(ContentMode::ScaleAspectFill);
            iv->setClipsToBounds(true);
            setImageWithURL(iv, marvellousArray[i]["img"].stringValue());
        }
        if (auto b = card->viewWithTagAs<Button>(6000)) {
            // Replaces the nib's tag with 700 plus the photo's index, which JingCaiCilck turns
            // back into the index. The third photo gets 702.
            b->setTag(700 + int64_t(i));
            b->addTarget(this, &YTFigureDetailsViewController::JingCaiCilck, TouchUpInside);
            card->bringSubviewToFront(b);
        }
        // Ends up as the right edge of the last card, which gives the width of the scrolling
        // content.
        right = card->endX();
    }
    jingScrollView->setContentSize({right, jingcaiView->H()});
}

// Rebuilds the service rows from the current services and city. It changes the section's height
// but moves nothing below it, so both callers run relayout afterwards.
void YTFigureDetailsViewController::ProvideView() {
    const auto rows = serviceRows(servicesDic, cityDic);
    // The rows start at 45: the badge begins at 20, is 15 high and leaves a gap of 10.
    const double W = view()->W(), rowH = 40, top = 20 + 15 + 10;
    // Removes the rows of an earlier call by their tags, 880 to 893. The badge in the same section
    // has to stay, so the section cannot simply be emptied.
    for (int i = 0; i < 14; ++i)
        if (auto old = view()->viewWithTag(880 + i)) old->removeFromSuperview();
    double bottom = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto row = loadXIB("HomeXIB", 65000);
        row->setFrame({0, top + i * rowH, W, rowH});
        row->setTag(880 + int64_t(i));
        if (auto iv = row->viewWithTagAs<ImageView>(6500)) {
            iv->setImage(picture(rows[i].first));
            iv->setContentMode(ContentMode::Center);
        }
        if (auto l = row->viewWithTagAs<Label>(6501)) {
            l->numberOfLines = 0;
            l->font = Font::system(11);
            l->textColor = Color::gray();
            l->setText(rows[i].second);
        }
        tigongView->addSubview(row);
        bottom = row->endY();
    }
    // With three rows the section ends at 45 + 3 * 40 = 165. Without rows it keeps the height of
    // 100 it was created with.
    tigongView->setFrame({tigongView->X(), tigongView->Y(), tigongView->W(), rows.empty() ? 100 : bottom});
}

// Runs every tenth of a second and moves the cover by one step, starting from the state the step
// before returned.
void YTFigureDetailsViewController::animationTimerDidFired() {
    if (!bgimgscrollView) return;
    yidong = driftPicture(*bgimgscrollView, *yidongImgView, yidong);
}

void YTFigureDetailsViewController::scrollViewDidScroll(ScrollView& sv) {
    // Other scroll views may report here too, and their offsets must not affect the header.
    if (&sv != hidescrollView.get()) return;
    const double y = sv.contentOffset().y;
    // The inner column may scroll only once the outer view has gone 236 points. Scrolling back
    // below that hands the drag to the outer view again.
    scrollView->scrollEnabled = y >= 236;
    // Above 100 the header keeps whatever fade it last had.
    if (y >= 100) basicView->setAlpha((136 - (y - 100)) / 136);
}

// A touch that reaches the page closes the passport card. The pointer is dropped at once, so a
// second touch during the closing does nothing.
void YTFigureDetailsViewController::touchesBegan(Point) {
    if (passportView) {
        ShowArrow(passportView);
        passportView.reset();
    }
}

// ---- actions ----

void YTFigureDetailsViewController::FeiYongCilck() {
    auto page = std::make_shared<YTPriceDescriptionViewController>();
    // The city may not have arrived yet. The price page copes with that by showing dashes.
    page->CityPriceDic = cityDic;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTFigureDetailsViewController::moreCilck() {
    auto page = std::make_shared<YTApplyViewController>();
    // Has to be set before the push, because the page builds its address from it in viewDidLoad.
    page->guideUidStr = guideDic["uid"].stringValue();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTFigureDetailsViewController::PingLunCilck() {
    auto page = std::make_shared<YTVisitorsCommentViewController>();
    page->uidStr = guideDic["uid"].stringValue();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// Shares the guide's web page with a short text and the cover. The sheet reports back through
// shareFinished, as this screen is passed as the outcome receiver.
void YTFigureDetailsViewController::fenxiangCilck() {
    auto& defaults = UserDefaults::standard();
    defaults.setObject("weixinSDK", "YES");
    defaults.synchronize();
    const std::string cover = guideDic["present_photo"].stringValue();
    // An empty cover stays empty and is not turned into an address that leads to no picture.
    const std::string sharedPicture = cover.empty() ? std::string() : YTPhotoScrollViewController::slaveAddress(cover);
    const std::string link = net::RQHttpKit::serverAddress("/wap/guide/getcontent?uid=" +
                                                           percentEncode(guideDic["uid"].stringValue()) + "&&tag=share");
    std::string text = guideDic["present_content"].stringValue();
    // Longer texts are cut to 50 UTF-16 units. The dots are added in either case, so a text of 12
    // units also ends in them.
    if (utf16Length(text) > 50) text = utf16Substring(text, 0, 50);
    discover::shareOnSheet(text + "...", sharedPicture, link, guideDic["present_title"].stringValue(),
                           sharedAs<discover::ShareOutcome>(this));
}

void YTFigureDetailsViewController::shareFinished(bool ok) { alertString(ok ? "分享成功" : "分享失败"); }

void YTFigureDetailsViewController::ShouCangCilck(const ViewPtr& sender) {
    auto button = std::dynamic_pointer_cast<Button>(sender);
    if (!button) return;
    // The schedule is open to users who are not signed in, so it is handled before the sign-in
    // test and never becomes selected like the other two.
    if (button->tag() == 500) {
        Value guide = guideDic;
        if (auto page = earlier::makeRegisteredScreen("YTScheduleViewController", Value::object({{"guideDic", guide}})))
            if (auto nav = navigationController()) nav->pushViewController(page, true);
        return;
    }
    if (!net::SignedInState::isSignedIn()) return alertShowLoginMsg();
    const bool add = !button->isSelected();
    // The button changes state before the server has answered, and toggleFailed turns it back on
    // an error. The picture beside it waits for the success handler.
    button->setSelected(add);
    sendLikeOrFavourite(int(button->tag()), add);
}

// Both toggles send the same arguments, where add is 1 to set and -1 to take back. Any tag other
// than 501 counts as the favourite.
void YTFigureDetailsViewController::sendLikeOrFavourite(int tag, bool add) {
    const Value args = Value::object({{"guide_id", guideDic["uid"].stringValue()}, {"add", add ? "1" : "-1"}});
    if (tag == 501)
        net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/likeguide/add"), "POST", paramDic(args), self(),
                                        handler(&YTFigureDetailsViewController::XiHuanFeiSuccessful),
                                        handler(&YTFigureDetailsViewController::XiHuanFeiFailure), nullptr);
    else
        net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/collect/add"), "POST", paramDic(args), self(),
                                        handler(&YTFigureDetailsViewController::collectionSuccessful),
                                        handler(&YTFigureDetailsViewController::collectionFailure), view());
}

// The answer is not read. The picture follows the button's state at the moment the answer arrives.
void YTFigureDetailsViewController::XiHuanFeiSuccessful(const Value&) {
    auto b = actionButton(501);
    if (auto iv = shoucangView->viewWithTagAs<ImageView>(5504))
        iv->setImage(picture(b && b->isSelected() ? "x9_btn4_1" : "x9_btn4"));
}

void YTFigureDetailsViewController::collectionSuccessful(const Value&) {
    auto b = actionButton(502);
    const bool selected = b && b->isSelected();
    if (auto iv = shoucangView->viewWithTagAs<ImageView>(5505))
        iv->setImage(picture(selected ? "x9_btn5_1" : "x9_btn5"));
    // The user may have signed out while the request was on its way, and then there is no stored
    // list to update.
    if (!net::SignedInState::isSignedIn()) return;
    // Keeps the signed-in user's own list in step with the server, so the next profile opened
    // reads the right favourite state in viewDidLoad.
    const std::string list = earlier::favouritesAfter(net::SignedInState::userField("user_collect"),
                                                      guideDic["uid"].stringValue(), selected);
    net::SignedInState::patchUser("user_collect", list);
}

void YTFigureDetailsViewController::XiHuanFeiFailure(const Value& failure) { toggleFailed(501, failure); }

void YTFigureDetailsViewController::collectionFailure(const Value& failure) { toggleFailed(502, failure); }

void YTFigureDetailsViewController::toggleFailed(int tag, const Value& failure) {
    // Undoes the early change made in ShouCangCilck. The picture was never changed, so it needs no
    // repair.
    if (auto b = actionButton(tag)) b->setSelected(!b->isSelected());
    // For this code LoginLoadData is called and the user is asked to try again. The failed request
    // itself is not repeated.
    if (failure["errCode"].stringValue() == "0107") {
        LoginLoadData();
        return alertShowWithMsg("操作失败，请重试!");
    }
    alertShowWithMsg(format("%@", failure["msg"]));
}

void YTFigureDetailsViewController::JingCaiCilck(const ViewPtr& sender) {
    Value list = Value::array();
    // Each photo gives one entry, even if its address is empty, so the positions match the button
    // tags.
    for (const auto& p : marvellousArray.items()) list.push(p["img"].stringValue());
    // Must come before the clamp: with an empty list the upper bound would be -1, below the lower
    // one, which std::clamp does not allow.
    if (list.count() == 0) return;
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->imgArray = list;
    viewer->imgIndex = std::clamp<int64_t>(sender->tag() - 700, 0, int64_t(list.count()) - 1);
    viewer->isWonderful = "jingcai";
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    presentViewController(viewer, true);
}

// Button 800 opens the basic data page. The other one lays the passport card over this screen,
// where touchesBegan closes it.
void YTFigureDetailsViewController::HuZhaoCilck(const ViewPtr& sender) {
    if (sender->tag() == 800) {
        auto page = std::make_shared<YTFigure_DetailedViewController>();
        // Before the first answer there may be no basic data, so the page is given an empty object
        // instead.
        page->gurebasicDic = gurebasicDic.isObject() ? gurebasicDic : Value::object();
        if (auto nav = navigationController()) nav->pushViewController(page, true);
        return;
    }
    auto root = view();
    // Takes away a card that is still open, so that overlays do not pile up.
    if (passportView) passportView->removeFromSuperview();
    passportView = std::make_shared<View>(root->bounds());
    // The overlay starts invisible and nothing else in this method raises its alpha. That is left
    // to HideArrow, called last, once the card is complete.
    passportView->setAlpha(0);
    auto bg = std::make_shared<ImageView>(root->bounds());
    bg->setImage(picture("pub_bj11"));
    passportView->addSubview(bg);
    root->addSubview(passportView);
    auto card = loadXIB("MyXIB", 10000);
    card->setCenter({root->W() / 2, root->H() / 2});
    card->setBackgroundColor(Color::clear());
    card->setClipsToBounds(true);
    passportView->addSubview(card);
    if (auto iv = card->viewWithTagAs<ImageView>(1000)) iv->setImage(picture("me_pass_1"));
    if (auto v = card->viewWithTag(1001)) v->setBackgroundColor(Color::white());
    if (auto iv = card->viewWithTagAs<ImageView>(1002)) {
        iv->setContentMode(ContentMode::ScaleAspectFill);
        iv->setClipsToBounds(true);
        setImageWithURL(iv, guideDic["realPic"].stringValue(), picture("me_pass_img1"));
    }
    if (auto iv = card->viewWithTagAs<ImageView>(1003)) {
        iv->setImage(picture("wo_yanzheng"));
        iv->setTransform(AffineTransform::rotation(-0.17453));
    }
    auto grey = [&](int tag, const std::string& text) {
        if (auto l = card->viewWithTagAs<Label>(tag)) {
            l->textColor = Color::gray();
            l->setText(text);
        }
    };
    grey(1004, guideDic["realName"].stringValue());
    grey(1005, maskedPhone(guideDic["user_id"].stringValue()));
    grey(1006, "已验证");
    grey(1007, dayOfMillis(guideDic["pasp_time"], "yyyy-MM-dd"));
    if (auto iv = card->viewWithTagAs<ImageView>(1008)) iv->setImage(picture("bepay_part2"));
    HideArrow(passportView);
}

void YTFigureDetailsViewController::chatCilck() {
    if (!net::SignedInState::isSignedIn()) return alertShowLoginMsg();
    if (net::SignedInState::userField("uid") == guideDic["uid"].stringValue()) return alertShowWithMsg("不能与自己聊天");
    const std::string chatter = guideDic["hx_id"].stringValue();
    // Describes the other side for the chat from two sources: the basic data that came with the
    // answer, and the city and chat id from the guide that was passed in. Keys that are absent are
    // left out and not set empty.
    Value user = Value::object();
    for (const char* k : {"uid", "realName", "back_order", "accType", "icon"})
        if (gurebasicDic.has(k)) user.set(k, gurebasicDic[k]);
    for (const char* k : {"area_city", "hx_id"})
        if (guideDic.has(k)) user.set(k, guideDic[k]);
    // Registered before the chat screen is created, so the partner's details are already in place
    // when it starts.
    discover::setConversationPartner(chatter, user);
    if (auto nav = navigationController()) nav->pushViewController(ChatViewController::initWithChatter(chatter, false), true);
}

// Opens the booking page with the guide and the city. The sign-in test comes first, since the
// comparison with the own uid needs a signed-in user.
void YTFigureDetailsViewController::reserveCilck() {
    if (!net::SignedInState::isSignedIn()) return alertShowLoginMsg();
    if (net::SignedInState::userField("uid") == guideDic["uid"].stringValue()) return alertShowWithMsg("不能预订自己");
    auto page = std::make_shared<YTSelectPaymentViewController>();
    page->guideDic = guideDic;
    // The city request may have failed or still be running, so the page is given an empty object
    // and not a null value.
    page->cityDic = cityDic.isObject() ? cityDic : Value::object();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// ====================================================================
// YTApplyViewController
// ====================================================================

std::string YTApplyViewController::pageAddress(const std::string& uid) {
    // The uid is percent-encoded, so a character such as & cannot start a new query parameter.
    return net::RQHttpKit::serverAddress("/wap/guide/getcontent?uid=" + percentEncode(uid));
}

void YTApplyViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("我的简介", kLeftBack, kNone);
    root->addSubview(bar);
    webView = discover::makePageWebView({0, bar->endY(), root->W(), root->H() - bar->endY()},
                                        sharedAs<WebViewDelegate>(this));
    root->addSubview(webView);
    root->bringSubviewToFront(bar);
    webView->loadRequest(pageAddress(guideUidStr));
}

void YTApplyViewController::backClick(ViewPtr sender) {
    YTBaseViewController::backClick(sender);
    // Clears the cache shared by the web views, not just this page's entry, so the introduction is
    // loaded afresh the next time it is opened.
    WebView::sharedURLCache().removeAllCachedResponses();
}

// ====================================================================
// YTFigure_DetailedViewController
// ====================================================================

std::vector<std::pair<std::string, std::string>> YTFigure_DetailedViewController::rows(const Value& g) {
    auto text = [&](const char* k) { return g[k].stringValue(); };
    std::string degree = text("degress");
    static const char* degrees[] = {"学士", "硕士", "博士", "其他"};
    const int64_t d = g["degress"].intValue();
    // A number from 1 to 4 is shown as the name of the degree, so 2 becomes 硕士. A value outside
    // that range, such as 7, is shown as it came.
    if (d >= 1 && d <= 4 && !degree.empty()) degree = degrees[d - 1];
    static const char* seats[] = {"五座", "七座", "八座至十二座", "十二座至十八座", "十八座以上"};
    const int64_t s = g["carzNum"].intValue();
    // Unlike the degree, a seat code outside 1 to 5 is not shown as it came but reads 无. Code 3
    // gives 八座至十二座.
    const std::string seat = (g.has("carzNum") && s >= 1 && s <= 5) ? seats[s - 1] : "无";
    const std::string car = text("carType").empty() ? "无" : text("carType");
    // The order matters: viewDidLoad assigns the pairs to the nib's labels by position.
    return {{"所在城市", text("area_city")}, {"所在年限", text("area_year")}, {"职业", text("major")},
            {"家乡", text("birthAddress")},  {"毕业学校", text("school")},     {"最高学位", degree},
            {"汽车型号", car},               {"汽车座位数", seat}};
}

void YTFigure_DetailedViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    registerHomeParts();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("详细资料", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(picture("icon_fhano"));
    nav_fengexiaLab->setAlpha(0);
    auto cover = std::make_shared<ImageView>(Rect{0, 0, W, 180});
    cover->setBackgroundColor(Color::rgb(222, 222, 222));
    cover->setContentMode(ContentMode::ScaleAspectFill);
    cover->setClipsToBounds(true);
    setImageWithURL(cover, gurebasicDic["present_photo"].stringValue());
    root->addSubview(cover);
    root->addSubview(bar);
    // The picture straddles the lower edge of the cover, 35 points on each side. It is added after
    // the scroll view, which begins at that edge and would otherwise cover its lower half.
    auto avatar = std::make_shared<ImageView>(Rect{W - 90, cover->endY() - 35, 70, 70});
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setBorderColor(Color::white());
    avatar->setBorderWidth(1);
    avatar->setCornerRadius(35);
    avatar->setClipsToBounds(true);
    loadAvatar(avatar, gurebasicDic["icon"].stringValue());
    // The name is measured first so that its frame fits the text, because both the label and the
    // sex icon are placed by that width.
    const Size size = labelAutoCalculateRectWith(gurebasicDic["realName"].stringValue(), Font::boldSystem(17), {160, 20});
    // The name ends 10 points left of the picture. On a 320 wide screen a name 60 wide starts at
    // 160 and ends at 220, and the picture begins at 230.
    auto name = std::make_shared<Label>(Rect{W - size.width - 70 - 30, cover->endY() + 10, size.width, size.height});
    name->textAlignment = TextAlignment::Right;
    name->font = Font::boldSystem(17);
    name->textColor = Color::rgb(120, 120, 120);
    name->setText(gurebasicDic["realName"].stringValue());
    auto sex = std::make_shared<ImageView>(Rect{name->X() - 15, name->Y() + 3, 15, 15});
    // Only the value 0 selects the first icon. Anything else, including a missing value, gets the
    // second.
    sex->setImage(picture(gurebasicDic["sex"].stringValue() == "0" ? "x9_sex1" : "x9_sex2"));
    auto scroll = std::make_shared<ScrollView>(Rect{0, cover->endY(), W, H - 180});
    scroll->bounces = false;
    root->addSubview(scroll);
    root->addSubview(avatar);
    root->addSubview(name);
    root->addSubview(sex);
    auto rowsView = loadXIB("HomeXIB", 74000);
    // The rows start 40 points down, just below the picture, which reaches 35 points into this
    // area.
    rowsView->setFrame({0, 40, W, rowsView->H()});
    rowsView->setBackgroundColor(Color::clear());
    scroll->addSubview(rowsView);
    const auto list = rows(gurebasicDic);
    for (size_t i = 0; i < list.size(); ++i) {
        // The titles use the tags from 7400 and the values those from 7411, so the eight pairs
        // fill 7400 to 7407 and 7411 to 7418.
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

// ====================================================================
// YTVisitorsCommentViewController
// ====================================================================

void YTVisitorsCommentViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("评论", kLeftBack, kNone);
    root->addSubview(bar);
    tableView = std::make_shared<TableView>(Rect{0, bar->endY(), root->W(), root->H() - bar->endY()},
                                            TableViewStyle::Plain);
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    tableView->setBackgroundColor(Color::clear());
    tableView->setDataSource(sharedAs<TableViewDataSource>(this));
    tableView->setDelegate(sharedAs<TableViewDelegate>(this));
    root->addSubview(tableView);
    header = std::make_shared<RefreshHeaderView>(tableView->W());
    header->delegate = sharedAs<RefreshHeaderDelegate>(this);
    tableView->addSubview(header);
    footer = std::make_shared<LoadMoreFooterView>(Rect{0, 0, tableView->W(), LoadMoreFooterView::kHeight});
    footer->delegate = sharedAs<LoadMoreFooterDelegate>(this);
    tableView->setTableFooterView(footer);
    // Loads the first page the same way a pull on the header does. It comes last because the
    // answer handler uses the table and the footer without testing them.
    refreshViewDidLoading(*header);
}

void YTVisitorsCommentViewController::refreshViewDidLoading(RefreshHeaderView& h) {
    requested_ = 1;
    LoadData();
    // The header closes once the request has been handed over and does not wait for the answer.
    // The list changes later, in Successful.
    h.finishLoading(*tableView);
}

void YTVisitorsCommentViewController::loadMoreViewDidLoading(LoadMoreFooterView& f) {
    // Counts on from the last page that was answered. pageNo itself stays as it is until the next
    // page has arrived.
    requested_ = pageNo + 1;
    LoadData();
    f.finishLoading();
}

void YTVisitorsCommentViewController::scrollViewDidScroll(ScrollView& sv) {
    if (header) header->scrollViewDidScroll(sv);
}

void YTVisitorsCommentViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
    if (header) header->scrollViewDidEndDragging(sv);
    if (footer) footer->scrollViewDidEndDragging(sv);
}

// Asks for the page in requested_, not pageNo. The size of 10 is used again in Successful to
// detect the last page, so the two must change together.
void YTVisitorsCommentViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(
        UrlphoneUUID("/comment/query"), "POST",
        paramDic(Value::object({{"uid", uidStr}, {"pageNo", std::to_string(requested_)}, {"pageSize", "10"}})), self(),
        handler(&YTVisitorsCommentViewController::Successful), handler(&YTVisitorsCommentViewController::Failure),
        view());
}

void YTVisitorsCommentViewController::Successful(const Value& answer) {
    // The page number moves only with an answer, so a failed page is asked again.
    pageNo = requested_;
    // The old rows go only when a new first page is here, so a failed refresh leaves the list as
    // it was.
    if (pageNo == 1) dateArray = Value::array();
    if (answer["respBody"].isArray())
        for (const auto& r : answer["respBody"].items())
            if (r.isObject()) dateArray.push(r);
    // Fewer rows than full pages would hold means the end: 25 comments give 10, 20 and then 25 <
    // 30 on page 3. With exactly 20, the end shows only after an empty third page.
    if (int(dateArray.count()) < pageNo * 10) footer->isLastPage = true;
    // Removed on each answer, whether or not the list is empty, so the notice neither stays above
    // rows nor appears twice.
    if (emptyView) emptyView->removeFromSuperview();
    emptyView.reset();
    if (dateArray.count() == 0) {
        emptyView = noData("暂无数据");
        emptyView->setCenter({tableView->W() / 2, tableView->H() / 2});
        tableView->addSubview(emptyView);
    }
    tableView->reloadData();
}

void YTVisitorsCommentViewController::Failure(const Value& failure) {
    // Drops the request for the failed page, so requested_ again names the last page that was
    // answered.
    requested_ = pageNo;
    alertShowWithMsg(format("%@", failure["msg"]));
}

int YTVisitorsCommentViewController::numberOfRowsInSection(TableView&, int) { return int(dateArray.count()); }

// Builds a whole row and reports its height through the pointer. Both the cell and the height
// callback use it, so the two cannot disagree, at the price of building a row just to measure it.
TableViewCellPtr YTVisitorsCommentViewController::buildRow(int row, double* height) {
    const Value& c = dateArray[size_t(row)];
    const double W = view()->W();
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "YTCommentTableViewCell");
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setClipsToBounds(true);
    auto content = cell->contentView();
    auto avatar = std::make_shared<ImageView>(Rect{20, 15, 40, 40});
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setClipsToBounds(true);
    avatar->setBorderColor(Color::white());
    avatar->setBorderWidth(1);
    avatar->setTransform(AffineTransform::rotation(M_PI / 18));
    loadAvatar(avatar, c["com_creatorIcon"].stringValue());
    content->addSubview(avatar);
    auto badge = std::make_shared<ImageView>(Rect{16, 50, 48, 14});
    badge->setImage(picture("me_img1"));
    content->addSubview(badge);
    auto name = std::make_shared<Label>(Rect{75, 15, W - 200, 18});
    name->textColor = Color::lightGray();
    name->font = Font::system(13);
    name->setText(c["com_creatorName"].stringValue());
    content->addSubview(name);
    auto dateIcon = std::make_shared<ImageView>(Rect{75, 38, 12, 12});
    dateIcon->setImage(picture("me_ico2"));
    content->addSubview(dateIcon);
    auto date = std::make_shared<Label>(Rect{92, 35, 150, 18});
    date->textColor = Color::lightGray();
    date->font = Font::system(12);
    date->setText(commentDate(c["com_createDate"]));
    content->addSubview(date);
    auto stars = std::make_shared<StarsView>(Size{10, 10}, 0, 5);
    stars->setSelectable(false);
    stars->setScore(c["com_level"].doubleValue());
    stars->setFrame({W - 80, 18, stars->W(), stars->H()});
    content->addSubview(stars);
    auto text = std::make_shared<Label>(Rect{20, 72, W - 40, 0});
    text->numberOfLines = 0;
    text->font = Font::system(14);
    text->setText(c["com_content"].stringValue());
    // The text is measured at its final width, and the pictures and the line below are placed from
    // the result. The measured height is limited to 8000 points.
    const Size fit = text->sizeThatFits({W - 40, 8000});
    text->setFrame({20, 72, W - 40, fit.height});
    content->addSubview(text);
    double bottom = text->endY() + 10;
    const std::string pictures = c["com_imgs"].stringValue();
    if (!pictures.empty()) {
        // Three squares fit across with 20 points at the sides and between them. On a 320 wide
        // screen the side is 80, and the squares start at 20, 120 and 220.
        const double side = (W - 80) / 3;
        const auto list = componentsSeparatedBy(pictures, ",");
        for (size_t i = 0; i < list.size(); ++i) {
            auto b = std::make_shared<Button>(Rect{20 + i * (side + 20), text->endY() + 10, side, side});
            // Packs the row and the picture's index into one tag: picture 2 of row 4 gets 300 + 40
            // + 2 = 342. This stays unambiguous as long as a comment has at most ten pictures.
            b->setTag(300 + row * 10 + int64_t(i));
            b->addTarget(this, &YTVisitorsCommentViewController::CanKanCilck, TouchUpInside);
            b->setContentMode(ContentMode::ScaleAspectFill);
            b->setClipsToBounds(true);
            b->setBorderColor(Color::white());
            b->setBorderWidth(1.5);
            b->setBackgroundColor(Color::rgb(230, 230, 230));
            setButtonImageWithURL(b, list[i], StateNormal, picture("nil"));
            content->addSubview(b);
            // The pictures stand in one line, so each pass sets the same value. Without pictures
            // the row ends 10 points below the text.
            bottom = b->endY() + 10;
        }
    }
    auto line = std::make_shared<View>(Rect{10, bottom - 1, W - 20, 1});
    line->setBackgroundColor(Color::rgb(170, 170, 170));
    content->addSubview(line);
    *height = bottom;
    return cell;
}

TableViewCellPtr YTVisitorsCommentViewController::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
    double h = 0;
    return buildRow(ip.row, &h);
}

std::optional<double> YTVisitorsCommentViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
    double h = 0;
    buildRow(ip.row, &h);
    return h;
}

void YTVisitorsCommentViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
}

// Undoes the packing done in buildRow: 342 - 300 = 42 gives row 4 and index 2. The addresses are
// split again from the comment, in the same order as the buttons.
void YTVisitorsCommentViewController::CanKanCilck(const ViewPtr& sender) {
    const int64_t tag = sender->tag() - 300;
    const int row = int(tag / 10);
    const int64_t index = tag - row * 10;
    Value list = Value::array();
    for (auto& p : componentsSeparatedBy(dateArray[size_t(row)]["com_imgs"].stringValue(), ",")) list.push(p);
    if (index < 0 || index >= int64_t(list.count())) return;
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->imgArray = list;
    viewer->imgIndex = index;
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    presentViewController(viewer, true);
}

// ====================================================================
// YTPriceDescriptionViewController
// ====================================================================

std::vector<std::string> YTPriceDescriptionViewController::priceTexts(const Value& city) {
    const Value money = parsedJson(city["area_money"]);
    auto range = [&](const char* list) {
        // As in serviceRows, only the first and the last price are shown, so the list has to come
        // sorted. A missing or empty list gives plain dashes here, without currency or unit.
        const Value& l = money[list];
        if (!l.isArray() || l.count() == 0) return std::string("--");
        return format("￥%@--￥%@/天", l[size_t(0)], l[l.count() - 1]);
    };
    auto perTrip = [&](const char* key) {
        return city[key].stringValue().empty() ? std::string("--") : format("￥%@/次", city[key]);
    };
    // The order has to match the titles in viewDidLoad, which pairs the two by index.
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
    // Added first with no height so that it lies behind the icon and the text. It gets its real
    // height once the text has been measured.
    auto noticeBg = std::make_shared<ImageView>(Rect{0, 0, W, 0});
    noticeBg->setImage(picture("bg_ht"));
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
    notice->setFrame({notice->X(), 10, notice->W(), fit.height + 8});
    scrollView->addSubview(notice);
    noticeBg->setFrame({0, 0, W, notice->endY() + 10});
    noticeBg->setBackgroundColor(Color::rgb(250, 246, 236));

    // The page can be opened before the city has arrived. It then shows dashes for the name and
    // the prices and leaves the flag without a picture.
    const bool known = CityPriceDic.isObject();
    auto flag = std::make_shared<ImageView>(Rect{10, noticeBg->endY() + 10, 20, 20});
    // The flag is named after the country's id. That id is in country_id when InterfaceStr says
    // 城市, and in area_fid otherwise.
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
        // Each row is 70 high and placed from the line, so the fourth starts 210 points below it.
        // The separator takes the row's last point, and the final one is darker to close the
        // block.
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
        v->setTag(300 + i);
        v->setText(values[size_t(i)]);
        row->addSubview(v);
        auto sep = std::make_shared<View>(Rect{0, 69, W, 1});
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
    // The explanation is taken from the cached static properties only, and this page sends no
    // request for it. If they are not cached or have no such key, the label stays empty.
    if (auto cached = net::AnswerCacheStore::shared()->cachedAnswer(net::kCacheKeyStaticProperties))
        for (const auto& p : (*cached)["respBody"].items())
            if (p["pkey"].stringValue() == "static_properties_PRICE_DESC") {
                detailedLab->setAttributedText(AttributedSpaceStr(4, p["pvalue"].stringValue()));
                break;
            }
    const Size textFit = detailedLab->sizeThatFits({W - 40, 8000});
    // Never less than 20 points high, even without text. The 8 points on top of the measured
    // height leave room for the line spacing, as in the notice above.
    detailedLab->setFrame({20, button->endY() + 10, W - 40, std::max(20.0, textFit.height + 8)});
    scrollView->addSubview(detailedLab);
    scrollView->setContentSize({W, detailedLab->endY() + 10});
}
