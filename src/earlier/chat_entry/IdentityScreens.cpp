/*
 * Shows the identity card and runs the pages that collect a name, a portrait and a document
 * picture. The main page fills the card from the signed-in record; each input row pushes a small
 * page that posts its result as a notification, which listen() writes back into the main page.
 * Submitting takes two requests in order: the pictures are uploaded, then the returned names go
 * out with the real name, and the answer patches the record. A lapsed login parks the submission
 * in isFlag until login succeeds. Views are found by numeric tags shared between builders and
 * filling code.
 */
#include <cmath>

#include "earlier/account/FirstAccountScreens.h"
#include "earlier/chat_entry/ChatEntryScreens.h"
#include "net/Envelope.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Font.h"
#include "screenkit/AccountForms.h"
#include "screenkit/NibParts.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

namespace earlier {

namespace {

// Size of the card built in code. Child frames derive from it, so the white panel, for example, is
// 280 by 130 at (10, 40).
constexpr double kCardW = 300, kCardH = 190;
const Color kBlue = Color::rgb(0, 156, 255);

// Adds one value label to the card. The tag is what fillPassportCard later uses to find it, so it
// has to be unique within the card.
LabelPtr cardLine(View& card, Rect frame, int64_t tag, double size) {
    auto l = std::make_shared<Label>(frame);
    l->setTag(tag);
    l->font = Font::system(size);
    l->textColor = Color::darkGray();
    card.addSubview(l);
    return l;
}

// Builds the card in code, with the tags that fillPassportCard and the identity page look up. The
// background goes in first so that the later views lie over it.
ViewPtr buildCard() {
    auto card = std::make_shared<View>(Rect{0, 0, kCardW, kCardH});
    card->setTag(kPassportCardTag);
    auto back = std::make_shared<ImageView>(card->bounds());
    back->setTag(1000);
    back->setContentMode(ContentMode::ScaleToFill);
    card->addSubview(back);
    auto plain = std::make_shared<View>(Rect{10, 40, kCardW - 20, kCardH - 60});
    plain->setTag(1001);
    card->addSubview(plain);
    auto caption = std::make_shared<Label>(Rect{14, 10, kCardW - 28, 22});
    caption->setText("护照 PASSPORT");
    caption->font = Font::boldSystem(14);
    caption->textColor = Color::white();
    card->addSubview(caption);
    auto portrait = std::make_shared<ImageView>(Rect{20, 50, 80, 100});
    portrait->setTag(1002);
    card->addSubview(portrait);
    double y = 52;
    const char* captions[] = {"姓名", "手机", "状态", "日期"};
    for (int i = 0; i < 4; ++i, y += 24) {
        auto c = std::make_shared<Label>(Rect{112, y, 36, 20});
        c->setText(captions[i]);
        c->font = Font::system(12);
        c->textColor = Color::gray();
        card->addSubview(c);
        // The loop index picks the tag: 1004 name, 1005 phone, 1006 state, 1007 date, at y 52, 76,
        // 100 and 124. A line spans x 150 to 238, ending exactly where the stamp begins (300 -
        // 62).
        cardLine(*card, {150, y, 88, 20}, 1004 + i, 13);
    }
    auto stamp = std::make_shared<ImageView>(Rect{kCardW - 62, 104, 50, 50});
    stamp->setTag(1003);
    stamp->setContentMode(ContentMode::ScaleAspectFit);
    card->addSubview(stamp);
    auto deco = std::make_shared<ImageView>(Rect{0, kCardH - 20, kCardW, 20});
    deco->setTag(1008);
    deco->setContentMode(ContentMode::ScaleToFill);
    card->addSubview(deco);
    return card;
}

// Builds an input row in code: icon 2001, title 2002, arrow 2003 and a button 2000 as large as the
// row.
ViewPtr buildRow() {
    auto row = std::make_shared<View>(Rect{0, 0, 320, 50});
    row->setTag(kInputRowTag);
    auto icon = std::make_shared<ImageView>(Rect{15, 13, 24, 24});
    icon->setTag(2001);
    icon->setContentMode(ContentMode::ScaleAspectFit);
    row->addSubview(icon);
    auto title = std::make_shared<Label>(Rect{50, 15, 200, 20});
    title->setTag(2002);
    title->font = Font::system(15);
    title->textColor = Color::darkGray();
    row->addSubview(title);
    auto arrow = std::make_shared<ImageView>(Rect{290, 19, 7, 12});
    arrow->setTag(2003);
    row->addSubview(arrow);
    auto line = std::make_shared<View>(Rect{15, 49, 290, 1});
    line->setBackgroundColor(Color::rgb(220, 220, 220));
    row->addSubview(line);
    // Added last so that it lies above the icon, title and arrow and takes a tap anywhere on the
    // row.
    auto button = std::make_shared<Button>(row->bounds());
    button->setTag(2000);
    row->addSubview(button);
    return row;
}

std::string text(const Value& v) { return v.isString() ? v.stringValue() : (v.isNull() ? "" : v.description()); }

template <class T>
std::shared_ptr<T> at(View& root, int64_t tag) {
    return account::viewAt<T>(root, tag);
}

// The page's answer carries a picture: the key marks it, the sender holds it.
ImagePtr answeredPicture(const Notification& n, const char* key) {
    if (!n.userInfo.has(key)) return nullptr;
    return std::static_pointer_cast<const Image>(n.sender);
}

}  // namespace

// Reduces the record's status to the three values the card distinguishes: 3 and 1 pass through,
// everything else becomes 0, so a 2 is treated like a missing verification.
int passportState(const Value& user) {
    const int64_t s = user["pasp_stat"].intValue();
    return s == 3 || s == 1 ? int(s) : 0;
}

// Registers the code-built card under the nib name unless one is already there, then loads it by
// tag. If loading yields nothing, the card is built directly, so callers get a view without
// checking for null.
ViewPtr loadPassportCard() {
    if (!NibParts::has("MyXIB", kPassportCardTag)) NibParts::add("MyXIB", kPassportCardTag, buildCard);
    auto card = YTBaseViewController::loadXIB("MyXIB", kPassportCardTag);
    return card ? card : buildCard();
}

// Works like loadPassportCard, for the row: an entry already registered wins, and buildRow is the
// fallback.
ViewPtr loadInputRow() {
    if (!NibParts::has("CustomerService", kInputRowTag)) NibParts::add("CustomerService", kInputRowTag, buildRow);
    auto row = YTBaseViewController::loadXIB("CustomerService", kInputRowTag);
    return row ? row : buildRow();
}

// Writes the record onto a card. The card must carry tags 1000, 1001 and 1003 to 1008 with the
// types asked for here, since the lookups are used without a check. The portrait (1002) is left to
// the caller.
void fillPassportCard(View& card, const Value& user, int state, bool phoneFallback) {
    at<ImageView>(card, 1000)->setImage(imageNamed("me_pass_1"));
    at<View>(card, 1001)->setBackgroundColor(Color::white());
    auto stamp = at<ImageView>(card, 1003);
    // Pi / 18 radians is 10 degrees; the minus sign turns the stamp the other way.
    stamp->setTransform(AffineTransform::rotation(-M_PI / 18));
    at<ImageView>(card, 1008)->setImage(imageNamed("bepay_part2"));
    auto name = at<Label>(card, 1004), phone = at<Label>(card, 1005), stateLine = at<Label>(card, 1006),
         date = at<Label>(card, 1007);
    const std::string phoneText = text(user["user_id"]);
    name->setText(text(user["realName"]));
    phone->setText(phoneText);
    // State 3 is shown as verified and 1 as under review. Both use gray text and leave here, so
    // the lines below handle just the unverified card.
    if (state == 3 || state == 1) {
        stamp->setImage(imageNamed(state == 3 ? "wo_yanzheng" : "wo_yanzhengzhong"));
        stateLine->setText(state == 3 ? "已验证" : "审核中");
        if (state == 3) {
            // Milliseconds on the record; the date shows whole seconds in the device's zone.
            const int64_t ms = user["pasp_time"].intValue();
            // The division is on integers, so the fraction is dropped before the conversion:
            // 1500000000999 becomes 1500000000 seconds.
            date->setText(formatDate(Date(double(ms / 1000)), "yyyy-MM-dd"));
        } else {
            date->setText("审核中");
        }
        for (auto& l : {name, phone, stateLine, date}) l->textColor = Color::gray();
        return;
    }
    stamp->setImage(imageNamed("wo_weiyanzheng"));
    // The phone line gets the "unverified" wording only if the caller asked for it and the record
    // has no user_id; an existing number stays visible.
    if (phoneFallback && phoneText.empty()) phone->setText("未验证");
    stateLine->setText("未验证");
    date->setText("未验证");
}

// ---- identity verification ----

YTAuthenticationIdentityViewController::~YTAuthenticationIdentityViewController() {
    // The observer is registered under this object's address, so it has to be removed before the
    // object goes. Invalidating the timers stops the one-second callbacks still pending.
    NotificationCenter::defaultCenter().removeObserver(this);
    for (auto& t : timers_)
        if (t) t->invalidate();
}

// Lays out the card, starts loading the stored pictures and then splits on the state: a verified
// or reviewed user sees the centred card alone, anyone else also gets the three input rows.
void YTAuthenticationIdentityViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("验证身份", kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setImage(nullptr);
    nav_rightBtn->setTitle("上传资料");
    nav_rightBtn->setTitleColor(kBlue);
    // True means no submission is waiting for a new login; Failure clears it and LoginSuccessful
    // sets it again.
    isFlag = true;

    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, H - kBarHeight});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);

    card = loadPassportCard();
    const Size cardSize = card->bounds().size;
    card->setFrame({(W - cardSize.width) / 2, 10, cardSize.width, cardSize.height});
    card->setBackgroundColor(Color::clear());
    card->setClipsToBounds(true);
    scrollView->addSubview(card);

    const Value user = net::SignedInState::user();
    // This very object is kept because hasPortrait and the timer below compare image pointers with
    // it to tell a real portrait from the placeholder.
    placeholder = imageNamed("me_pass_img1");
    portraitImgView = at<ImageView>(*card, 1002);
    portraitImgView->setClipsToBounds(true);
    portraitImgView->setContentMode(ContentMode::ScaleAspectFill);
    isVerificationImgView = at<ImageView>(*card, 1003);
    nameLab = at<Label>(*card, 1004);
    phoneLab = at<Label>(*card, 1005);
    idNumberLab = at<Label>(*card, 1006);
    issueTimeLab = at<Label>(*card, 1007);

    // Timer callbacks hold the page weakly, so a pending timer neither keeps it alive nor touches
    // it after it is gone.
    std::weak_ptr<YTAuthenticationIdentityViewController> weak =
        std::static_pointer_cast<YTAuthenticationIdentityViewController>(shared_from_this());
    const std::string realPic = text(user["realPic"]);
    if (!realPic.empty()) {
        setImageWithURL(portraitImgView, realPic, placeholder);
        timers_.push_back(RunLoop::main().after(1, [weak] {
            auto me = weak.lock();
            if (!me) return;
            // A portrait that has not arrived leaves nothing to hand on: the
            // placeholder is never taken for the person's portrait.
            auto shown = me->portraitImgView->image();
            me->portraitImg = shown == me->placeholder ? nullptr : shown;
        }));
    } else {
        portraitImgView->setImage(placeholder);
    }
    // An invisible, zero-sized view that serves as the landing place for the downloaded document;
    // the timer below copies its image into idNumberImg.
    idNumberImgView = std::make_shared<ImageView>(Rect{0, 0, 0, 0});
    idNumberImgView->setAlpha(0);
    root->addSubview(idNumberImgView);
    const std::string idcard = text(user["idcard"]);
    if (!idcard.empty()) {
        loadDocument(idcard);
        timers_.push_back(RunLoop::main().after(1, [weak] {
            if (auto me = weak.lock()) me->idNumberImg = me->idNumberImgView->image();
        }));
    }

    state = passportState(user);
    fillPassportCard(*card, user, state, true);
    // Nothing can be submitted in these states, so the upload button is made transparent and the
    // method returns before any row is built.
    if (state == 3 || state == 1) {
        if (state == 3) titleLab->setText("我的身份");
        nav_rightBtn->setAlpha(0);
        card->setCenter({W / 2, H / 2 - 30});
        return;
    }
    // Clipping is on, so a card 20 shorter loses its bottom strip: the built card shrinks from 190
    // to 170, and its decoration starts at y 170.
    card->setFrame({card->X(), card->Y(), card->W(), card->H() - 20});
    auto line = std::make_shared<View>(Rect{10, card->endY(), W - 20, 1});
    line->setBackgroundColor(Color::rgb(190, 190, 190));
    scrollView->addSubview(line);
    // One input row: the tag manyCilck switches on, the icon name and the title, which also serves
    // as the accessibility identifier.
    struct RowSpec {
        int tag;
        const char* icon;
        const char* title;
    };
    const RowSpec specs[] = {{300, "me_list_icon1", "填写真实姓名"},
                             {301, "me_list_icon2", "上传真实图片"},
                             {302, "me_list_icon3", "上传证件照片"}};
    // Rows stack directly under the card. With the built card that is 10 + 170 = 180, so rows of
    // height 50 start at 180, 230 and 280.
    double y = card->endY();
    for (const auto& s : specs) {
        auto row = loadInputRow();
        row->setFrame({0, y, W, row->H()});
        row->setBackgroundColor(Color::clear());
        y += row->H();
        at<ImageView>(*row, 2001)->setImage(imageNamed(s.icon));
        at<Label>(*row, 2002)->setText(s.title);
        at<ImageView>(*row, 2003)->setImage(imageNamed("me_list_icon4"));
        auto b = at<Button>(*row, 2000);
        // Replaces tag 2000, so the lookup by 2000 has to come first. From here on the tag tells
        // manyCilck which row was tapped.
        b->setTag(s.tag);
        b->accessibilityIdentifier = s.title;
        b->addTarget(this, &YTAuthenticationIdentityViewController::manyCilck, TouchUpInside);
        rows.push_back(b);
        scrollView->addSubview(row);
    }
    scrollView->setContentSize({W, 560});
}

// The document goes from the network to memory only: a picture of an
// identity document is never written to the picture cache on disk.
void YTAuthenticationIdentityViewController::loadDocument(const std::string& address) {
    HttpRequest req;
    req.method = "GET";
    req.url = address;
    req.timeoutSeconds = 30;
    req.maxBodyBytes = ImageLoader::kMaxPictureBytes;
    req.followRedirects = true;
    // The reply holds the image view weakly: if the page has gone, or the request or decoding
    // fails, the result is dropped and the view keeps what it had.
    std::weak_ptr<ImageView> weakView = idNumberImgView;
    HttpClient::send(std::move(req), [weakView](HttpResponse response) {
        auto v = weakView.lock();
        if (!v || !response.ok()) return;
        if (auto image = decodeImage(response.body)) v->setImage(image);
    });
}

// Judges by what is on screen: false for no view, no image or the placeholder object itself.
bool YTAuthenticationIdentityViewController::hasPortrait() const {
    auto shown = portraitImgView ? portraitImgView->image() : nullptr;
    return shown && shown != placeholder;
}

// Checks the inputs before any request goes out. The status is read afresh from the signed-in
// record, so a submission accepted since the page loaded blocks a second one. The first missing
// item, in the order portrait, name, document, gives the message.
void YTAuthenticationIdentityViewController::PreservationClick(ViewPtr) {
    const int s = int(net::SignedInState::user()["pasp_stat"].intValue());
    if (s == 3 || s == 1) return;
    if (!hasPortrait()) return alertString("请选择头像");
    if (!nameLab || nameLab->text().empty()) return alertString("请填写真实姓名");
    if (!idNumberImg) return alertString("请选择身份证件");
    imgLoadData();
}

// First of the two requests: encodes both pictures and uploads them together. It is also the
// restart point after a new login, so it repeats the picture checks itself.
void YTAuthenticationIdentityViewController::imgLoadData() {
    // Gives an empty string for a missing picture as well as for a failed encoding, so the one
    // emptiness test below covers both.
    auto jpeg = [](const ImagePtr& image) -> std::string {
        if (!image) return {};
        auto bytes = encodeJpeg(*image, 0.8);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    };
    const auto portrait = hasPortrait() ? portraitImgView->image() : nullptr;
    // The order is a contract with imgSuccessful: document at 0, portrait at 1. The count of 2
    // passed to the part names and the form must match this list.
    const std::vector<std::string> data = {jpeg(idNumberImg), jpeg(portrait)};
    if (data[0].empty() || data[1].empty()) return alertString(data[1].empty() ? "请选择头像" : "请选择身份证件");
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), data, net::uploadPartNames(2), net::uploadForm(2),
                                    self(), handler(&YTAuthenticationIdentityViewController::imgSuccessful),
                                    handler(&YTAuthenticationIdentityViewController::imgFailure), view());
}

// Second request, sent once the upload has answered. Without the two expected names it stops with
// an alert. Name 0 is the document and name 1 the portrait, following the order in imgLoadData;
// the real name is taken from the card's label.
void YTAuthenticationIdentityViewController::imgSuccessful(const Value& answer) {
    const auto names = net::uploadedNames(answer, 2);
    if (!names) return alertString("请求错误");
    const Value args = Value::object({{"realName", nameLab->text()},
                                      {"uid", net::SignedInState::userField("uid")},
                                      {"idcardurl", (*names)[0]},
                                      {"iconurl", (*names)[1]}});
    net::RQHttpKit::AsyncRequestApi("/personal/upPasPort", "POST", paramDic(args), self(),
                                    handler(&YTAuthenticationIdentityViewController::Successful),
                                    handler(&YTAuthenticationIdentityViewController::Failure), view());
}

void YTAuthenticationIdentityViewController::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    // Only what the answer carries replaces the record's keys.
    for (const char* key : {"pasp_stat", "icon", "idcard", "realPic"})
        if (body[key].isString() || body[key].isNumber()) net::SignedInState::patchUser(key, Value(text(body[key])));
    alertString("提交信息成功！");
    account::popAfter(*this, 2);
}

void YTAuthenticationIdentityViewController::imgFailure(const Value& failure) { Failure(failure); }

// Shared end for both requests. When loginAgainIfLapsed takes the failure, the submission is
// marked as waiting and no message is shown; otherwise the server's msg is displayed.
void YTAuthenticationIdentityViewController::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) {
        isFlag = false;
        return;
    }
    alertString(format("%@", failure["msg"]));
}

// Resumes a submission that Failure parked. It restarts at the upload even if the second request
// was the one that lapsed, so both pictures are sent again.
void YTAuthenticationIdentityViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (isFlag) return;
    // Set before the restart so that a later login does not submit once more; another lapse clears
    // it again.
    isFlag = true;
    imgLoadData();
}

// Waits for one answer from a pushed page. The handler removes its own registration after use; if
// the user goes back without saving, it stays until the next tap on that row or the destructor.
void YTAuthenticationIdentityViewController::listen(const char* name) {
    auto& nc = NotificationCenter::defaultCenter();
    // One registration per page at a time, however often the row is tapped.
    nc.removeObserver(this, name);
    std::weak_ptr<YTAuthenticationIdentityViewController> weak =
        std::static_pointer_cast<YTAuthenticationIdentityViewController>(shared_from_this());
    // A copy owned by the handler, because it is compared and used for removal long after this
    // call has returned.
    const std::string key = name;
    nc.addObserver(self(), name, [weak, key](const Notification& n) {
        auto me = weak.lock();
        if (!me) return;
        if (key == kNameAnswer) {
            me->nameLab->setText(text(n.userInfo["name"]));
        } else if (key == kPhotoAnswer) {
            // An answer without a picture sets both the stored and the shown portrait to null,
            // after which hasPortrait is false.
            me->portraitImg = answeredPicture(n, "photo");
            me->portraitImgView->setImage(me->portraitImg);
        } else {
            me->idNumberImg = answeredPicture(n, "idNumber");
        }
        NotificationCenter::defaultCenter().removeObserver(me.get(), key);
    });
}

// Opens the page for the tapped row and then listens for its answer. Listening after the push is
// early enough, since the page posts its answer from its own save action.
void YTAuthenticationIdentityViewController::manyCilck(ViewPtr sender) {
    auto nav = navigationController();
    if (!sender || !nav) return;
    switch (sender->tag()) {
        case 300:
            nav->pushViewController(std::make_shared<YTAuthent_NameViewController>(), true);
            listen(kNameAnswer);
            break;
        case 301: {
            auto page = std::make_shared<YTAuthent_PhotoViewController>();
            // Must be set before the push, because the page reads handedIn in viewDidLoad to
            // decide what to show first.
            page->handedIn = portraitImg;
            nav->pushViewController(page, true);
            listen(kPhotoAnswer);
            break;
        }
        case 302: {
            auto page = std::make_shared<YTAuthent_CertificatePhotosViewController>();
            page->handedIn = idNumberImg;
            nav->pushViewController(page, true);
            listen(kCertificateAnswer);
            break;
        }
        default:
            break;
    }
}

// ---- the three small pages ----

void AuthentPage::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav(pageTitle(), kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setImage(nullptr);
    nav_rightBtn->setTitle("保存信息");
    nav_rightBtn->setTitleColor(kBlue);
    const double headerY = kBarHeight + 20;
    // The band covers the lowest 40 points of the 120-point header area (80 + 40 = 120), so header
    // and band end together and the panel starts right below them. The header picture is added
    // later and lies over the band.
    auto band = std::make_shared<ImageView>(Rect{0, headerY + 80, W, 40});
    band->setImage(imageNamed("me_userbj1"));
    band->setContentMode(ContentMode::ScaleToFill);
    root->addSubview(band);
    auto header = std::make_shared<ImageView>(Rect{0, headerY, W, 120});
    header->setImage(imageNamed(headerPicture()));
    header->setContentMode(ContentMode::Center);
    root->addSubview(header);
    panel = std::make_shared<View>(Rect{0, band->endY(), W, H - band->endY()});
    panel->setBackgroundColor(Color::white());
    root->addSubview(panel);
}

// Puts a single text field into the panel, prefilled with the record's real name.
void YTAuthent_NameViewController::viewDidLoad() {
    AuthentPage::viewDidLoad();
    auto box = std::make_shared<View>(Rect{10, 40, panel->W() - 20, 60});
    box->setBackgroundColor(Color::rgb(222, 222, 222));
    box->setBorderWidth(1.5);
    box->setBorderColor(Color::lightGray());
    box->setCornerRadius(15);
    box->setClipsToBounds(true);
    panel->addSubview(box);
    nameTxt = std::make_shared<TextField>(Rect{10, 10, box->W() - 20, 40});
    nameTxt->placeholder = "请填写你的姓名";
    nameTxt->textAlignment = TextAlignment::Center;
    nameTxt->clearButtonMode = TextFieldViewMode::WhileEditing;
    nameTxt->setDelegate(std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this()));
    nameTxt->setText(text(net::SignedInState::user()["realName"]));
    box->addSubview(nameTxt);
}

// Posts the text as it stands, even if empty, and then goes back. An empty name is refused later
// by the identity page's own check.
void YTAuthent_NameViewController::PreservationClick(ViewPtr) {
    NotificationCenter::defaultCenter().post(kNameAnswer, Value::object({{"name", nameTxt->text()}}));
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool YTAuthent_NameViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

bool YTAuthent_NameViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                         const std::string& replacement) {
    // Deleting stays possible after a long paste, so the name can be mended.
    return cappedEditAllowed(range, replacement, kNameCap);
}

// Builds the picture button with its preview and icon, then calls the subclass hooks. The order
// matters: placeIcon and showPicture both use views created above them.
void AuthentPicturePage::viewDidLoad() {
    AuthentPage::viewDidLoad();
    const double W = view()->W();
    photoBtn = std::make_shared<Button>(Rect{10, 10, panel->W() - 20, W});
    photoBtn->setImage(imageNamed("me_box1"), StateNormal);
    photoBtn->setImage(imageNamed("me_box1"), StateHighlighted);
    photoBtn->accessibilityIdentifier = "photo";
    photoBtn->addTarget(this, &AuthentPicturePage::PhotoCilck, TouchUpInside);
    panel->addSubview(photoBtn);
    photoImgIiew = std::make_shared<ImageView>(Rect{10, 10, photoBtn->W() - 20, photoBtn->H() - 20});
    photoImgIiew->setClipsToBounds(true);
    photoImgIiew->setContentMode(ContentMode::ScaleAspectFill);
    // Both overlays ignore touches so that taps on them still reach the button underneath.
    photoImgIiew->setUserInteractionEnabled(false);
    photoBtn->addSubview(photoImgIiew);
    photoImgIiew2 = std::make_shared<ImageView>(Rect{0, 0, 85, 75});
    photoImgIiew2->setImage(imageNamed("me_top3-1"));
    photoImgIiew2->setUserInteractionEnabled(false);
    photoBtn->addSubview(photoImgIiew2);
    placeIcon();
    if (handedIn) {
        photoImage = handedIn;
        showPicture(handedIn);
        // The icon invites the user to pick a picture, so it is cleared once there is one.
        photoImgIiew2->setImage(nullptr);
    }
}

// Sends the picture as the notification's sender and sets the answer key only if there is one;
// answeredPicture reads it back by the same rule. The const cast is needed to pass it as sender,
// and the receiver restores the const.
void AuthentPicturePage::PreservationClick(ViewPtr) {
    Value info = Value::object();
    if (photoImage) info.set(answerKey(), true);
    NotificationCenter::defaultCenter().post(answerName(), info, Value(),
                                             std::const_pointer_cast<Image>(photoImage));
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void AuthentPicturePage::PhotoCilck(ViewPtr) {
    auto sheet = std::make_shared<ActionSheet>("选择", std::dynamic_pointer_cast<ActionSheetDelegate>(shared_from_this()),
                                               "取消", "直接拍照", std::vector<std::string>{"从相册中选择"});
    sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
    sheet->showInView(view());
}

void AuthentPicturePage::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // The title tells this page's sheet from others, which go to the base class, so it must equal
    // the title given in PhotoCilck.
    if (sheet.title != "选择") return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    ImagePickerSourceType source;
    // Index 0 is the camera and 1 the album; any other index, such as cancel, opens nothing. A
    // device without a camera also ends here quietly.
    if (index == 0) {
        if (!ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)) return;
        source = ImagePickerSourceType::Camera;
    } else if (index == 1) {
        source = ImagePickerSourceType::PhotoLibrary;
    } else {
        return;
    }
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = source;
    picker->allowsEditing = true;
    picker->setDelegate(std::dynamic_pointer_cast<ImagePickerControllerDelegate>(shared_from_this()));
    presentViewController(picker, true);
}

void AuthentPicturePage::imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) {
    // Editing is enabled on the picker, so the edited picture is preferred and the original is the
    // fallback.
    photoImage = media.editedImage ? media.editedImage : media.originalImage;
    if (photoImage) {
        showPicture(ImageHelpers::fixOrientation(photoImage));
        photoImgIiew2->setImage(nullptr);
    }
    picker.dismissViewControllerAnimated(true);
}

void AuthentPicturePage::imagePickerDidCancel(ImagePickerController& picker) { picker.dismissViewControllerAnimated(true); }

void YTAuthent_PhotoViewController::showPicture(const ImagePtr& image) { photoImgIiew->setImage(image); }

// Centres the 85 by 75 icon using its halves, 42 and 37. On a 320-wide page the button is 300 by
// 320, so the icon starts at (108, 123).
void YTAuthent_PhotoViewController::placeIcon() {
    const Point c = {photoBtn->W() / 2, photoBtn->H() / 2};
    photoImgIiew2->setFrame({c.x - 42, c.y - 37, 85, 75});
}

// The base runs first because it creates the image view and shows a handed-in picture; the sample
// appears only when there was none. photoImage stays unset, which keeps the sample out of the
// answer.
void YTAuthent_CertificatePhotosViewController::viewDidLoad() {
    AuthentPicturePage::viewDidLoad();
    if (!handedIn) {
        // A sample to show what to take; it never goes back as the answer.
        photoImgIiew->setImage(imageNamed("me_imgbox-img"));
        photoImgIiew->setContentMode(ContentMode::Center);
    }
}

void YTAuthent_CertificatePhotosViewController::showPicture(const ImagePtr& image) {
    // Undoes the centred mode left by the sample, so that a real picture fills the frame.
    photoImgIiew->setContentMode(ContentMode::ScaleToFill);
    photoImgIiew->setImage(image);
}

// Places the icon below the middle instead of on it: with a 300 by 320 button it starts at (108,
// 240) and ends at y 315, still inside the button.
void YTAuthent_CertificatePhotosViewController::placeIcon() {
    const Point c = {photoBtn->W() / 2, photoBtn->H() / 2};
    photoImgIiew2->setFrame({c.x - 42, c.y + 80, 85, 75});
}

}  // namespace earlier
