/*
 * Shows the account's identity card and, while it is neither verified nor under review, gathers a
 * name, a portrait and a document picture and submits them. Three rows push the sub-pages, whose
 * answers come back as notifications and are kept in the name label, the portrait view and
 * idNumberImg. Saving uploads both pictures, then sends the returned file names with the name in a
 * second request. If the login has lapsed during either request, isFlag is cleared and the next
 * successful login starts again from the upload.
 */
#include "earlier/chat_entry/YTAuthenticationIdentityViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "earlier/chat_entry/AuthentPage.h"
#include "earlier/chat_entry/IdentityParts.h"
#include "earlier/chat_entry/PassportCard.h"
#include "earlier/chat_entry/YTAuthent_CertificatePhotosViewController.h"
#include "earlier/chat_entry/YTAuthent_NameViewController.h"
#include "earlier/chat_entry/YTAuthent_PhotoViewController.h"
#include "net/Envelope.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"
#include "rules/AnswerCounts.h"

using namespace plat;
using namespace earlier::identity;

namespace earlier {

namespace {

const Color kBlue = Color::rgb(0, 156, 255);

// The page's answer carries a picture: the key marks it, the sender holds it.
ImagePtr answeredPicture(const Notification& n, const char* key) {
    // The cast is unchecked, so the key is the sole sign that the sender is an Image. A page may
    // set the key only when it posts a picture as the sender. Without the key the answer is a null
    // picture.
    if (!n.userInfo.has(key)) return nullptr;
    return std::static_pointer_cast<const Image>(n.sender);
}

}  // namespace

YTAuthenticationIdentityViewController::~YTAuthenticationIdentityViewController() {
    // Drops whatever registrations are still open, such as one for a sub-page that was left
    // without answering.
    NotificationCenter::defaultCenter().removeObserver(this);
    for (auto& t : timers_)
        if (t) t->invalidate();
}

// The card and its pictures are set up for every account. The state then decides the rest:
// verified or under review ends with the card alone, otherwise the three rows follow.
void YTAuthenticationIdentityViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("验证身份", kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setImage(nullptr);
    nav_rightBtn->setTitle("上传资料");
    nav_rightBtn->setTitleColor(kBlue);
    // True means no upload is waiting for a new login; Failure clears it and LoginSuccessful reads
    // it.
    isFlag = true;

    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, H - kBarHeight});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);

    card = loadPassportCard();
    const Size cardSize = card->bounds().size;
    // Centred across the screen: a 300-wide card on a width of 375 starts at x 37.5.
    card->setFrame({(W - cardSize.width) / 2, 10, cardSize.width, cardSize.height});
    card->setBackgroundColor(Color::clear());
    card->setClipsToBounds(true);
    scrollView->addSubview(card);

    const Value user = net::SignedInState::user();
    // Kept as a member because hasPortrait and the delayed copy below recognise the placeholder by
    // comparing pointers with this very object.
    placeholder = imageNamed("me_pass_img1");
    portraitImgView = at<ImageView>(*card, 1002);
    portraitImgView->setClipsToBounds(true);
    portraitImgView->setContentMode(ContentMode::ScaleAspectFill);
    isVerificationImgView = at<ImageView>(*card, 1003);
    nameLab = at<Label>(*card, 1004);
    phoneLab = at<Label>(*card, 1005);
    idNumberLab = at<Label>(*card, 1006);
    issueTimeLab = at<Label>(*card, 1007);

    // The timers' closures hold the screen weakly, so a pending copy does not keep it alive.
    std::weak_ptr<YTAuthenticationIdentityViewController> weak =
        std::static_pointer_cast<YTAuthenticationIdentityViewController>(shared_from_this());
    const std::string realPic = text(user["realPic"]);
    if (!realPic.empty()) {
        setImageWithURL(portraitImgView, realPic, placeholder);
        // The copy in portraitImg is what the portrait page gets handed. The upload goes by the
        // view instead, through hasPortrait, so a portrait that lands after this moment still
        // counts there.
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
    // Has no size and no opacity; it is in the tree so that the root view keeps it alive while
    // loadDocument holds it weakly.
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

    // Read once for the layout. PreservationClick reads the record again rather than trust this
    // copy, which is not updated after a submission.
    state = passportState(user);
    fillPassportCard(*card, user, state, true);
    // Nothing can be submitted in these two states, so the upload button is hidden, the card moves
    // towards the middle and no rows are built.
    if (state == 3 || state == 1) {
        if (state == 3) titleLab->setText("我的身份");
        nav_rightBtn->setAlpha(0);
        card->setCenter({W / 2, H / 2 - 30});
        return;
    }
    // Takes 20 off the height, and with clipping on this hides the strip at the card's foot: a
    // 190-high card becomes 170. Both the dividing line and the rows are placed from this new
    // bottom edge, so the cut has to come before them.
    card->setFrame({card->X(), card->Y(), card->W(), card->H() - 20});
    auto line = std::make_shared<View>(Rect{10, card->endY(), W - 20, 1});
    line->setBackgroundColor(Color::rgb(190, 190, 190));
    scrollView->addSubview(line);
    struct RowSpec {
        int tag;
        const char* icon;
        const char* title;
    };
    // The numbers are the tags manyCilck switches on; a new row needs a case there as well.
    const RowSpec specs[] = {{300, "me_list_icon1", "填写真实姓名"},
                             {301, "me_list_icon2", "上传真实图片"},
                             {302, "me_list_icon3", "上传证件照片"}};
    // With the card at y 10 and 170 high the rows start at 180, and at 50 each they follow at 230
    // and 280.
    double y = card->endY();
    for (const auto& s : specs) {
        auto row = loadInputRow();
        row->setFrame({0, y, W, row->H()});
        row->setBackgroundColor(Color::clear());
        y += row->H();
        at<ImageView>(*row, 2001)->setImage(imageNamed(s.icon));
        at<Label>(*row, 2002)->setText(s.title);
        at<ImageView>(*row, 2003)->setImage(imageNamed("me_list_icon4"));
        // Has to be looked up under its layout tag 2000 before the next line replaces that tag
        // with the row's own.
        auto b = at<Button>(*row, 2000);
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
    // Bounds what a reply may take up in memory, with the same limit the picture loader uses.
    req.maxBodyBytes = ImageLoader::kMaxPictureBytes;
    req.followRedirects = true;
    // The view goes away with the screen, and a late response then finds nothing to fill.
    std::weak_ptr<ImageView> weakView = idNumberImgView;
    HttpClient::send(std::move(req), [weakView](HttpResponse response) {
        auto v = weakView.lock();
        if (!v || !response.ok()) return;
        if (auto image = decodeImage(response.body)) v->setImage(image);
    });
}

// False for a missing view, an empty view and the placeholder alike, so PhotoNotif may set a null
// picture without breaking the checks before an upload.
bool YTAuthenticationIdentityViewController::hasPortrait() const {
    auto shown = portraitImgView ? portraitImgView->image() : nullptr;
    return shown && shown != placeholder;
}

void YTAuthenticationIdentityViewController::PreservationClick(ViewPtr) {
    // Read afresh from the record, because Successful patches pasp_stat there: a second tap after
    // a submission that put the account under review ends here without a message.
    const int s = rules::boundedInt(net::SignedInState::user()["pasp_stat"]);
    if (s == 3 || s == 1) return;
    // The checks stop at the first gap and name it, in the order portrait, name, document.
    if (!hasPortrait()) return alertString("请选择头像");
    if (!nameLab || nameLab->text().empty()) return alertString("请填写真实姓名");
    if (!idNumberImg) return alertString("请选择身份证件");
    imgLoadData();
}

// First of the two requests. It is also entered from LoginSuccessful, without the checks in
// PreservationClick, so it tests the pictures again for itself.
void YTAuthenticationIdentityViewController::imgLoadData() {
    // A null picture and a failed encoding both end as an empty string, which the check below
    // catches.
    auto jpeg = [](const ImagePtr& image) -> std::string {
        if (!image) return {};
        auto bytes = encodeJpeg(*image, 0.8);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    };
    const auto portrait = hasPortrait() ? portraitImgView->image() : nullptr;
    // The order is fixed: document first, portrait second. imgSuccessful reads the returned names
    // by the same positions, so swapping them here would file each picture as the other.
    const std::vector<std::string> data = {jpeg(idNumberImg), jpeg(portrait)};
    // If both are empty the portrait is the one asked for.
    if (data[0].empty() || data[1].empty()) return alertString(data[1].empty() ? "请选择头像" : "请选择身份证件");
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), data, net::uploadPartNames(2), net::uploadForm(2),
                                    self(), handler(&YTAuthenticationIdentityViewController::imgSuccessful),
                                    handler(&YTAuthenticationIdentityViewController::imgFailure), view());
}

// Second request, sent only when the upload's answer yields the two names; otherwise nothing is
// submitted. The name is read from the label now, not at the time of the tap.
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
    leaveAfter(2);
}

void YTAuthenticationIdentityViewController::imgFailure(const Value& failure) { Failure(failure); }

// Shared end of both requests. A lapsed login shows no message here but arms the retry; any other
// failure shows the server's msg and leaves the gathered input as it is for another try.
void YTAuthenticationIdentityViewController::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) {
        isFlag = false;
        return;
    }
    alertString(format("%@", failure["msg"]));
}

// A login that did not follow a lapsed submission finds isFlag true and goes no further than the
// base class.
void YTAuthenticationIdentityViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (isFlag) return;
    // Set before the upload restarts, so that a further lapse can clear it again and an unrelated
    // later login does not send everything twice.
    isFlag = true;
    imgLoadData();
}

void YTAuthenticationIdentityViewController::listen(
    const char* name, void (YTAuthenticationIdentityViewController::*handler)(const Notification&)) {
    auto& nc = NotificationCenter::defaultCenter();
    // One registration per page at a time, however often the row is tapped.
    nc.removeObserver(this, name);
    // The stored closure holds the screen weakly, so an open registration does not keep it alive
    // through the capture.
    std::weak_ptr<YTAuthenticationIdentityViewController> weak =
        std::static_pointer_cast<YTAuthenticationIdentityViewController>(shared_from_this());
    nc.addObserver(self(), name, [weak, handler](const Notification& n) {
        if (auto me = weak.lock()) ((*me).*handler)(n);
    });
}

void YTAuthenticationIdentityViewController::NameNotif(const Notification& answer) {
    // An empty name clears the line, and PreservationClick then asks for one before anything is
    // sent.
    nameLab->setText(text(answer.userInfo["name"]));
    NotificationCenter::defaultCenter().removeObserver(this, kNameAnswer);
}

void YTAuthenticationIdentityViewController::PhotoNotif(const Notification& answer) {
    portraitImg = answeredPicture(answer, "photo");
    // Shown on the card at once. An answer without a picture empties the view, and the placeholder
    // does not come back.
    portraitImgView->setImage(portraitImg);
    NotificationCenter::defaultCenter().removeObserver(this, kPhotoAnswer);
}

void YTAuthenticationIdentityViewController::CertificatePhotosNotif(const Notification& answer) {
    // Not shown on the card; it is kept for the upload and handed to the certificate page when its
    // row is opened again.
    idNumberImg = answeredPicture(answer, "idNumber");
    NotificationCenter::defaultCenter().removeObserver(this, kCertificateAnswer);
}

void YTAuthenticationIdentityViewController::manyCilck(ViewPtr sender) {
    auto nav = navigationController();
    if (!sender || !nav) return;
    switch (sender->tag()) {
        case 300:
            nav->pushViewController(std::make_shared<YTAuthent_NameViewController>(), true);
            listen(kNameAnswer, &YTAuthenticationIdentityViewController::NameNotif);
            break;
        case 301: {
            auto page = std::make_shared<YTAuthent_PhotoViewController>();
            // Has to be set before the push so that the page can see it while loading. Null is
            // allowed and means there is no portrait to hand on.
            page->handedIn = portraitImg;
            nav->pushViewController(page, true);
            listen(kPhotoAnswer, &YTAuthenticationIdentityViewController::PhotoNotif);
            break;
        }
        case 302: {
            auto page = std::make_shared<YTAuthent_CertificatePhotosViewController>();
            // The page's viewDidLoad chooses by this between the handed-in picture and its sample,
            // so it too is set ahead of the push.
            page->handedIn = idNumberImg;
            nav->pushViewController(page, true);
            listen(kCertificateAnswer, &YTAuthenticationIdentityViewController::CertificatePhotosNotif);
            break;
        }
        default:
            break;
    }
}

}  // namespace earlier
