/*
 * Lets a guide view and edit their profile and submit it for approval. LoadDatas fetches the
 * record, Successful spreads it over the members and GuideProfileView draws the page from them.
 * The editing pages report back through notifications or callbacks, which update members and the
 * display. Apart from the head photo's upload, edits stay local until PreservationClick has
 * checked them and the save is sent. dataDic keeps the payout accounts as loaded, while wx_openid
 * and aliacc hold the current ones, which tells a bound account from a new one. jiekouIndex names
 * the request to repeat after a new login.
 */
#include "guide/YTGuide_DataViewController.h"

#include "account/YTEditDetailsViewController.h"
#include "guide/YTCancellationViewController.h"
#include "guide/YTGuideBiaoQianViewController.h"
#include "guide/YTGuide_PhotoGalleryViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/http/HttpClient.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Window.h"
#include "screenkit/AppNotifications.h"
#include "screenkit/ViewHelpers.h"
#include "screenkit/WeChatAuth.h"

using namespace plat;

namespace {

const Color kLineGrey = Color::rgb(216, 216, 216);
const Color kLabelGrey = Color::rgb(120, 120, 120);
// Used both to register and to remove the introduction editor's observer, so the two calls must
// keep sharing this one name.
constexpr const char* kEditorNotification = "YTEdit_SexViewController";

ViewPtr hairline(double x, double y, double w) {
    auto v = std::make_shared<View>(Rect{x, y, w, 1});
    v->setBackgroundColor(kLineGrey);
    return v;
}

LabelPtr makeLabel(Rect r, const std::string& text, double size, Color color,
                   TextAlignment align = TextAlignment::Left) {
    auto l = std::make_shared<Label>(r);
    l->font = Font::system(size);
    l->textColor = color;
    l->textAlignment = align;
    l->setText(text);
    return l;
}

std::shared_ptr<ImageView> arrow(double W, double y, double h) {
    // Eight points wide and 15 from the right edge, hence W - 23. In a row 50 high it starts 18
    // below the row's top.
    auto more = std::make_shared<ImageView>(Rect{W - 23, y + (h - 14) / 2, 8, 14});
    more->setImage(imageNamed("icon_more"));
    more->setContentMode(ContentMode::ScaleAspectFit);
    return more;
}

std::shared_ptr<ImageView> divider(double y, double W) {
    auto d = std::make_shared<ImageView>(Rect{15, y, W - 30, 1});
    d->setImage(imageNamed("all_main_xx"));
    d->setBackgroundColor(kLineGrey);
    return d;
}

std::string percent(const std::string& s) { return formUrlEncodeComponent(s); }

// A WeChat open API answer: a JSON object, or null.
Value parseObject(const HttpResponse& r) {
    // An unsuccessful status and a body that is not a JSON object both become null, so callers
    // need a single isObject test for them.
    if (!r.ok()) return Value();
    auto v = Value::parse(r.body);
    return v && v->isObject() ? *v : Value();
}

}  // namespace

YTGuide_DataViewController::~YTGuide_DataViewController() {
    // Drops what is still registered for this page, including the tag and picture observers, which
    // stay in place after they fire. The cast gives the same base pointer as in the other
    // removeObserver calls.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTGuide_DataViewController::viewDidLoad() {
    photoFlow_ = std::make_shared<PhotoPickFlow>(PhotoPickFlow::Options{
        PhotoPickFlow::Choice::ByTitle,
        [this] {
            // The crop area is a full-width square 100 points from the top, for example 375 x 375
            // on a screen 375 wide.
            const double width = Screen::size().width;
            return Rect{0, 100, width, width};
        },
        [this](const ImagePtr& image) { cropped(image); },
        true});
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("向导资料", kLeftBack, kRightText));
    nav_rightBtn->setTitle("提交审核");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    nav_rightBtn->setImage(nullptr);
    // The page shows just its bar until the answer arrives, because the sections are first built
    // in Successful.
    LoadDatas();
}

// ---- loading ----

void YTGuide_DataViewController::LoadDatas() {
    // Set before the request goes out, so that LoginSuccessful knows what to repeat if the login
    // turns out to have lapsed.
    jiekouIndex = kLoad;
    net::RQHttpKit::AsyncRequestApi("/Guide15/Guide15UpdateList", "POST", Value(), self(),
                                    handler(&YTGuide_DataViewController::Successful),
                                    handler(&YTGuide_DataViewController::Failure), view());
}

void YTGuide_DataViewController::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    // Falls back to an empty object, so that the later reads and set calls have an object to work
    // on when the answer lacks one.
    dataDic = body["ls"].isObject() ? body["ls"] : Value::object();
    biaoQianArray = Value::array();
    for (const auto& t : body["lsTig"].items())
        if (t.isObject()) biaoQianArray.push(t);
    pictureIMGAry = Value::array();
    // Only the addresses are kept. The album page and saveArguments both work with plain strings,
    // not with the server's picture records.
    for (const auto& p : body["lsImg"].items()) pictureIMGAry.push(p["imgUrl"].stringValue());
    // The id is taken from the first picture record and goes back to the server unchanged with the
    // save.
    userphotoId = body["lsImg"][size_t(0)]["userphotoId"].stringValue();
    fis_photeUrl = dataDic["fis_phote"].stringValue();
    present_photoUrl = dataDic["present_photo"].stringValue();
    // The payout values are copied out of dataDic because they may change on this page, while the
    // loaded ones must stay readable there: GuideProfileView and PreservationClick ask dataDic
    // what the server already holds.
    weixin_nickName = dataDic["weixin_nickName"].stringValue();
    aliacc = dataDic["aliacc"].stringValue();
    wx_openid = dataDic["wx_openid"].stringValue();
    GuideProfileView();
}

void YTGuide_DataViewController::Failure(const Value& failure) { failed(failure); }

void YTGuide_DataViewController::failed(const Value& failure) {
    // When a new login takes over, the failure is not reported; LoginSuccessful carries on with
    // the request that was interrupted.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTGuide_DataViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Each repeat builds its request again from the members, so edits are not lost by the login.
    // The upload can be repeated because ImgData keeps the picture's bytes.
    switch (jiekouIndex) {
        case kLoad: return LoadDatas();
        case kSave: return submitLoadDatas();
        case kUpload: return imgLoadData();
        default: return;
    }
}

// ---- building ----

double YTGuide_DataViewController::addHeading(const ViewPtr& section, const std::string& title,
                                              const std::string& hint, int64_t tag) {
    // Puts a tappable title row 50 high at the top of a section. Without a hint it gets neither
    // hint text nor arrow.
    const double W = section->W();
    auto tapArea = std::make_shared<Button>(Rect{0, 0, W, 50});
    tapArea->setTag(tag);
    tapArea->addTarget(this, &YTGuide_DataViewController::myGuideCilck, TouchUpInside);
    section->addSubview(tapArea);
    // The row's texts lie inside its tap area: a tap on them is a tap on the row.
    tapArea->addSubview(makeLabel({15, 0, 150, 50}, title, 15, kLabelGrey));
    if (!hint.empty()) {
        tapArea->addSubview(makeLabel({W - 150, 0, 120, 50}, hint, 13, Color::rgb(150, 150, 150), TextAlignment::Right));
        tapArea->addSubview(arrow(W, 0, 50));
    }
    // The height used so far, from which the caller goes on placing its own content.
    return 50;
}

// Draws the whole page anew from dataDic and the members, so a change must be stored there before
// this is called. The old scroll view is thrown away with its subviews, and the label, field and
// photo members are pointed at the new ones. The new scroll view starts at the top.
void YTGuide_DataViewController::GuideProfileView() {
    auto root = view();
    const double W = root->W(), H = root->H();
    if (scrollView) scrollView->removeFromSuperview();
    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, H - kBarHeight});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->accessibilityIdentifier = "guideData";
    // Inserted at the bottom of the stack so that the bar, added once in viewDidLoad, stays above
    // it after each redraw.
    root->insertSubview(scrollView, 0);
    // Tells firstFailedCheck that the page has been drawn from loaded data.
    built = true;

    double y = 15;
    // Opens a section at the current y without moving y on. The height is provisional where the
    // content is not yet measured; closeSection sets the final one. A section must be closed
    // before the next is opened, or both would start at the same place.
    auto addSection = [&](double height) {
        auto s = std::make_shared<View>(Rect{0, y, W, height});
        s->setBackgroundColor(Color::white());
        scrollView->addSubview(s);
        return s;
    };
    // Draws the two edge lines only now, as the lower one depends on the final height, and leaves
    // a gap of 20 before the next section.
    auto closeSection = [&](const ViewPtr& s, double height) {
        s->setFrame({0, y, W, height});
        s->addSubview(hairline(0, 0, W));
        s->addSubview(hairline(0, height - 1, W));
        y += height + 20;
    };
    auto photoRow = [&](int64_t tag, const std::string& title, const std::string& url, bool round, bool withArrow) {
        auto s = addSection(90);
        auto tapArea = std::make_shared<Button>(Rect{0, 0, W, 90});
        tapArea->setTag(tag);
        tapArea->addTarget(this, &YTGuide_DataViewController::myGuideCilck, TouchUpInside);
        s->addSubview(tapArea);
        tapArea->addSubview(makeLabel({15, 0, 120, 90}, title, 15, kLabelGrey));
        // With an arrow the photo ends 30 points from the right edge, leaving room for it; without
        // one it ends at the usual margin of 15.
        auto photo = std::make_shared<ImageView>(Rect{W - (withArrow ? 30 : 15) - 70, 10, 70, 70});
        photo->setContentMode(ContentMode::ScaleAspectFill);
        photo->setClipsToBounds(true);
        // 35 is half of the 70 point side, which makes the head photo a circle.
        photo->setCornerRadius(round ? 35 : 3);
        setImageWithURL(photo, url, imageNamed("me_pass_img1"));
        tapArea->addSubview(photo);
        if (withArrow) tapArea->addSubview(arrow(W, 0, 90));
        closeSection(s, 90);
        return photo;
    };

    // 1. Head photo.
    headImgView = photoRow(kHeadRow, "头像", dataDic["icon"].stringValue(), true, true);

    // 2. Read-only rows.
    {
        auto s = addSection(200);
        const std::string city = dataDic["area_name"].stringValue() + " " + dataDic["area_country_name"].stringValue();
        const std::pair<const char*, std::string> rows[] = {{"名字", dataDic["realName"].stringValue()},
                                                            {"手机号码", dataDic["user_id"].stringValue()},
                                                            {"服务城市", city},
                                                            {"身份/职业", dataDic["major"].stringValue()}};
        for (int i = 0; i < 4; ++i) {
            // These buttons get no target, so a tap on a read-only row does nothing.
            auto tapArea = std::make_shared<Button>(Rect{0, i * 50.0, W, 50});
            tapArea->setTag(300 + i);
            s->addSubview(tapArea);
            tapArea->addSubview(makeLabel({15, 0, 100, 50}, rows[i].first, 15, kLabelGrey));
            auto value = makeLabel({110, 0, W - 125, 50}, rows[i].second, 14, Color::black(), TextAlignment::Right);
            value->setTag(200 + i);
            tapArea->addSubview(value);
            // The first row needs no line above it because closeSection draws the section's top
            // edge.
            if (i > 0) s->addSubview(hairline(15, i * 50.0, W - 15));
        }
        closeSection(s, 200);
    }

    // 3. Introduction.
    {
        auto s = addSection(50);
        double h = addHeading(s, "个人简介", "编辑资料", kIntroRow);
        const std::string intro = dataDic["present_content"].stringValue();
        // Created even when there is no text, and then not added to the section. firstFailedCheck
        // and saveArguments read the introduction from this label, not from dataDic, so it has to
        // exist and be empty in that case.
        jianjieLab = makeLabel({15, h + 10, W - 30, 0}, "", 14, Color::black());
        jianjieLab->numberOfLines = 0;
        if (!intro.empty()) {
            s->addSubview(divider(h, W));
            // Lines 3 points apart; the label as high as the spaced text needs.
            jianjieLab->setAttributedText(AttributedSpaceStr(3, intro));
            const Size size = jianjieLab->sizeThatFits({W - 30, 10000});
            jianjieLab->setFrame({15, h + 10, W - 30, size.height});
            s->addSubview(jianjieLab);
            // The label's lower edge plus a margin of 10 becomes the height of the section.
            h = jianjieLab->endY() + 10;
        }
        closeSection(s, h);
    }

    // 4. Tags as chips.
    {
        auto s = addSection(50);
        double h = addHeading(s, "个性标签", "编辑标签", kTagsRow);
        if (biaoQianArray.count() > 0) {
            s->addSubview(divider(h, W));
            const Font font = Font::system(14);
            // x and rowY are the place of the next chip, and lastBottom is the lower edge of the
            // latest one, from which the next line and the section height follow.
            double x = 15, rowY = h + 10, lastBottom = rowY;
            for (const auto& tag : biaoQianArray.items()) {
                const std::string text = tag["content"].stringValue();
                const Size sz = labelAutoCalculateRectWith(text, font, {W, 100});
                // The text's measured size plus 10 points on either side and 5 in height.
                const double cw = sz.width + 20, ch = sz.height + 5;
                // Starts a new line when the chip would cross the right margin. With W = 375 the
                // limit is 360: chips 100 wide start at 15, 120 and 225, and a fourth at 330 would
                // end at 430, so it wraps. The test x > 15 keeps a chip too wide for any line from
                // leaving an empty line above it.
                if (x + cw > W - 15 && x > 15) {
                    x = 15;
                    rowY = lastBottom + 5;
                }
                auto chip = std::make_shared<Button>(Rect{x, rowY, cw, ch});
                chip->setTitle(text);
                chip->titleLabel()->font = font;
                chip->setTitleColor(Color::rgb(120, 120, 120));
                chip->setBackgroundColor(Color::rgb(235, 235, 235));
                chip->setCornerRadius(ch / 2);
                // The chips are for show; editing starts from the heading row.
                chip->setUserInteractionEnabled(false);
                s->addSubview(chip);
                x += cw + 5;
                lastBottom = rowY + ch;
            }
            h = lastBottom + 10;
        }
        closeSection(s, h);
    }

    // 5. Passport.
    photoRow(kPassportRow, "护照信息", dataDic["idcard"].stringValue(), false, false);

    // 6. Pictures: home page, cover, then the album, three places at most.
    {
        auto s = addSection(50);
        double h = addHeading(s, "向导照片", "查看相册", kPicturesRow);
        std::vector<std::pair<std::string, std::string>> shown;  // address, badge
        if (!fis_photeUrl.empty()) shown.emplace_back(fis_photeUrl, "jx_bq");
        if (!present_photoUrl.empty()) shown.emplace_back(present_photoUrl, "fm_bq");
        for (const auto& p : pictureIMGAry.items())
            if (!p.stringValue().empty()) shown.emplace_back(p.stringValue(), "");
        // Cuts only this local list. With a home page photo and a cover set, one album picture is
        // still shown, while pictureIMGAry keeps them all for the album page and the save.
        if (shown.size() > 3) shown.resize(3);
        if (!shown.empty()) {
            s->addSubview(divider(h, W));
            // 50 is two margins of 15 and two gaps of 10. With W = 375 a side is about 108.3 and
            // the third picture ends at 360.
            const double side = (W - 50) / 3;
            for (size_t i = 0; i < shown.size(); ++i) {
                auto thumb = std::make_shared<ImageView>(Rect{15 + i * (side + 10), h + 10, side, side});
                thumb->setContentMode(ContentMode::ScaleAspectFill);
                thumb->setClipsToBounds(true);
                thumb->setCornerRadius(3);
                setImageWithURL(thumb, shown[i].first, imageNamed("placeholder"));
                if (!shown[i].second.empty()) {
                    auto badge = std::make_shared<ImageView>(Rect{0, 0, side / 3, side / 3});
                    badge->setImage(imageNamed(shown[i].second));
                    thumb->addSubview(badge);
                }
                s->addSubview(thumb);
            }
            // The picture row plus a margin of 10 above and below it.
            h += 10 + side + 10;
        }
        closeSection(s, h);
    }

    // 7. Payout accounts.
    {
        // 151 is the title of 50, the divider of 1 and two rows of 50, which is also why the rows
        // start at 51.
        auto s = addSection(151);
        s->addSubview(makeLabel({15, 0, 150, 50}, "收款方式", 15, kLabelGrey));
        s->addSubview(divider(50, W));
        // loadedKey names the dataDic entry that decides whether the account is bound; value is
        // what the field displays. They differ once an account has been entered but not yet saved.
        struct Row {
            int64_t rowTag, fieldTag;
            const char *icon, *placeholder, *loadedKey;
            std::string value;
        };
        const Row rows[] = {{kWeiXinRow, kWeiXinField, "pic_wxzf", "  绑定微信(必填)", "wx_openid", weixin_nickName},
                            {kAlipayRow, kAlipayField, "pic_zfbzf", "  绑定支付宝(选填)", "aliacc", aliacc}};
        double rowY = 51;
        for (const auto& r : rows) {
            // Judged by the loaded record, not by the current value. An Alipay account typed in on
            // this page is displayed after a redraw, but its row stays tappable and without the
            // bound mark, so it can still be corrected before the save.
            const bool bound = !dataDic[r.loadedKey].stringValue().empty();
            auto row = std::make_shared<Button>(Rect{0, rowY, W, 50});
            row->setTag(r.rowTag);
            if (!bound) row->addTarget(this, &YTGuide_DataViewController::manyCilck, TouchUpInside);
            row->setUserInteractionEnabled(!bound);
            auto field = std::make_shared<TextField>(Rect{15, 0, W - 30, 50});
            field->setTag(r.fieldTag);
            field->font = Font::system(14);
            field->placeholder = r.placeholder;
            // The field only displays the value and takes no input itself; editing goes through
            // the row button that contains it.
            field->setUserInteractionEnabled(false);
            auto icon = std::make_shared<ImageView>(Rect{0, 0, 24, 24});
            icon->setImage(imageNamed(r.icon));
            icon->setContentMode(ContentMode::ScaleAspectFit);
            field->setLeftView(icon);
            field->leftViewMode = TextFieldViewMode::Always;
            if (!bound) {
                auto more = std::make_shared<ImageView>(Rect{0, 0, 8, 14});
                more->setImage(imageNamed("icon_more"));
                field->setRightView(more);
                field->rightViewMode = TextFieldViewMode::Always;
            }
            if (!r.value.empty()) field->setText("  " + r.value);
            row->addSubview(field);
            auto boundLab = makeLabel({W - 75, 0, 60, 50}, "已绑定", 13, Color::rgb(0, 156, 255), TextAlignment::Right);
            boundLab->setHidden(!bound);
            row->addSubview(boundLab);
            s->addSubview(row);
            s->addSubview(r.rowTag == kWeiXinRow ? hairline(60, rowY + 50, W - 60) : hairline(0, rowY + 50, W));
            rowY += 50;
        }
        closeSection(s, 151);
        // Looked up by tag once the rows are in the scroll view, so that the binding callbacks can
        // change the text without a redraw. The two tags must therefore stay unique within the
        // scroll view.
        weixinTxt = std::dynamic_pointer_cast<TextField>(scrollView->viewWithTag(kWeiXinField));
        zhifubaoTxt = std::dynamic_pointer_cast<TextField>(scrollView->viewWithTag(kAlipayField));
    }

    // 8. Cancellation policy.
    {
        auto s = addSection(50);
        auto tapArea = std::make_shared<Button>(Rect{0, 0, W, 50});
        tapArea->setTag(kPolicyRow);
        tapArea->addTarget(this, &YTGuide_DataViewController::myGuideCilck, TouchUpInside);
        s->addSubview(tapArea);
        tapArea->addSubview(makeLabel({15, 0, 100, 50}, "退订政策", 15, kLabelGrey));
        tapArea->addSubview(arrow(W, 0, 50));
        // Kept in a member because the policy callback replaces its text directly.
        backNameLab = makeLabel({100, 0, W - 130, 50}, dataDic["back_name"].stringValue(), 14, Color::black(),
                                TextAlignment::Right);
        tapArea->addSubview(backNameLab);
        closeSection(s, 50);
    }
    // closeSection has already added a gap of 20 after the last section; that is taken back and 40
    // put in its place.
    scrollView->setContentSize({W, y - 20 + 40});
}

// ---- rows ----

void YTGuide_DataViewController::myGuideCilck(ViewPtr sender) {
    auto nav = navigationController();
    if (!sender || !nav) return;
    // The callbacks below hold the page weakly: one that is called after the page has gone finds
    // nothing to lock and does nothing, and a stored callback does not keep the page alive.
    std::weak_ptr<YTGuide_DataViewController> weak =
        std::static_pointer_cast<YTGuide_DataViewController>(shared_from_this());
    auto& center = NotificationCenter::defaultCenter();
    switch (sender->tag()) {
        case kHeadRow: {
            auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                                       std::string("直接拍照"), std::vector<std::string>{"从相册中选择"});
            // The tag is how actionSheetClickedButtonAtIndex recognises this sheet among others.
            sheet->setTag(kPhotoSheetTag);
            sheet->showInView(view());
            return;
        }
        case kIntroRow: {
            auto editor = std::make_shared<YTEditDetailsViewController>();
            editor->indexAry = YTEditDetailsViewController::kIntroduction;
            editor->neiRongTxt = jianjieLab ? jianjieLab->text() : "";
            nav->pushViewController(editor, true);
            // The observer is normally removed in sexNotif, but leaving the editor without a
            // notification keeps it. Removing it first means that opening the editor again does
            // not leave two, which would redraw the page twice.
            center.removeObserver(static_cast<const ViewController*>(this), kEditorNotification);
            center.addObserver(self(), kEditorNotification, [weak](const Notification& n) {
                if (auto me = weak.lock()) me->sexNotif(n);
            });
            return;
        }
        case kTagsRow: {
            auto picker = std::make_shared<YTGuideBiaoQianViewController>();
            picker->addArray = biaoQianArray;
            nav->pushViewController(picker, true);
            // The picker is already pushed at this point; the flag only stops a second
            // registration. Unlike the introduction's observer, this one stays for the life of the
            // page, since biaoqianNotif does not remove it.
            if (observingTags_) return;
            observingTags_ = true;
            center.addObserver(self(), YTGuideBiaoQianViewController::kChangedNotification,
                               [weak](const Notification& n) {
                                   if (auto me = weak.lock()) me->biaoqianNotif(n);
                               });
            return;
        }
        case kPicturesRow: {
            auto album = std::make_shared<YTGuide_PhotoGalleryViewController>();
            album->fis_photeUrl = fis_photeUrl;
            album->present_photoUrl = present_photoUrl;
            album->pictureIMGAry = pictureIMGAry;
            nav->pushViewController(album, true);
            // Same scheme as for the tags: open the album on each tap, register once.
            if (observingPictures_) return;
            observingPictures_ = true;
            center.addObserver(self(), YTGuide_PhotoGalleryViewController::kChangedNotification,
                               [weak](const Notification& n) {
                                   if (auto me = weak.lock()) me->photGalleryNotif(n);
                               });
            return;
        }
        case kPolicyRow: {
            auto policy = std::make_shared<YTCancellationViewController>();
            policy->back_order = dataDic["back_order"].stringValue();
            nav->pushViewController(policy, true);
            policy->CancellationDic([weak](const Value& chosen) {
                auto me = weak.lock();
                if (!me) return;
                // Both the id and the name go into dataDic: the id for firstFailedCheck and the
                // save, the name so that a later redraw shows the new choice.
                me->dataDic.set("back_order", chosen["id"].stringValue());
                me->dataDic.set("back_name", chosen["name"].stringValue());
                if (me->backNameLab) me->backNameLab->setText(chosen["name"].stringValue());
            });
            return;
        }
        // The passport row has no case above, so tapping it has no effect.
        default: return;
    }
}

void YTGuide_DataViewController::showPayoutValue(const TextFieldPtr& field, const std::string& value) {
    // The two spaces set the text off from the icon at the left. They belong to the display alone;
    // aliacc and weixin_nickName are stored without them.
    if (field) field->setText(value.empty() ? "" : "  " + value);
}

void YTGuide_DataViewController::manyCilck(ViewPtr sender) {
    if (!sender) return;
    if (sender->tag() == kWeiXinRow) {
        // A fresh state per request: only WeChat's answer to this request is taken.
        authState_ = "yuntuxingqiu" + randomDigits(16);
        std::weak_ptr<YTGuide_DataViewController> weak =
            std::static_pointer_cast<YTGuide_DataViewController>(shared_from_this());
        auto& center = NotificationCenter::defaultCenter();
        // Replaces the observer of an earlier tap, so that one answer is not handled twice.
        center.removeObserver(static_cast<const ViewController*>(this), appnotif::kWeixinShouquan);
        center.addObserver(self(), appnotif::kWeixinShouquan, [weak](const Notification& n) {
            if (auto me = weak.lock()) me->WeiXinNotif(n);
        });
        WeChatClient::shared().sendAuthRequest("snsapi_userinfo", authState_);
    } else if (sender->tag() == kAlipayRow) {
        auto editor = std::make_shared<YTEditDetailsViewController>();
        editor->indexAry = YTEditDetailsViewController::kAlipay;
        // Starts the editor with the current account, which may be one entered earlier and not yet
        // saved.
        editor->neiRongTxt = aliacc;
        std::weak_ptr<YTGuide_DataViewController> weak =
            std::static_pointer_cast<YTGuide_DataViewController>(shared_from_this());
        editor->returnText([weak](const std::string& text) {
            auto me = weak.lock();
            if (!me) return;
            // Stored in the member only. dataDic keeps the loaded value, so the row does not count
            // as bound before the server has it.
            me->aliacc = text;
            me->showPayoutValue(me->zhifubaoTxt, text);
        });
        if (auto nav = navigationController()) nav->pushViewController(editor, true);
    }
}

// ---- WeChat binding ----

void YTGuide_DataViewController::sexNotif(const Notification& n) {
    // Must precede the redraw, which fills the introduction label from this entry.
    dataDic.set("present_content", n.userInfo["jianjie"].stringValue());
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this), kEditorNotification);
    GuideProfileView();
}

void YTGuide_DataViewController::biaoqianNotif(const Notification& n) {
    // The list is replaced as a whole, so a tag that was taken away in the picker disappears here
    // too.
    biaoQianArray = Value::array();
    for (const auto& t : n.userInfo["biaoQian"].items()) biaoQianArray.push(t);
    GuideProfileView();
}

void YTGuide_DataViewController::photGalleryNotif(const Notification& n) {
    // An empty address is taken over as well: it means no such photo, and firstFailedCheck then
    // stops the submission.
    fis_photeUrl = n.userInfo["fis_photeUrl"].stringValue();
    present_photoUrl = n.userInfo["present_photoUrl"].stringValue();
    pictureIMGAry = Value::array();
    for (const auto& p : n.userInfo["pictureIMGAry"].items()) pictureIMGAry.push(p);
    GuideProfileView();
}

void YTGuide_DataViewController::WeiXinNotif(const Notification& n) {
    std::string code;
    // The code is used only when takeWeChatAuth accepts the notification for the state of the
    // current request.
    if (takeWeChatAuth(*this, n, authState_, code)) getAccessTokenWithCode(code);
}

// First of two steps: trades the one-time code for an access token and the user's openid. The
// second step then reads the nickname with them.
void YTGuide_DataViewController::getAccessTokenWithCode(const std::string& code) {
    const Bundle& b = Bundle::main();
    HttpRequest request;
    request.method = "GET";
    // The secret is a setting of the build, never part of the code.
    request.url = b.string("wechatApiBaseUrl") + "/sns/oauth2/access_token?appid=" + percent(b.string("wechatAppId")) +
                  "&secret=" + percent(b.string("wechatAppSecret")) + "&code=" + percent(code) +
                  "&grant_type=authorization_code";
    request.followRedirects = false;
    // A strong reference, unlike in the notification callbacks: the page stays alive until the
    // answer has been handled.
    auto me = std::static_pointer_cast<YTGuide_DataViewController>(shared_from_this());
    HttpClient::send(request, [me](HttpResponse r) {
        const Value answer = parseObject(r);
        // The answer holds a token: it is used once and never written anywhere.
        if (!answer.isObject() || answer.has("errcode")) return;
        me->getUserInfoWithAccessToken(answer["access_token"].stringValue(), answer["openid"].stringValue());
    });
}

void YTGuide_DataViewController::getUserInfoWithAccessToken(const std::string& token, const std::string& openId) {
    HttpRequest request;
    request.method = "GET";
    request.url = Bundle::main().string("wechatApiBaseUrl") + "/sns/userinfo?access_token=" + percent(token) +
                  "&openid=" + percent(openId);
    request.followRedirects = false;
    auto me = std::static_pointer_cast<YTGuide_DataViewController>(shared_from_this());
    HttpClient::send(request, [me](HttpResponse r) {
        // A failed connection and an unreadable answer end quietly. The message below is for an
        // answer that WeChat did give but that reports an error or names no account.
        if (r.transportError) return;
        const Value answer = parseObject(r);
        if (!answer.isObject()) return;
        if (answer.has("errcode") || answer["openid"].stringValue().empty()) return me->alertShowWithMsg("绑定失败");
        // Only the members change. dataDic still lacks the openid, which is what makes
        // PreservationClick ask for confirmation before the account is fixed.
        me->weixin_nickName = answer["nickname"].stringValue();
        me->wx_openid = answer["openid"].stringValue();
        me->showPayoutValue(me->weixinTxt, me->weixin_nickName);
        me->alertShowWithMsg("绑定微信成功");
    });
}

// ---- head photo ----

void YTGuide_DataViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // Sheets with another tag belong to the base class.
    if (sheet.tag() != kPhotoSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    photoFlow_->sheetAnswered(*this, sheet, index);
}

void YTGuide_DataViewController::cropped(const ImagePtr& image) {
    if (!image) return;
    auto jpeg = PhotoPickFlow::jpeg(image);
    if (!jpeg) return;
    // Kept in a member rather than passed on, so that the upload can be sent again after a new
    // login.
    ImgData.assign(jpeg->begin(), jpeg->end());
    imgLoadData();
}

void YTGuide_DataViewController::imgLoadData() {
    if (ImgData.empty()) return;
    jiekouIndex = kUpload;
    // One picture is sent, so the part names and the form are both made for a count of 1; these
    // have to change together with the list of pictures.
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), {ImgData}, net::uploadPartNames(1), net::uploadForm(1),
                                    self(), handler(&YTGuide_DataViewController::imgSuccessful),
                                    handler(&YTGuide_DataViewController::imgFailure), view());
}

void YTGuide_DataViewController::imgSuccessful(const Value& answer) {
    // The answer gives the stored picture's address under file1. Without it the upload counts as
    // failed and the old head photo stays.
    const std::string icon = answer["respBody"]["file1"].stringValue();
    if (icon.empty()) return alertShowWithMsg("请求错误");
    // From here the address goes out with the next save, and a redraw finds it too. The view is
    // updated directly, so no redraw is needed now.
    dataDic.set("icon", icon);
    if (headImgView) setImageWithURL(headImgView, icon, imageNamed("me_pass_img1"));
}

void YTGuide_DataViewController::imgFailure(const Value& failure) { failed(failure); }

// ---- submitting ----

std::string YTGuide_DataViewController::firstFailedCheck() const {
    // The checks run in the order of the page and the first that fails supplies the message; an
    // empty string means that everything required is there. Before the page is built this first
    // check fails, which blocks a submission without loaded data.
    if (!built || !jianjieLab || jianjieLab->text().empty()) return "请编辑你的个人简介";
    if (biaoQianArray.count() == 0) return "请编辑你的个性标签";
    if (fis_photeUrl.empty()) return "请设置你的首页照片";
    if (present_photoUrl.empty()) return "请设置你的封面照片";
    // Counts the album alone: the home page photo and the cover do not add to the three.
    if (pictureIMGAry.count() < 3) return "相册照片不能少于3张";
    // Tests the current openid, so an account bound a moment ago on this page is enough. Alipay is
    // optional and not checked.
    if (wx_openid.empty()) return "请绑定你的微信账号";
    if (dataDic["back_order"].stringValue().empty()) return "请选择你的退订政策";
    return {};
}

Value YTGuide_DataViewController::saveArguments() const {
    std::string images, tags;
    // A comma goes in front of an entry once the text is no longer empty, so tag IDs 3 and 7
    // become "3,7".
    for (const auto& p : pictureIMGAry.items()) images += (images.empty() ? "" : ",") + p.stringValue();
    for (const auto& t : biaoQianArray.items()) tags += (tags.empty() ? "" : ",") + t["ID"].stringValue();
    // Photos and payout accounts come from the members and the introduction from its label,
    // because dataDic may still hold older values for them. Only icon and back_order are kept up
    // to date there.
    return Value::object({{"icon", dataDic["icon"].stringValue()},
                          {"present_content", jianjieLab ? jianjieLab->text() : ""},
                          {"back_order", dataDic["back_order"].stringValue()},
                          {"present_photo", present_photoUrl},
                          {"fis_phote", fis_photeUrl},
                          {"imgUrl", images},
                          {"userphotoId", userphotoId},
                          {"tig_ids", tags},
                          {"wx_openid", wx_openid},
                          {"weixin_nickName", weixin_nickName},
                          {"aliacc", aliacc}});
}

void YTGuide_DataViewController::PreservationClick(ViewPtr) {
    if (auto failedCheck = firstFailedCheck(); !failedCheck.empty()) return alertString(failedCheck);
    // Asks first when the loaded record had no WeChat account, since this save will fix it for
    // good. If one was already bound, the save goes out at once.
    if (dataDic["wx_openid"].stringValue().empty()) {
        auto alert = std::make_shared<AlertView>(
            "提示", "请仔细核对您要上传的资料，收款方式一旦确定，将不可更改。若需修改，请联系客服。",
            sharedAs<AlertViewDelegate>(this), std::string("取消"), std::vector<std::string>{"确认提交"});
        // Shares its tag with the photo sheet without a clash, because alerts and sheets are
        // answered by different methods.
        alert->setTag(kPhotoSheetTag);
        alert->show();
        return;
    }
    submitLoadDatas();
}

void YTGuide_DataViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (alert.tag() != kPhotoSheetTag) return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // Any button but cancel confirms.
    if (index != alert.cancelButtonIndex) submitLoadDatas();
}

void YTGuide_DataViewController::submitLoadDatas() {
    // Marks the save as the request to repeat. After a new login it goes out directly, without
    // running the checks or asking for confirmation again.
    jiekouIndex = kSave;
    net::RQHttpKit::AsyncRequestApi("/Guide15/Guide15UpdateSave", "POST", paramDic(saveArguments()), self(),
                                    handler(&YTGuide_DataViewController::submitSuccessful),
                                    handler(&YTGuide_DataViewController::submitFailure), view());
}

void YTGuide_DataViewController::submitSuccessful(const Value&) {
    // Updates the stored user at once, so that the guide centre refuses to open this page while
    // the submission is under way, without having to load the user again.
    net::SignedInState::patchUser("guide_status", "22");
    alertShowWithMsg("提交成功");
    leaveAfter(1.0);
}

void YTGuide_DataViewController::submitFailure(const Value& failure) { failed(failure); }
