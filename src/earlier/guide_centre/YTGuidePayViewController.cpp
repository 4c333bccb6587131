/*
 * Shows two rows for linking payment accounts, Alipay and WeChat, and carries out the WeChat link
 * itself. A tap on the Alipay row pushes one of two further screens, chosen by the stored account.
 * A tap on the WeChat row sends an authorisation request; its answer comes back as a notification,
 * yields a code, is exchanged for an open id, and that id is posted to the server. authState_ ties
 * the answer to the request, and openIDDic keeps the open id so that the post can be repeated
 * after a new login and the signed-in user updated on success.
 */
#include "earlier/guide_centre/YTGuidePayViewController.h"

#include <memory>
#include <string>

#include "earlier/guide_centre/YTGuideZhiFuBaoTwoViewController.h"
#include "earlier/guide_centre/YTGuideZhiFuBaoViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "screenkit/AppNotifications.h"
#include "screenkit/WeChatAuth.h"
#include "screenkit/WebBridge.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

namespace {

// A stored open id counts only as a non-empty text.
bool hasOpenId(const Value& user) {
    const Value id = user["wx_openid"];
    return id.isString() && !id.stringValue().empty();
}

}  // namespace

YTGuidePayViewController::~YTGuidePayViewController() {
    // The cast selects the ViewController base, the same one that manyCilck uses for its removal,
    // so both calls name the same observer.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTGuidePayViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    auto bar = addNav("绑定支付", kLeftBack, kNone);
    root->addSubview(bar);
    struct Row {
        int64_t tag;
        const char *title, *picture;
    };
    const Row rows[] = {{kAlipayRow, "  我的支付宝", "pic_zfbzf"}, {kWeiXinRow, "  绑定微信", "pic_wxzf"}};
    // The first row starts 5 below the bar and the rows then touch: each is 60 high, so the second
    // starts at the bar's end plus 65.
    double y = bar->endY() + 5;
    for (const auto& r : rows) {
        auto row = std::make_shared<View>(Rect{0, y, W, 60});
        row->setBackgroundColor(Color::white());
        auto line = std::make_shared<View>(Rect{0, 0, W, 1});
        line->setBackgroundColor(Color::rgb(216, 216, 216));
        row->addSubview(line);
        auto button = std::make_shared<Button>(Rect{0, 0, W, 60});
        // Both buttons share manyCilck, which tells the rows apart by this tag.
        button->setTag(r.tag);
        button->addTarget(this, &YTGuidePayViewController::manyCilck, TouchUpInside);
        row->addSubview(button);
        auto field = std::make_shared<TextField>(Rect{10, 0, W - 20, 60});
        // The field serves as a label with a picture on each side. With interaction off it takes
        // no focus and leaves the tap to the button beneath it.
        field->setUserInteractionEnabled(false);
        field->font = Font::system(14);
        field->setText(r.title);
        auto picture = std::make_shared<ImageView>(Rect{0, 15, 30, 30});
        picture->setImage(imageNamed(r.picture));
        field->setLeftView(picture);
        field->leftViewMode = TextFieldViewMode::Always;
        // Centred in the 60 high row: (60 - 14) / 2 = 23, as the 30 high picture sits at (60 - 30)
        // / 2 = 15.
        auto arrow = std::make_shared<ImageView>(Rect{0, 23, 8, 14});
        arrow->setImage(imageNamed("icon_more"));
        field->setRightView(arrow);
        field->rightViewMode = TextFieldViewMode::Always;
        // The words lie inside the row's button: a tap on them is a tap on the row.
        button->addSubview(field);
        root->addSubview(row);
        y = row->endY();
    }
}

void YTGuidePayViewController::manyCilck(ViewPtr sender) {
    if (!sender) return;
    // Read again on each tap, because Successful patches the stored user while this screen is
    // still open.
    const Value user = net::SignedInState::user();
    if (sender->tag() == kAlipayRow) {
        const Value account = user["aliacc"];
        ViewControllerPtr next;
        if (account.isString() && account.stringValue().empty())
            next = std::make_shared<YTGuideZhiFuBaoTwoViewController>();
        else
            next = std::make_shared<YTGuideZhiFuBaoViewController>();
        if (auto nav = navigationController()) nav->pushViewController(next, true);
        return;
    }
    if (sender->tag() != kWeiXinRow) return;
    // Tested before a state is drawn or an observer added, so an account that is already linked
    // starts no request.
    if (hasOpenId(user)) return alertShowWithMsg("你已绑定微信");
    // A fresh state per request: only WeChat's answer to this request is taken.
    authState_ = "yuntuxingqiu" + randomDigits(16);
    // The registration lasts until it is removed, and the destructor removes it. A strong pointer
    // in the callback would keep the controller alive, so that destructor would never run.
    std::weak_ptr<YTGuidePayViewController> weak = std::static_pointer_cast<YTGuidePayViewController>(shared_from_this());
    auto& center = NotificationCenter::defaultCenter();
    // Drops the registration of an earlier tap. Without this, two taps would leave two callbacks,
    // and one answer would reach WeiXinNotif twice.
    center.removeObserver(static_cast<const ViewController*>(this), appnotif::kWeixinShouquan);
    center.addObserver(self(), appnotif::kWeixinShouquan, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->WeiXinNotif(n);
    });
    // Sent last: the state and the observer must both be in place before an answer can arrive.
    WeChatClient::shared().sendAuthRequest("snsapi_userinfo", authState_);
}

void YTGuidePayViewController::WeiXinNotif(const Notification& n) {
    std::string code;
    // The code starts empty and is used only when takeWeChatAuth accepts the notification against
    // the pending state; otherwise nothing further happens.
    if (takeWeChatAuth(*this, n, authState_, code)) getAccessTokenWithCode(code);
}

// Each value is escaped on its own, so a character such as & inside a code becomes %26 and cannot
// start another parameter. The path is appended with its own leading slash, so the base address
// setting should end without one.
std::string YTGuidePayViewController::accessTokenAddress(const std::string& code) {
    const Bundle& b = Bundle::main();
    // The secret is a setting of the build, never part of the code.
    return b.string("wechatApiBaseUrl") + "/sns/oauth2/access_token?appid=" + formUrlEncodeComponent(b.string("wechatAppId")) +
           "&secret=" + formUrlEncodeComponent(b.string("wechatAppSecret")) + "&code=" + formUrlEncodeComponent(code) +
           "&grant_type=authorization_code";
}

void YTGuidePayViewController::getAccessTokenWithCode(const std::string& code) {
    HttpRequest request;
    request.method = "GET";
    request.url = accessTokenAddress(code);
    // The query carries the app secret and the code, so the request must not be passed on to
    // another address.
    request.followRedirects = false;
    // Held strongly, unlike in the notification callback: the request ends by itself, and the
    // controller has to live until the reply is handled.
    auto me = std::static_pointer_cast<YTGuidePayViewController>(shared_from_this());
    HttpClient::send(request, [me](HttpResponse r) {
        // Each failed test below ends the exchange without an alert. Nothing has been stored by
        // then, so another tap on the row starts over with a new state.
        if (!r.ok()) return;
        auto parsed = Value::parse(r.body);
        // The answer holds a token: it is never logged, and only the open id is kept.
        if (!parsed || !parsed->isObject() || parsed->has("errcode")) return;
        const std::string openId = (*parsed)["openid"].stringValue();
        if (openId.empty()) return;
        // Stored before the post, because Successful and LoginSuccessful both read the id back
        // from here.
        me->openIDDic = Value::object({{"openid", openId}});
        me->LoadDataswxopenid(openId);
    });
}

void YTGuidePayViewController::LoadDataswxopenid(const std::string& openId) {
    if (openId.empty()) return;
    net::RQHttpKit::AsyncRequestApi("/personal/upWxOpenid", "POST", paramDic(Value::object({{"wxopenid", openId}})),
                                    self(), handler(&YTGuidePayViewController::Successful),
                                    handler(&YTGuidePayViewController::Failure), view());
}

void YTGuidePayViewController::Successful(const Value& answer) {
    // If the server answers with an empty text and this screen sent "abc", then "abc" is stored.
    // From then on hasOpenId holds, and a tap on the row reports the existing link.
    const Value id = answer["respBody"]["wx_openid"];
    // The account keeps a text: what the server answered, else the id this screen sent.
    net::SignedInState::patchUser("wx_openid", id.isString() && !id.stringValue().empty()
                                                   ? id.stringValue()
                                                   : openIDDic["openid"].stringValue());
    alertShowWithMsg("绑定微信成功");
}

void YTGuidePayViewController::Failure(const Value& answer) {
    // When the login has lapsed the message is skipped, and LoginSuccessful repeats the post once
    // the user is signed in again.
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

void YTGuidePayViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Repeats the post with the id already obtained, so no second WeChat request is needed.
    // Without an id, LoadDataswxopenid returns before sending.
    LoadDataswxopenid(openIDDic["openid"].stringValue());
}

}  // namespace earlier
