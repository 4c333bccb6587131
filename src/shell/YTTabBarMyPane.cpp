// The my pane of the root screen: header with the blurred avatar, name, edit,
// sign-in and points-mall buttons, the four menu rows, and the guide-status
// rules for the bar's right button and the edit button.

#include <algorithm>

#include "account/YTCollectViewController.h"
#include "account/YTCouponViewController.h"
#include "account/YTEditDataViewController.h"
#include "account/YTMallViewController.h"
#include "account/YTSetUpViewController.h"
#include "guide/YTGuideApplicationViewController.h"
#include "guide/YTGuideTwoViewController.h"
#include "guide/YTGuide_DataViewController.h"
#include "net/SignedInState.h"
#include "orders/YTOrder15ViewController.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/TextField.h"
#include "screenkit/NibParts.h"
#include "screenkit/ViewHelpers.h"
#include "shell/YTTabBarViewController.h"

using namespace plat;

namespace {

// Each of these two tags does double duty: it is the key a part is registered under in ensureNibs
// and passed to loadXIB, and the tag of that part's root view.
constexpr int64_t kHeaderTag = 50000;
constexpr int64_t kCardTag = 20000;
const Color kPaneGrey = Color::rgb(230, 230, 230);
const Color kLineGrey = Color::rgb(216, 216, 216);
const Color kRowText = Color::rgb(50, 50, 50);

// What the pane shows and opens for a guide status.
struct GuideLook {
    // Keep means the name label is left with whatever text it had, because neither buildMyPane nor
    // MyRefresh has a branch for it.
    enum class Name { Nick, Real, Keep };
    Name name;
    const char* rightTitle;
    const char* editText;
};

// A status not listed, the empty string included, falls through to the last line. So "12" gives
// the nickname and the application title, "21" gives the real name and the guide-centre title, and
// "" gives the guide texts but leaves the name alone.
GuideLook guideLook(const std::string& status) {
    if (status == "10" || status == "12") return {GuideLook::Name::Nick, "申请成为小九", "编辑个人资料"};
    if (status == "11" || status == "21" || status == "22") return {GuideLook::Name::Real, "向导中心", "编辑向导资料"};
    return {GuideLook::Name::Keep, "向导中心", "编辑向导资料"};
}

// Read from the signed-in state at each call and not cached, so texts and actions follow a status
// that changed while the pane stayed alive.
std::string guideStatus() { return net::SignedInState::userField("guide_status"); }

// Sets only what the header buttons share. Pictures, titles and targets are put on by buildMyPane,
// which finds the buttons again by tag.
ButtonPtr makeHeaderButton(Rect frame, int64_t tag) {
    auto b = std::make_shared<Button>(frame);
    b->setTag(tag);
    b->setTitleColor(Color::white());
    b->titleLabel()->font = Font::system(14);
    return b;
}

// The header of the my pane: background, shade, avatar, name, edit button,
// sign-in and points-mall buttons.
ViewPtr buildMyHeader() {
    // Laid out for a 320 point width; buildMyPane later gives the header a W by W frame. The shade
    // is added after the background and before the avatar, so it covers the former and not the
    // latter.
    auto header = std::make_shared<View>(Rect{0, 0, 320, 320});
    header->setTag(kHeaderTag);
    auto bg = std::make_shared<ImageView>(Rect{0, 0, 320, 320});
    bg->setTag(5000);
    header->addSubview(bg);
    auto shade = std::make_shared<ImageView>(Rect{0, 0, 320, 320});
    shade->setTag(5005);
    header->addSubview(shade);
    auto avatar = std::make_shared<ImageView>(Rect{120, 84, 80, 80});
    avatar->setTag(5002);
    header->addSubview(avatar);
    auto name = std::make_shared<Label>(Rect{0, 174, 320, 24});
    name->setTag(5003);
    header->addSubview(name);
    // Tag 5004 lasts only until buildMyPane has found the button and replaced the tag with
    // kEditTag.
    header->addSubview(makeHeaderButton({100, 208, 120, 30}, 5004));
    header->addSubview(makeHeaderButton({0, 270, 160, 50}, 5006));
    header->addSubview(makeHeaderButton({160, 270, 160, 50}, 5007));
    return header;
}

// The sign-in result card: result line, points line, close button.
ViewPtr buildSignInCard() {
    auto card = std::make_shared<View>(Rect{0, 0, 254, 200});
    card->setTag(kCardTag);
    card->setBackgroundColor(Color::white());
    // The result and points lines are buttons because a button can carry a picture with its text.
    // SignInSuccessful fills both in and gives a target only to the close button, tag 2003.
    auto result = std::make_shared<Button>(Rect{0, 24, 254, 40});
    result->setTag(2000);
    result->titleLabel()->font = Font::system(18);
    card->addSubview(result);
    auto points = std::make_shared<Button>(Rect{47, 84, 160, 40});
    points->setTag(2002);
    points->setTitleColor(Color::white());
    points->titleLabel()->font = Font::system(15);
    card->addSubview(points);
    auto close = std::make_shared<Button>(Rect{77, 144, 100, 36});
    close->setTag(2003);
    close->setTitle("确定");
    close->setTitleColor(Color::rgb(27, 159, 252));
    card->addSubview(close);
    return card;
}

// A part already registered under the same name and tag is kept, so repeated calls do no harm. The
// sign-in card is registered here as well, long before SignInSuccessful loads it.
void ensureNibs() {
    if (!NibParts::has("MyXIB", kHeaderTag)) NibParts::add("MyXIB", kHeaderTag, buildMyHeader);
    if (!NibParts::has("ChoiceXIB", kCardTag)) NibParts::add("ChoiceXIB", kCardTag, buildSignInCard);
}

// A menu row's text: a non-interactive field with the row's picture at its
// left end and the arrow at its right.
std::shared_ptr<TextField> rowField(double width, const std::string& picture, const std::string& title) {
    // The field is inset by 10 points on both sides, so a 320 point row gets a 300 point field. It
    // is switched off for touches and editing, as it serves only to draw picture, text and arrow
    // in one line.
    auto field = std::make_shared<TextField>(Rect{10, 0, width - 20, 50});
    field->setUserInteractionEnabled(false);
    field->setEnabled(false);
    field->font = Font::system(15);
    field->textColor = kRowText;
    field->setText(title);
    field->setLeftView(std::make_shared<ImageView>(imageNamed(picture)));
    field->leftViewMode = TextFieldViewMode::Always;
    field->setRightView(std::make_shared<ImageView>(imageNamed("icon_more")));
    field->rightViewMode = TextFieldViewMode::Always;
    return field;
}

ViewPtr line(Rect frame) {
    auto l = std::make_shared<View>(frame);
    l->setBackgroundColor(kLineGrey);
    return l;
}

}  // namespace

// ---- layout ----

void YTTabBarViewController::buildMyPane() {
    // Has to run before loadXIB below, which looks the header up under the name and tag registered
    // here.
    ensureNibs();
    auto root = view();
    const double W = root->bounds().width();
    const double H = root->bounds().height();

    // Page 3 of the horizontal scroll view: with W = 320 the pane starts at x = 960, the offset
    // showPane(3) scrolls to. It starts at y = 0, so the header runs beneath the navigation bar.
    myView = std::make_shared<View>(Rect{W * 3, 0, W, H});
    myView->setBackgroundColor(kPaneGrey);
    scrollView->addSubview(myView);

    myScrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H - 40});
    myScrollView->bounces = false;
    myScrollView->showsVerticalScrollIndicator = false;
    // The outer scrollView has this same controller as its delegate, so a scroll callback has to
    // tell the two apart. tintMyBar avoids the question by reading myScrollView itself.
    myScrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    myView->addSubview(myScrollView);

    auto header = loadXIB("MyXIB", kHeaderTag);
    if (!header) header = buildMyHeader();
    // The header is a square as wide as the screen; clipping keeps the aspect-filled background
    // from spilling over the menu rows.
    header->setFrame({0, 0, W, W});
    header->setClipsToBounds(true);
    myScrollView->addSubview(header);

    ismyYanZhengImgView = header->viewWithTagAs<ImageView>(5000);
    // A header loaded without the expected tag still gets its view, made here, so the member is
    // never null afterwards. The avatar, name and edit button below are handled the same way.
    if (!ismyYanZhengImgView) {
        ismyYanZhengImgView = std::make_shared<ImageView>(Rect{0, 0, W, W});
        header->addSubview(ismyYanZhengImgView);
    }
    ismyYanZhengImgView->setContentMode(ContentMode::ScaleAspectFill);
    if (auto shade = header->viewWithTagAs<ImageView>(5005))
        shade->setImage(imageNamed("pub_bj11"));

    myNameImgView = header->viewWithTagAs<ImageView>(5002);
    if (!myNameImgView) {
        myNameImgView = std::make_shared<ImageView>(Rect{W / 2 - 40, 84, 80, 80});
        header->addSubview(myNameImgView);
    }
    myNameImgView->setBackgroundColor(Color::rgb(200, 200, 200));
    myNameImgView->setContentMode(ContentMode::ScaleAspectFill);
    // Half the height makes a circle, 40 for the 80 point avatar, and only together with the
    // clipping set next.
    myNameImgView->setCornerRadius(myNameImgView->H() / 2);
    myNameImgView->setClipsToBounds(true);
    myNameImgView->setBorderWidth(2);
    myNameImgView->setBorderColor(Color::white());
    myNameImgView->setUserInteractionEnabled(true);
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(this, &YTTabBarViewController::handleSingleTap);
    myNameImgView->addGestureRecognizer(tap);

    myNameLab = header->viewWithTagAs<Label>(5003);
    if (!myNameLab) {
        myNameLab = std::make_shared<Label>(Rect{0, 174, W, 24});
        header->addSubview(myNameLab);
    }
    myNameLab->font = Font::system(20);
    myNameLab->textColor = Color::white();
    myNameLab->textAlignment = TextAlignment::Center;

    // Unlike the avatar and name, these two have no substitute: a header without one of the
    // buttons simply goes without it.
    for (auto tag : {kSignInTag, kMallTag}) {
        auto b = header->viewWithTagAs<Button>(tag);
        if (!b) continue;
        b->setImage(imageNamed(tag == kSignInTag ? "person_main_pic_qd" : "person_main_pic_jf"));
        b->setTitle(std::string(tag == kSignInTag ? "  签到" : "  积分商城"));
        b->addTarget(this, &YTTabBarViewController::MySumCilck, TouchUpInside);
    }

    // Avatar and name as stored now; the blur follows the picture.
    const Value user = net::SignedInState::user();
    // Stands in until the load below delivers, and stays if there is no address or the picture
    // cannot be loaded.
    myNameImgView->setImage(imageNamed("me_pass_img1"));
    const std::string icon = user["icon"].stringValue();
    if (!icon.empty()) {
        // The load may finish after the screen is gone or after the stored address has changed.
        // The weak pointer is tested first, before any member is touched; the address test then
        // drops a picture that no longer belongs to the user shown.
        std::weak_ptr<ViewController> weak = weak_from_this();
        ImageLoader::shared().load(icon, [weak, this, icon](ImagePtr picture) {
            if (!weak.lock() || net::SignedInState::userField("icon") != icon) return;
            if (picture) myNameImgView->setImage(picture);
            // Passed on even when null, which empties the background instead of leaving an older
            // blur there.
            setBlurredBackground(picture);
        });
    }
    const auto look = guideLook(guideStatus());
    if (look.name == GuideLook::Name::Nick) myNameLab->setText(user["nickName"].stringValue());
    if (look.name == GuideLook::Name::Real) myNameLab->setText(user["realName"].stringValue());

    // The edit button carries the dispatch tag; its text is a field on top.
    myEditBtn = header->viewWithTagAs<Button>(5004);
    if (!myEditBtn) {
        myEditBtn = std::make_shared<Button>(Rect{W / 2 - 60, 208, 120, 30});
        header->addSubview(myEditBtn);
    }
    // Must come after the lookup by 5004 above. From here on MySumCilck recognises the button by
    // this tag.
    myEditBtn->setTag(kEditTag);
    myEditBtn->addTarget(this, &YTTabBarViewController::MySumCilck, TouchUpInside);
    myEditBtn->setTitle(std::string());
    myEditBtn->setBackgroundImage(imageNamed("pub_bj11"));
    myEditBtn->setCornerRadius(myEditBtn->H() / 2);
    myEditBtn->setClipsToBounds(true);  // the background picture follows the rounded corners
    myEditBtn->setBorderWidth(1);
    myEditBtn->setBorderColor(Color::white(1, 0.6));
    // Its tag lets applyGuideStatusTexts find the field later and change the wording. Touches are
    // off so that a tap reaches the button underneath.
    auto editText = std::make_shared<TextField>(Rect{5, 0, myEditBtn->W() - 10, myEditBtn->H()});
    editText->setTag(kEditTextTag);
    editText->setUserInteractionEnabled(false);
    editText->setEnabled(false);
    editText->textColor = Color::white();
    editText->font = Font::system(13);
    editText->textAlignment = TextAlignment::Center;
    // Only a first wording; applyGuideStatusTexts replaces it by guide status once the pane is
    // shown.
    editText->setText("编辑个人资料");
    editText->setRightView(std::make_shared<ImageView>(imageNamed("person_main_pic_bjgrzl")));
    editText->rightViewMode = TextFieldViewMode::Always;
    myEditBtn->addSubview(editText);

    // Menu rows: orders; coupons and favourites joined; settings.
    struct Row {
        int64_t tag;
        const char* picture;
        const char* title;
    };
    const Row rows[4] = {{kOrdersTag, "person_main_pic_dd", "  我的订单"},
                         {kCouponsTag, "person_main_pic_yhq", "  优惠券"},
                         {kFavouritesTag, "person_main_pic_sc", "  我的收藏"},
                         {kSettingsTag, "person_main_pic_setting", "  设置"}};
    // With W = 320 the header ends at 320 and the rows start at 335, 405, 455 and 525: 20 points
    // between groups, none between coupons and favourites.
    double y = header->endY() + 15;
    for (int i = 0; i < 4; ++i) {
        auto row = std::make_shared<View>(Rect{0, y, W, 50});
        row->setBackgroundColor(Color::white());
        // Row 1 draws no bottom line because row 2 begins right there with its own top line. That
        // line is inset by 30 points, so it reads as a divider inside one group and not as the
        // edge of a new one.
        row->addSubview(line({i == 2 ? 30.0 : 0.0, 0, i == 2 ? W - 30 : W, 1}));
        if (i != 1) row->addSubview(line({0, 49, W, 1}));
        row->addSubview(rowField(W, rows[i].picture, rows[i].title));
        // Added last so that the clear button lies over the text field and takes taps on the whole
        // row; its tag selects the screen in MySumCilck.
        auto button = std::make_shared<Button>(Rect{0, 0, W, 50});
        button->setBackgroundColor(Color::clear());
        button->setTag(rows[i].tag);
        button->addTarget(this, &YTTabBarViewController::MySumCilck, TouchUpInside);
        row->addSubview(button);
        myScrollView->addSubview(row);
        y = row->endY() + (i == 1 ? 0 : 20);
    }
    // Takes back the gap added after the last row, then leaves 60 points of room below it. For W =
    // 320, y ends at 595 and the content is 635 high.
    myScrollView->setContentSize({W, y - 20 + 60});
}

void YTTabBarViewController::tintMyBar() {
    // The bar is clear over the header at rest; as the header scrolls under
    // it the bar darkens, so the avatar passes beneath it rather than behind
    // the white right button.
    if (!myScrollView || !navView) return;
    const double barH = navView->H();
    // With a bar 64 high, an offset of 16 gives 0.25 and anything from 64 up gives 1. Negative
    // offsets clamp to 0, and a bar without height is not divided by.
    const double shown = barH > 0 ? std::clamp(myScrollView->contentOffset().y / barH, 0.0, 1.0) : 0.0;
    navView->setBackgroundColor(shown > 0 ? Color::white(0.12, shown) : Color::clear());
}

void YTTabBarViewController::setBlurredBackground(const ImagePtr& picture) {
    // The picture is only remembered if the pane is not showing; showPane calls applyBlurIfShown
    // again when the user gets there.
    blurWanted_ = picture;
    applyBlurIfShown();
}

// A blur costs tens of milliseconds: none for a pane nobody sees, and none
// again while the picture stays the same.
void YTTabBarViewController::applyBlurIfShown() {
    if (index_tab != 3 || !ismyYanZhengImgView) return;
    // blurDone_ is needed because null is a valid picture here: without it, a first request for an
    // empty background would look already done. The comparison is by pointer, so another image
    // object counts as new even if it looks the same.
    if (blurDone_ && blurWanted_ == blurShown_) return;
    blurShown_ = blurWanted_;
    blurDone_ = true;
    ismyYanZhengImgView->setImage(blurShown_ ? ImageHelpers::blurredImageWithRadius(blurShown_, 3, 2, Color::clear())
                                             : nullptr);
}

// ---- refresh ----

void YTTabBarViewController::MyRefresh() {
    // The avatar view exists only once buildMyPane has run, so an earlier call has nothing to
    // fill.
    if (!myNameImgView) return;
    const Value user = net::SignedInState::user();
    const std::string icon = user["icon"].stringValue();
    if (icon.empty()) {
        // The default avatar is drawn centred at its own size. The other branch has to set aspect
        // fill again, since the mode would otherwise stay after a user without a picture.
        myNameImgView->setContentMode(ContentMode::Center);
        myNameImgView->setImage(imageNamed("moRenTouXiang"));
        setBlurredBackground(imageNamed("myIconBgImg"));
    } else {
        myNameImgView->setContentMode(ContentMode::ScaleAspectFill);
        // Cleared at once, so the former picture is not shown against new user data while the load
        // runs.
        myNameImgView->setImage(nullptr);
        std::weak_ptr<ViewController> weak = weak_from_this();
        ImageLoader::shared().load(icon, [weak, this, icon](ImagePtr picture) {
            // A later refresh for another address has taken over.
            if (!weak.lock() || net::SignedInState::userField("icon") != icon) return;
            // A picture that cannot be loaded leaves the avatar without one and
            // the background empty.
            if (picture) myNameImgView->setImage(picture);
            setBlurredBackground(picture);
        });
    }
    const auto look = guideLook(user["guide_status"].stringValue());
    if (look.name == GuideLook::Name::Nick) myNameLab->setText(user["nickName"].stringValue());
    if (look.name == GuideLook::Name::Real) myNameLab->setText(user["realName"].stringValue());
    // The right button belongs to the bar shared by all four panes. Writing the guide title while
    // another pane shows would overwrite that pane's own title.
    if (index_tab == 3) applyGuideStatusTexts();
}

void YTTabBarViewController::applyGuideStatusTexts() {
    // The title goes on before fitRightButton, which measures the button's current title. The bar
    // is updated even if the edit button does not exist yet.
    const auto look = guideLook(guideStatus());
    nav_rightBtn->setTitle(std::string(look.rightTitle));
    fitRightButton();
    if (!myEditBtn) return;
    if (auto text = myEditBtn->viewWithTagAs<TextField>(kEditTextTag))
        text->setText(look.editText);
}

// ---- actions ----

void YTTabBarViewController::openGuideRightButton() {
    // "10" and "12" carry the same title on the button but act differently: "10" opens the
    // application form, "12" only tells the user that it is under review. Any other status opens
    // the guide screen.
    const std::string status = guideStatus();
    if (status == "10")
        pushScreen(std::make_shared<YTGuideApplicationViewController>());
    else if (status == "12")
        alertShowWithMsg("正在审核中");
    else
        pushScreen(std::make_shared<YTGuideTwoViewController>());
}

// Shared by the edit button and a tap on the avatar. The split is not the one in guideLook: "22"
// looks like "11" and "21" there, but here it gets a notice instead of the guide data form, which
// also serves unknown statuses.
void YTTabBarViewController::openEditOrAvatar() {
    const std::string status = guideStatus();
    if (status == "10" || status == "12")
        pushScreen(std::make_shared<YTEditDataViewController>());
    else if (status == "22")
        alertShowWithMsg("你的资料正在审核中");
    else
        pushScreen(std::make_shared<YTGuide_DataViewController>());
}

void YTTabBarViewController::handleSingleTap(GestureRecognizerPtr) { openEditOrAvatar(); }

// One target for the header buttons and the menu rows, told apart by tag alone. A new button needs
// a tag set in buildMyPane and a case here; an unknown tag does nothing.
void YTTabBarViewController::MySumCilck(ViewPtr sender) {
    if (!sender) return;
    switch (sender->tag()) {
        case kEditTag: openEditOrAvatar(); break;
        case kSignInTag: SignInLoadDatas(); break;
        case kMallTag: pushScreen(std::make_shared<YTMallViewController>()); break;
        case kOrdersTag: pushScreen(std::make_shared<YTOrder15ViewController>()); break;
        case kCouponsTag: pushScreen(std::make_shared<YTCouponViewController>()); break;
        case kFavouritesTag: pushScreen(std::make_shared<YTCollectViewController>()); break;
        case kSettingsTag: pushScreen(std::make_shared<YTSetUpViewController>()); break;
        default: break;
    }
}

// ---- sign-in for points ----

void YTTabBarViewController::SignInLoadDatas() {
    // The answer comes back to SignInSuccessful or SignInFailure; nothing on the pane changes
    // until then.
    Value args = Value::object({{"uid", net::SignedInState::userField("uid")}, {"integralType", "1"}});
    net::RQHttpKit::AsyncRequestApi("/personal/updateIntegral", "POST", paramDic(args), self(),
                                    handler(&YTTabBarViewController::SignInSuccessful),
                                    handler(&YTTabBarViewController::SignInFailure), view());
}

void YTTabBarViewController::SignInSuccessful(const Value& answer) {
    // A card still up from an earlier sign-in is taken away first, so overlays do not pile up and
    // the member always refers to the one on screen.
    if (qianDaoView) qianDaoView->removeFromSuperview();
    auto root = view();
    qianDaoView = std::make_shared<View>(root->bounds());
    // Starts fully transparent and is already in the hierarchy, in front, when it is handed to
    // HideArrow. qiandaoCilck passes the same view to ShowArrow on closing.
    qianDaoView->setAlpha(0);
    auto fill = std::make_shared<ImageView>(Rect{0, 0, root->bounds().width(), root->bounds().height()});
    fill->setImage(imageNamed("pub_bj11"));
    // The full-size picture accepts touches, so a tap beside the card ends here and does not press
    // something on the pane below.
    fill->setUserInteractionEnabled(true);
    qianDaoView->addSubview(fill);
    root->addSubview(qianDaoView);
    root->bringSubviewToFront(qianDaoView);
    HideArrow(qianDaoView);

    auto card = loadXIB("ChoiceXIB", kCardTag);
    if (!card) card = buildSignInCard();
    const double W = root->bounds().width();
    const double cardH = card->H();
    // Margins of 33 on each side give 254 points on a 320 point screen, the width buildSignInCard
    // lays its buttons out for. With a root height of 568 and a card of 200, y is 184.
    card->setFrame({33, (root->bounds().height() - cardH) / 2, W - 66, cardH});
    card->setCornerRadius(5);
    card->setClipsToBounds(true);
    qianDaoView->addSubview(card);

    if (auto result = card->viewWithTagAs<Button>(2000)) {
        result->setImage(imageNamed("qdcg_tc_pic_cgtb"));
        result->setTitle(std::string(" 签到成功"));
        result->setTitleColor(Color::rgb(27, 159, 252));
    }
    if (auto points = card->viewWithTagAs<Button>(2002)) {
        // The cap insets keep a 5 point edge unstretched, so the picture's border survives being
        // sized to the button.
        points->setBackgroundImage(imageNamed("qdcg_tc_bg_jfs")->withCapInsets({5, 5, 5, 5}));
        points->setTitle(format("获得+%@积分", answer["respBody"]["integralNum"]));
    }
    if (auto close = card->viewWithTagAs<Button>(2003))
        close->addTarget(this, &YTTabBarViewController::qiandaoCilck, TouchUpInside);
}

void YTTabBarViewController::SignInFailure(const Value& failure) {
    // On this code a login is started and the user is asked to sign in for points again; the
    // failed request is not repeated from here.
    if (failure["errCode"].stringValue() == "0107") {
        LoginLoadData();
        alertShowWithMsg("签到失败,请重新签到");
        return;
    }
    // A failure without a body is reported as a lost connection. A text body is shown as it is,
    // and any other kind in its printed form.
    const Value& body = failure["respBody"];
    if (body.isNull())
        alertShowWithMsg("网络连接失败");
    else
        alertShowWithMsg(body.isString() ? body.stringValue() : body.description());
}

void YTTabBarViewController::qiandaoCilck(ViewPtr) {
    if (qianDaoView) ShowArrow(qianDaoView);
}

// Adds nothing to the base class handling; in particular, a points sign-in that led to the login
// is not sent again.
void YTTabBarViewController::LoginSuccessful(const Value& answer) { YTBaseViewController::LoginSuccessful(answer); }
