/*
 * Builds a guide's detail page as a column of blocks under a drifting cover picture and fills it
 * from two independent answers, one about the guide and one about the guide's city. viewDidLoad
 * creates all the blocks first, then shows cached answers, then asks the server; cached and fresh
 * answers run through the same handlers, so filling a block must work more than once. Both
 * handlers meet in ProvideView, because the offered services come from the guide and their prices
 * from the city. Whatever changes a block's height must be followed by relayout, which stacks the
 * column again. Buttons are recognised by tags assigned here, and later lookups depend on those
 * tags.
 */
#include "earlier/booking/YTFigureDetailsViewController.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatViewController.h"
#include "discover/GuidePageSupport.h"
#include "discover/YTPhotoScrollViewController.h"
#include "earlier/booking/BookingRules.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/RegisteredScreen.h"
#include "earlier/booking/YTApplyViewController.h"
#include "earlier/booking/YTFigure_DetailedViewController.h"
#include "earlier/booking/YTPriceDescriptionViewController.h"
#include "earlier/booking/YTSelectPaymentViewController.h"
#include "earlier/booking/YTVisitorsCommentViewController.h"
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
#include "platform/services/ShareClient.h"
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
#include "screenkit/StarsView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;

namespace {

// The text ends with the words that introduce a download address, so the address must be appended
// directly after it, as fenxiangCilck does.
const std::string kSmsInvitation =
    "旅行已是生活中不可缺少的部分，可是如何避免走马观花呢？找一个当地人做陪游是个不错的选择！云途星球，是一款专为出境自由行游客提供当地人陪游服务的平台。在这个App上可以找到您想去的目的地的当地人，在他们的定制服务下，带您深度体验旅行目的地的文化，美景，美食，娱乐。下载地址：";

}  // namespace

// Covers the case where the page is destroyed while the timer still runs. The timer's callback
// holds just a weak pointer, so the timer does not keep the page alive and this destructor can be
// reached.
YTFigureDetailsViewController::~YTFigureDetailsViewController() {
    if (animationTimer) animationTimer->invalidate();
}

// Turns the guide's service flags into pairs of icon name and text, in the order of the table
// below and not in the order of the answer. It works when the city is still unknown: the priced
// rows then show dashes in place of numbers.
std::vector<std::pair<std::string, std::string>> YTFigureDetailsViewController::serviceRows(const Value& services,
                                                                                          const Value& city) {
    // area_money is itself JSON text inside the answer, so it has to be parsed before its lists
    // can be read.
    const Value money = parsedJson(city["area_money"]);
    // Takes the first and last entries as they stand, without sorting, so the list must already
    // run from low to high. A list of 300, 500, 800 gives "￥300--￥800/天"; a single 300 gives
    // "￥300--￥300/天"; a missing or empty list gives "￥--/天".
    auto range = [&](const char* list) {
        const Value& l = money[list];
        if (!l.isArray() || l.count() == 0) return std::string("￥--/天");
        return format("￥%@--￥%@/天", l[size_t(0)], l[l.count() - 1]);
    };
    // These prices sit directly on the city, not inside area_money. A missing key and an empty
    // string both lead to the dashes.
    auto perTrip = [&](const char* key) {
        return city.has(key) && !city[key].stringValue().empty() ? format("￥%@/次", city[key]) : std::string("￥--/次");
    };
    // The text is a function so that a price is formatted only for a service that is actually
    // offered; the loop below calls it after testing the flag.
    struct Row {
        const char *key, *icon;
        std::function<std::string()> text;
    };
    // Table order is screen order. The table has 14 entries, and ProvideView clears exactly 14 row
    // tags before it redraws, so adding an entry here means raising that number too.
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
    // Only a flag equal to 1 yields a row, so a missing service or one marked 0 simply leaves no
    // gap in the list.
    for (const auto& r : table)
        if (services[r.key].intValue() == 1) out.push_back({r.icon, r.text()});
    return out;
}

// Creates the blocks from top to bottom, each placed at the endY of the one before. The answer
// handlers use these views without creating them, so the cached answers may be applied only after
// the whole column exists.
void YTFigureDetailsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    registerHomeParts();
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    // Card size for the photo strip: a view 320 wide gives cards 260 wide and (260 - 20) * 0.5 =
    // 120 high. MarvellousView and the block height both rely on these two values, so they are set
    // before anything else is laid out.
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

    hidescrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    hidescrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    hidescrollView->bounces = false;
    hidescrollView->showsVerticalScrollIndicator = false;
    root->addSubview(hidescrollView);
    // Added after hidescrollView, so the transparent bar stays above the page and does not scroll
    // away with it.
    root->addSubview(navView);

    photoView = std::make_shared<View>(Rect{0, 0, W, W - 20});
    photoView->setBackgroundColor(Color::clear());
    hidescrollView->addSubview(photoView);
    bgimgscrollView = addDriftingPicture(photoView, yidongImgView);
    const std::string cover = guideDic["present_photo"].stringValue();
    if (!cover.empty()) setImageWithURL(yidongImgView, YTPhotoScrollViewController::slaveAddress(cover));

    // Holds the drift state between ticks: animationTimerDidFired passes it to driftPicture and
    // stores what comes back.
    yidong = 1;
    // A strong pointer in the repeating callback would keep the page alive for as long as the
    // timer ran. With a weak one the page can go, and a tick that finds it gone stops the timer.
    std::weak_ptr<ViewController> weak = weak_from_this();
    animationTimer = RunLoop::main().scheduleTimer(0.1, true, [weak](Timer& t) {
        auto me = std::static_pointer_cast<YTFigureDetailsViewController>(weak.lock());
        if (!me) return t.invalidate();
        me->animationTimerDidFired();
    });

    basicView = loadXIB("HomeXIB", 50000);
    const double bh = basicView->H();
    // Places the header so that it hangs 20 points below the photo. With a photo 300 high and a
    // header 100 high it starts at 220 and ends at 320.
    basicView->setFrame({0, photoView->H() - bh + 20, W, bh});
    basicView->setBackgroundColor(Color::clear());
    photoView->addSubview(basicView);
    // The lower 20 points of basicView lie outside photoView and would be cut off if clipping were
    // on.
    photoView->setClipsToBounds(false);
    if (auto l = basicView->viewWithTagAs<Label>(5000)) l->setText(guideDic["major"].stringValue());
    nameLab = basicView->viewWithTagAs<Label>(5001);
    if (nameLab) {
        nameLab->font = Font::boldSystem(17);
        nameLab->setText(guideDic["realName"].stringValue());
    }
    isyanzhengImgView = basicView->viewWithTagAs<ImageView>(5002);
    if (isyanzhengImgView) {
        isyanzhengImgView->setImage(picture("me_userico2"));
        isyanzhengImgView->setContentMode(ContentMode::ScaleAspectFill);
    }
    photoImgView = basicView->viewWithTagAs<ImageView>(5003);
    if (photoImgView) {
        photoImgView->setBorderColor(Color::white());
        photoImgView->setBorderWidth(1.5);
        // Half the height as radius turns a square picture into a circle; the clipping set below
        // cuts the image to that shape.
        photoImgView->setCornerRadius(photoImgView->H() / 2);
        photoImgView->setContentMode(ContentMode::ScaleAspectFill);
        photoImgView->setClipsToBounds(true);
        loadAvatar(photoImgView, guideDic["icon"].stringValue());
    }
    if (auto share = basicView->viewWithTagAs<Button>(5004)) {
        iconButton(share, "x9_btn1", "分享", Color::white());
        share->addTarget(this, &YTFigureDetailsViewController::fenxiangCilck, TouchUpInside);
    }

    scrollView = std::make_shared<ScrollView>(Rect{0, photoView->endY(), W, H - navView->endY()});
    scrollView->bounces = false;
    // The inner column begins locked, so a first drag moves the outer scroll view;
    // scrollViewDidScroll unlocks it once the outer one has gone far enough.
    scrollView->scrollEnabled = false;
    hidescrollView->addSubview(scrollView);
    // scrollView was added later and would cover the part of the header that hangs below the
    // photo, so the photo goes back on top.
    hidescrollView->bringSubviewToFront(photoView);

    introductionView = std::make_shared<View>(Rect{0, 0, W, 115});
    introductionView->setBackgroundColor(Color::rgb(222, 222, 222));
    scrollView->addSubview(introductionView);
    // Covers the whole introduction block, so a tap anywhere on it opens the same page as the
    // small button in its corner.
    auto introButton = std::make_shared<Button>(introductionView->bounds());
    introButton->addTarget(this, &YTFigureDetailsViewController::moreCilck, TouchUpInside);
    introductionView->addSubview(introButton);
    auto badge = badgeLabel({10, 20, 60, 15}, "我的简介");
    introductionView->addSubview(badge);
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
    // Successful hides this block by giving it a zero size. Without clipping, its children would
    // still be drawn outside that empty frame.
    youkeView->setClipsToBounds(true);
    scrollView->addSubview(youkeView);

    shoucangView = loadXIB("HomeXIB", 55000);
    shoucangView->setFrame({0, youkeView->endY(), W, shoucangView->H()});
    shoucangView->setBackgroundColor(Color::rgb(239, 239, 239));
    scrollView->addSubview(shoucangView);
    // Each entry ties a button's tag in the nib to the tag it carries from now on, together with
    // its picture and label. Only the button is retagged; picture and label are still found under
    // their nib tags.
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
        // From here on the button answers to 500, 501 or 502 and no longer to its nib tag.
        // ShouCangCilck, actionButton and the answer handlers all depend on the new numbers.
        b->setTag(a.tag);
        b->addTarget(this, &YTFigureDetailsViewController::ShouCangCilck, TouchUpInside);
        if (auto iv = shoucangView->viewWithTagAs<ImageView>(a.image)) iv->setImage(picture(a.picture));
        if (auto l = shoucangView->viewWithTagAs<Label>(a.label)) {
            l->setText(a.text);
            l->textColor = a.color;
        }
    }
    // The favourites stored with the signed-in user decide how button 502 starts, so its state is
    // right before any request is made. collectionSuccessful keeps that stored list up to date.
    const std::string favourites = net::SignedInState::userField("user_collect");
    if (net::SignedInState::isSignedIn() && favouriteListContains(favourites, guideDic["uid"].stringValue())) {
        actionButton(502)->setSelected(true);
        if (auto iv = shoucangView->viewWithTagAs<ImageView>(5505)) iv->setImage(picture("x9_btn5_1"));
    }
    jingcaiLab = shoucangView->viewWithTagAs<Label>(5509);
    if (jingcaiLab) styleBadge(jingcaiLab, "精彩瞬间");

    // The extra 40 leaves 20 points above the cards, which start at y 20, and 20 below them.
    jingcaiView = std::make_shared<View>(Rect{0, shoucangView->endY(), W, jingcaiHt + 40});
    scrollView->addSubview(jingcaiView);
    // The height of 100 holds until ProvideView replaces it with the height of the rows.
    tigongView = std::make_shared<View>(Rect{0, jingcaiView->endY(), W, 100});
    tigongView->setBackgroundColor(Color::clear());
    scrollView->addSubview(tigongView);
    tigongView->addSubview(badgeLabel({10, 20, 60, 15}, "我能提供"));

    huzhaoView = loadXIB("HomeXIB", 56000);
    huzhaoView->setFrame({0, tigongView->endY(), W, huzhaoView->H()});
    huzhaoView->setBackgroundColor(Color::clear());
    scrollView->addSubview(huzhaoView);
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
        // As with the action buttons, the nib tag gives way to 800 or 801, and HuZhaoCilck chooses
        // its branch by that number.
        b->setTag(d.tag);
        b->setBackgroundColor(Color::clear());
        b->addTarget(this, &YTFigureDetailsViewController::HuZhaoCilck, TouchUpInside);
        if (auto iv = huzhaoView->viewWithTagAs<ImageView>(d.image)) iv->setImage(picture(d.picture));
        if (auto l = huzhaoView->viewWithTagAs<Label>(d.label)) {
            l->setText(d.text);
            l->textColor = d.color;
        }
    }

    // The bar belongs to the root view, not to the column, so it stays at the bottom while the
    // page scrolls. It hides the lowest 60 points, which relayout makes up for in the content
    // size.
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

    // Stored answers fill the page at once, and the requests that follow replace them. The guide
    // may come before the city: its prices are dashes at first, and FeiSuccessful draws the rows
    // again.
    auto cache = net::AnswerCacheStore::shared();
    if (auto cached = cache->cachedAnswer(net::cacheKeyGuideDetails(guideDic["uid"].stringValue())))
        Successful(*cached);
    if (auto cached = cache->cachedAnswer(net::cacheKeyArea(guideDic["area_city"].stringValue())))
        FeiSuccessful(*cached);
    LoadData();
}

// Also runs when another page is pushed on top. The page is then still in its stack, so the timer
// is kept and the cover goes on drifting for the return.
void YTFigureDetailsViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // The cover pan stops once the screen has left its stack.
    if (!navigationController() && animationTimer) {
        // Resetting after the invalidate leaves the destructor no timer to stop a second time.
        animationTimer->invalidate();
        animationTimer.reset();
    }
}

// Searches shoucangView alone, by the tags 500 to 502 given in viewDidLoad. The result can be
// null, so callers that run from an answer test it first.
ButtonPtr YTFigureDetailsViewController::actionButton(int tag) const {
    return shoucangView ? shoucangView->viewWithTagAs<Button>(tag) : nullptr;
}

// Stacks the blocks again from the bottom of youkeView downwards, keeping their sizes. youkeView
// itself is not moved, so its frame must be right before the call, and each later block needs the
// new endY of the one above it.
void YTFigureDetailsViewController::relayout() {
    double y = youkeView->endY();
    shoucangView->setFrame({0, y, shoucangView->W(), shoucangView->H()});
    // With no photos the empty strip starts 20 points higher and the blocks below follow. If
    // shoucangView ends at 400, tigongView starts at 380 instead of 400.
    const bool noPhotos = jingcaiView->H() == 0;
    jingcaiView->setFrame({0, shoucangView->endY() - (noPhotos ? 20 : 0), jingcaiView->W(), jingcaiView->H()});
    tigongView->setFrame({0, jingcaiView->endY(), tigongView->W(), tigongView->H()});
    huzhaoView->setFrame({0, tigongView->endY(), huzhaoView->W(), huzhaoView->H()});
    // The added 60 equals the height of the bar with the two buttons, so the last block can be
    // scrolled clear of it.
    scrollView->setContentSize({scrollView->W(), huzhaoView->endY() + 60});
    // The column shows all of its content; the outer scroll carries it.
    scrollView->setFrame({0, photoView->endY(), scrollView->W(), view()->H() - navView->endY()});
    // The column's frame is as tall as the screen area below the bar, so the outer view can travel
    // by the photo height minus the bar's bottom edge. With a photo of 300 and a bar ending at 64
    // that is 236 points; longer content scrolls inside the column.
    hidescrollView->setContentSize({scrollView->W(), scrollView->endY()});
}

// Sends both requests without waiting for either. They can finish in any order, because each
// success handler stores its part and draws the service rows from whatever is known by then. Each
// request names the cache key under which viewDidLoad and the failure handler look for the answer.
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

// Serves cached and fresh answers alike, so it often runs twice on one page. It stores the data
// first, then resizes and fills the blocks, and calls relayout last, when every height is final.
// An answer without an object as its body changes nothing.
void YTFigureDetailsViewController::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    if (!body.isObject()) return;
    comNumStr = body.has("comNum") && !body["comNum"].isNull() ? body["comNum"].stringValue() : "0";
    // Anything other than an array becomes an empty one, so the counts below can be taken without
    // further tests.
    commentArray = body["comments"].isArray() ? body["comments"] : Value::array();
    marvellousArray = body["photos"].isArray() ? body["photos"] : Value::array();
    servicesDic = body["service"];
    // The service is also copied into guideDic, because reserveCilck and the schedule button hand
    // that value to the next page. An answer without a service leaves the earlier entry there.
    if (body.has("service")) guideDic.set("service", servicesDic);
    const Value& guide = body["guide"];
    if (guide.isObject()) {
        gurebasicDic = guide;
        if (guide.has("present_title")) guideDic.set("present_title", guide["present_title"]);
        // The title above is replaced by the newer one, while accType is filled in only if the
        // page was opened without it.
        if (!guideDic.has("accType") && guide.has("accType")) guideDic.set("accType", guide["accType"]);
    }
    if (commentArray.count() > 0) {
        // An earlier answer without comments may have shrunk the block to zero, so its natural
        // height is read again from a freshly loaded nib view. Only the first comment is shown
        // here; the button in the block leads to the rest.
        youkeView->setFrame({0, introductionView->endY(), view()->W(), loadXIB("HomeXIB", 71000)->H()});
        CommentView(commentArray[size_t(0)]);
    } else {
        // Keeping the top edge and dropping the height puts endY at the bottom of the
        // introduction, so relayout closes the gap.
        youkeView->setFrame({0, introductionView->endY(), 0, 0});
    }
    if (marvellousArray.count() > 0) {
        if (jingcaiLab) jingcaiLab->setAlpha(1);
        jingcaiView->setFrame({0, jingcaiView->Y(), view()->W(), jingcaiHt + 40});
        MarvellousView();
    } else {
        if (jingcaiLab) jingcaiLab->setAlpha(0);
        // Loops over a copy, because removing a view changes the very list being walked.
        for (auto v : std::vector<ViewPtr>(jingcaiView->subviews())) v->removeFromSuperview();
        jingcaiView->setFrame({0, jingcaiView->Y(), 0, 0});
    }
    // Must come before relayout, since it sets the height of tigongView. If the service is not an
    // object, the rows already on screen stay.
    if (servicesDic.isObject()) ProvideView();
    relayout();
}

// Falls back to the stored answer, if there is one, and then shows the server's message in either
// case, so the user learns that the content may not be fresh.
void YTFigureDetailsViewController::Failure(const Value& failure) {
    if (auto cached = net::AnswerCacheStore::shared()->cachedAnswer(
            net::cacheKeyGuideDetails(guideDic["uid"].stringValue())))
        Successful(*cached);
    alertShowWithMsg(format("%@", failure["msg"]));
}

// Keeps the city for the price texts and for the pages opened from here. A body that is not an
// object is ignored, so an earlier good city survives.
void YTFigureDetailsViewController::FeiSuccessful(const Value& answer) {
    if (!answer["respBody"].isObject()) return;
    cityDic = answer["respBody"];
    // Service prices follow the city once it is known.
    if (servicesDic.isObject()) {
        ProvideView();
        relayout();
    }
}

// Works like Failure, but with the area's cache key: stored prices come back first, then the
// message is shown.
void YTFigureDetailsViewController::FeiFailure(const Value& failure) {
    if (auto cached =
            net::AnswerCacheStore::shared()->cachedAnswer(net::cacheKeyArea(guideDic["area_city"].stringValue())))
        FeiSuccessful(*cached);
    alertShowWithMsg(format("%@", failure["msg"]));
}

// Fills the existing block in place and may run again with a newer answer. Setters simply
// overwrite, but whatever adds something, such as the button target and the stars, first has to
// remove what the last run left.
void YTFigureDetailsViewController::CommentView(const Value& c) {
    if (auto l = youkeView->viewWithTagAs<Label>(7100)) styleBadge(l, "游客评论");
    if (auto iv = youkeView->viewWithTagAs<ImageView>(7101)) {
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
        // Without the background picture the white title could be lost against the page, so a
        // plain rounded colour takes its place.
        if (!picture("x9_icon3_01")) {
            b->setBackgroundColor(Color::rgb(150, 110, 48));
            b->setCornerRadius(13);
        }
        b->setImage(picture("x9_icon3_02"));
        b->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
        // The title is built from three runs so that the number alone gets its own colour. A count
        // of 12 reads "展开更多评论(12)".
        AttributedString title;
        appendRun(title, "展开更多评论(", Font::system(11), Color::white());
        appendRun(title, comNumStr, Font::system(11), Color::rgb(236, 151, 6));
        appendRun(title, ")", Font::system(11), Color::white());
        b->setAttributedTitle(title);
        // The button outlives a refill, so without this a second answer would register the same
        // handler again.
        b->removeAllTargets();
        b->addTarget(this, &YTFigureDetailsViewController::PingLunCilck, TouchUpInside);
    }
    if (auto holder = youkeView->viewWithTag(7105)) {
        // Takes out the stars of the previous comment before new ones are added, again over a copy
        // of the list.
        for (auto v : std::vector<ViewPtr>(holder->subviews())) v->removeFromSuperview();
        pingfenView = std::make_shared<StarsView>(Size{10, 10}, 0, 5);
        // The stars only display the score of the comment; a tap must not change it.
        pingfenView->setSelectable(false);
        pingfenView->setScore(c["com_level"].doubleValue());
        auto top = youkeView->viewWithTag(7107);
        const double x = youkeView->W() - 190, y = top ? top->Y() : 0;
        // x and y are measured in youkeView, while a frame inside the holder counts from the
        // holder's corner, so its origin is subtracted. With a block 320 wide x is 130; a holder
        // at 10 puts the stars at 120.
        pingfenView->setFrame({x - holder->X(), y - holder->Y(), pingfenView->W(), pingfenView->H()});
        holder->addSubview(pingfenView);
        // The name follows the stars on their line, so a long name never runs under them.
        if (auto name = youkeView->viewWithTag(7106)) {
            const double nameX = x + pingfenView->W() + 5;
            // The width is what remains up to 10 points from the right edge, and never below zero.
            // With x at 130 and stars 50 wide in a block of 320, the name starts at 185 and gets
            // 125.
            name->setFrame({nameX, name->Y(), std::max(0.0, youkeView->W() - 10 - nameX), name->H()});
        }
    }
}

// Builds one card for each photo in a sideways strip. jingcaiView must already have its full size,
// because the strip copies its bounds; Successful sets that frame just before the call.
void YTFigureDetailsViewController::MarvellousView() {
    auto bg = std::make_shared<ImageView>(jingcaiView->bounds());
    bg->setImage(picture("x9_img_bj"));
    jingcaiView->addSubview(bg);
    // The strip is made anew on each run, so the old one goes first; otherwise its cards would
    // stay underneath the new ones.
    if (jingScrollView) jingScrollView->removeFromSuperview();
    jingScrollView = std::make_shared<ScrollView>(jingcaiView->bounds());
    jingScrollView->showsHorizontalScrollIndicator = false;
    jingScrollView->bounces = false;
    jingcaiView->addSubview(jingScrollView);
    double right = 0;
    for (size_t i = 0; i < marvellousArray.count(); ++i) {
        auto card = loadXIB("HomeXIB", 60000);
        // Cards stand edge to edge after a 10 point margin. At a width of 260 they start at 10,
        // 270 and 530, so a view 320 wide shows the first 50 points of the second card and hints
        // that there is more.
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
            // The tag carries the photo's index, and JingCaiCilck subtracts 700 to get it back.
            b->setTag(700 + int64_t(i));
            b->addTarget(this, &YTFigureDetailsViewController::JingCaiCilck, TouchUpInside);
            // The button has to lie above the picture and its frame, or they could take the tap.
            card->bringSubviewToFront(b);
        }
        right = card->endX();
    }
    // The content ends where the last card ends. Its height equals that of the strip, so it moves
    // sideways only.
    jingScrollView->setContentSize({right, jingcaiView->H()});
}

// Redraws the service rows from the stored services and city, whichever answer arrived last. It
// changes the height of tigongView but moves nothing below it, so each caller goes on to relayout.
void YTFigureDetailsViewController::ProvideView() {
    const auto rows = serviceRows(servicesDic, cityDic);
    const double W = view()->W(), rowH = 40, top = 20 + 15 + 10;
    // Removes rows by tag, 880 to 893, one for each possible entry of serviceRows. Clearing all 14
    // matters when the new list is shorter, as the surplus old rows would otherwise remain.
    for (int i = 0; i < 14; ++i)
        if (auto old = view()->viewWithTag(880 + i)) old->removeFromSuperview();
    double bottom = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto row = loadXIB("HomeXIB", 65000);
        // The first row starts below the badge: 20 above it, 15 for its height and 10 after it
        // make 45. Three rows of 40 then start at 45, 85 and 125, and the block ends at 165.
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
    // With no rows the block returns to the height of 100 it was created with and does not
    // collapse around its badge.
    tigongView->setFrame({tigongView->X(), tigongView->Y(), tigongView->W(), rows.empty() ? 100 : bottom});
}

// Runs on each timer tick. The returned value must be stored, since it is the input of the next
// step.
void YTFigureDetailsViewController::animationTimerDidFired() {
    if (!bgimgscrollView) return;
    yidong = driftPicture(*bgimgscrollView, *yidongImgView, yidong);
}

// Links the two nested scroll views and fades the header as the outer one moves. Events from any
// other scroll view are ignored, because their offsets say nothing about the header.
void YTFigureDetailsViewController::scrollViewDidScroll(ScrollView& sv) {
    if (&sv != hidescrollView.get()) return;
    const double y = sv.contentOffset().y;
    // Evaluated on each event, so scrolling back under 236 locks the inner column again.
    scrollView->scrollEnabled = y >= 236;
    // Above 100 the header keeps whatever fade it last had.
    if (y >= 100) basicView->setAlpha((136 - (y - 100)) / 136);
}

void YTFigureDetailsViewController::touchesBegan(Point) {
    if (passportView) {
        // A touch while the passport card is open dismisses it. Dropping the pointer afterwards
        // makes later touches do nothing and lets HuZhaoCilck start with a new card.
        ShowArrow(passportView);
        passportView.reset();
    }
}

void YTFigureDetailsViewController::FeiYongCilck() {
    auto page = std::make_shared<YTPriceDescriptionViewController>();
    // Hands over the city as it is known at this moment, from the cache or from the server.
    page->CityPriceDic = cityDic;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTFigureDetailsViewController::moreCilck() {
    auto page = std::make_shared<YTApplyViewController>();
    page->guideUidStr = guideDic["uid"].stringValue();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTFigureDetailsViewController::PingLunCilck() {
    auto page = std::make_shared<YTVisitorsCommentViewController>();
    page->uidStr = guideDic["uid"].stringValue();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// Collects picture, link, text and title for the share sheet, then gives text messages a content
// of their own. The result comes back through shareFinished, because the page passes itself as the
// receiver.
void YTFigureDetailsViewController::fenxiangCilck() {
    auto& defaults = UserDefaults::standard();
    defaults.setObject("weixinSDK", "YES");
    defaults.synchronize();
    const std::string cover = guideDic["present_photo"].stringValue();
    // An empty cover stays empty and is not run through slaveAddress, so no address is built from
    // nothing.
    const std::string sharedPicture = cover.empty() ? std::string() : YTPhotoScrollViewController::slaveAddress(cover);
    const std::string link = net::RQHttpKit::serverAddress("/wap/guide/getcontent?uid=" +
                                                           percentEncode(guideDic["uid"].stringValue()) + "&&tag=share");
    std::string text = guideDic["present_content"].stringValue();
    // The limit counts UTF-16 units, not bytes, so Chinese characters are not cut after a third of
    // the length. A text of 80 units keeps 50, and the dots are appended below.
    if (utf16Length(text) > 50) text = utf16Substring(text, 0, 50);
    const std::string title = guideDic["present_title"].stringValue();
    auto params = discover::pageShareParams(text + "...", sharedPicture, link, title);
    // The text message carries the invitation and the download page, no picture.
    params.setContent(SharePlatform::Sms, {kSmsInvitation + Bundle::main().string("appStoreUrl"), "", "", title});
    discover::shareOnSheet(params, sharedAs<discover::ShareOutcome>(this));
}

void YTFigureDetailsViewController::shareFinished(bool ok) { alertString(ok ? "分享成功" : "分享失败"); }

// Serves all three action buttons. The schedule opens without signing in, while the other two need
// an account, so the sign-in test stands after the first branch.
void YTFigureDetailsViewController::ShouCangCilck(const ViewPtr& sender) {
    auto button = std::dynamic_pointer_cast<Button>(sender);
    if (!button) return;
    if (button->tag() == 500) {
        Value guide = guideDic;
        // The page is made from its registered name; if none comes back, the tap has no effect.
        if (auto page = earlier::makeRegisteredScreen("YTScheduleViewController", Value::object({{"guideDic", guide}})))
            if (auto nav = navigationController()) nav->pushViewController(page, true);
        return;
    }
    if (!net::SignedInState::isSignedIn()) return alertShowLoginMsg();
    const bool add = !button->isSelected();
    // The button switches before the server has answered, so the request and both handlers can
    // read the wanted state from it. On failure toggleFailed switches it back; the picture changes
    // only on success.
    button->setSelected(add);
    sendLikeOrFavourite(int(button->tag()), add);
}

// One address serves both directions: "1" adds and "-1" takes back. Tag 501 goes to the like
// address and any other tag to the favourites, so a further button would need a branch of its own.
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

// The answer's content is not used. The picture follows the button, which ShouCangCilck has
// already switched.
void YTFigureDetailsViewController::XiHuanFeiSuccessful(const Value&) {
    auto b = actionButton(501);
    if (auto iv = shoucangView->viewWithTagAs<ImageView>(5504))
        iv->setImage(picture(b && b->isSelected() ? "x9_btn4_1" : "x9_btn4"));
}

// Brings the picture in line with the button and then records the change in the stored user, so
// that viewDidLoad marks the button correctly the next time this guide is opened.
void YTFigureDetailsViewController::collectionSuccessful(const Value&) {
    auto b = actionButton(502);
    const bool selected = b && b->isSelected();
    if (auto iv = shoucangView->viewWithTagAs<ImageView>(5505))
        iv->setImage(picture(selected ? "x9_btn5_1" : "x9_btn5"));
    // Asked again because the user may have signed out while the request was under way; there is
    // then no stored user to patch.
    if (!net::SignedInState::isSignedIn()) return;
    const std::string list = earlier::favouritesAfter(net::SignedInState::userField("user_collect"),
                                                      guideDic["uid"].stringValue(), selected);
    net::SignedInState::patchUser("user_collect", list);
}

void YTFigureDetailsViewController::XiHuanFeiFailure(const Value& failure) { toggleFailed(501, failure); }

void YTFigureDetailsViewController::collectionFailure(const Value& failure) { toggleFailed(502, failure); }

// Undoes the switch that ShouCangCilck made in advance. The picture needs no undoing, as only the
// success handlers change it.
void YTFigureDetailsViewController::toggleFailed(int tag, const Value& failure) {
    if (auto b = actionButton(tag)) b->setSelected(!b->isSelected());
    // This code triggers LoginLoadData and asks the user to try again. The failed request is not
    // repeated here, so the button must already be back in its old state for the next tap to send
    // the same wish.
    if (failure["errCode"].stringValue() == "0107") {
        LoginLoadData();
        return alertShowWithMsg("操作失败，请重试!");
    }
    alertShowWithMsg(format("%@", failure["msg"]));
}

// Opens the full-screen viewer at the tapped photo. Each photo contributes exactly one entry to
// the list, so the positions match the card numbers in the tags.
void YTFigureDetailsViewController::JingCaiCilck(const ViewPtr& sender) {
    Value list = Value::array();
    for (const auto& p : marvellousArray.items()) list.push(p["img"].stringValue());
    // Besides having nothing to show, an empty list would give the clamp below an upper bound of
    // -1 under a lower bound of 0, which std::clamp does not allow.
    if (list.count() == 0) return;
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->imgArray = list;
    // Tag 702 gives index 2. The clamp covers a list that has become shorter since the cards were
    // made: with two photos left, the same tag opens index 1.
    viewer->imgIndex = std::clamp<int64_t>(sender->tag() - 700, 0, int64_t(list.count()) - 1);
    viewer->isWonderful = "jingcai";
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    presentViewController(viewer, true);
}

// Tag 800 pushes the page with the basic data; the other button lays a passport card over this
// page, which stays until touchesBegan removes it.
void YTFigureDetailsViewController::HuZhaoCilck(const ViewPtr& sender) {
    if (sender->tag() == 800) {
        auto page = std::make_shared<YTFigure_DetailedViewController>();
        // The guide's data may not have arrived yet, so the next page receives an empty object and
        // can still look up its keys.
        page->gurebasicDic = gurebasicDic.isObject() ? gurebasicDic : Value::object();
        if (auto nav = navigationController()) nav->pushViewController(page, true);
        return;
    }
    auto root = view();
    // Another tap while a card is still open replaces that card, so two never lie on top of each
    // other.
    if (passportView) passportView->removeFromSuperview();
    passportView = std::make_shared<View>(root->bounds());
    // The overlay starts fully transparent, and nothing in this method raises its alpha before it
    // is handed to HideArrow at the end. It is filled completely before that.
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
        // The opposite sign tilts this stamp the other way from the avatar in the comment block.
        iv->setTransform(AffineTransform::rotation(-0.17453));
    }
    // Sets colour and text together and passes over a label the nib does not have, so a missing
    // tag costs one line of the card and nothing more.
    auto grey = [&](int tag, const std::string& text) {
        if (auto l = card->viewWithTagAs<Label>(tag)) {
            l->textColor = Color::gray();
            l->setText(text);
        }
    };
    grey(1004, guideDic["realName"].stringValue());
    // user_id is handled as a phone number here and goes through maskedPhone before it is shown.
    grey(1005, maskedPhone(guideDic["user_id"].stringValue()));
    grey(1006, "已验证");
    grey(1007, dayOfMillis(guideDic["pasp_time"], "yyyy-MM-dd"));
    if (auto iv = card->viewWithTagAs<ImageView>(1008)) iv->setImage(picture("bepay_part2"));
    HideArrow(passportView);
}

// Opens a conversation after two checks: the user must be signed in and must not be the guide
// shown. The order matters, since the uid compared in the second check belongs to a signed-in
// user.
void YTFigureDetailsViewController::chatCilck() {
    if (!net::SignedInState::isSignedIn()) return alertShowLoginMsg();
    if (net::SignedInState::userField("uid") == guideDic["uid"].stringValue()) return alertShowWithMsg("不能与自己聊天");
    const std::string chatter = guideDic["hx_id"].stringValue();
    // The partner's record comes from two sources: personal fields from the guide's answer, city
    // and chat id from the value the page was opened with. Keys that are absent are left out and
    // not stored as null.
    Value user = Value::object();
    for (const char* k : {"uid", "realName", "back_order", "accType", "icon"})
        if (gurebasicDic.has(k)) user.set(k, gurebasicDic[k]);
    for (const char* k : {"area_city", "hx_id"})
        if (guideDic.has(k)) user.set(k, guideDic[k]);
    // Registered before the chat page is created, so the partner's name and picture can be found
    // from the moment it opens.
    discover::setConversationPartner(chatter, user);
    if (auto nav = navigationController()) nav->pushViewController(ChatViewController::initWithChatter(chatter, false), true);
}

// Applies the same two checks as chatCilck, in the same order, and then passes on everything known
// about guide and city.
void YTFigureDetailsViewController::reserveCilck() {
    if (!net::SignedInState::isSignedIn()) return alertShowLoginMsg();
    if (net::SignedInState::userField("uid") == guideDic["uid"].stringValue()) return alertShowWithMsg("不能预订自己");
    auto page = std::make_shared<YTSelectPaymentViewController>();
    // By now guideDic also holds the service and title that Successful merged into it, so the
    // payment page gets more than this page was opened with.
    page->guideDic = guideDic;
    // Before the city's answer has arrived an empty object is passed, which the next page can
    // query like a real one.
    page->cityDic = cityDic.isObject() ? cityDic : Value::object();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}
