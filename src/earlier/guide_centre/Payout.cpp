// Payout binding: the WeChat authorisation and the Alipay account pages.

#include "screenkit/AppNotifications.h"
#include "earlier/guide_centre/GuideCentreScreens.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "screenkit/WeChatAuth.h"

using namespace plat;

namespace earlier {

namespace {

// Shared by the section headings and, further down, by the text typed into the two Alipay account
// fields.
const Color kHeadingGrey = Color::rgb(66, 66, 66);

// Spans the full width W so that centred text sits in the middle of the page. Callers stack pages
// downwards by adding a gap to the endY() of the piece above.
LabelPtr heading(double y, double W, const std::string& text) {
    auto l = std::make_shared<Label>(Rect{0, y, W, 20});
    l->font = Font::boldSystem(15);
    l->textColor = kHeadingGrey;
    l->textAlignment = TextAlignment::Center;
    l->setText(text);
    return l;
}

// Rounded panel inset by 10 on both sides, so at W = 320 it is 300 wide. Clipping is on so that
// children cannot paint over the rounded corners.
ViewPtr box(double y, double W, double h) {
    auto b = std::make_shared<View>(Rect{10, y, W - 20, h});
    b->setCornerRadius(10);
    b->setClipsToBounds(true);
    return b;
}

// Grey panel that grows to fit the rules text. The 100 given to box is provisional: the text is
// measured first and the panel height is set from it, so callers must read endY() from the
// returned view rather than assume a height.
ViewPtr rulesBox(double y, double W) {
    auto b = box(y, W, 100);
    b->setBackgroundColor(Color::rgb(229, 229, 229));
    auto text = std::make_shared<Label>(Rect{10, 10, b->W() - 20, 20});
    text->font = Font::system(14);
    text->textColor = Color::rgb(150, 150, 150);
    text->numberOfLines = 0;
    text->setText(YTGuideZhiFuBaoViewController::rulesText());
    // The measuring width has to equal the label's final width, or lines would wrap differently
    // from what was measured. At W = 320 the box is 300 wide and the text is measured at 280, with
    // 2000 as the height bound.
    const Size s = YTBaseViewController::labelAutoCalculateRectWith(text->text(), text->font, {b->W() - 20, 2000});
    text->setFrame({10, 10, b->W() - 20, s.height});
    b->addSubview(text);
    Rect f = b->frame();
    // Leaves the same margin of 10 below the text as above it: a measured height of 68 gives
    // endY() = 78 and a box 88 high.
    f.size.height = text->endY() + 10;
    b->setFrame(f);
    return b;
}

// Only builds the look; the caller attaches the tap target and adds the button to its page.
ButtonPtr wideButton(double y, double W, const std::string& title) {
    auto b = std::make_shared<Button>(Rect{10, y, W - 20, 50});
    b->setBackgroundImage(imageNamed("btn_xyb")->withCapInsets({35, 35, 0, 0}));
    b->setBackgroundColor(Color::rgb(28, 158, 252));
    b->setCornerRadius(8);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    return b;
}

// A stored open id counts only as a non-empty text.
bool hasOpenId(const Value& user) {
    const Value id = user["wx_openid"];
    return id.isString() && !id.stringValue().empty();
}

}  // namespace

// ---- payout binding ----

YTGuidePayViewController::~YTGuidePayViewController() {
    // Observers are removed by the ViewController address, hence the cast to that base.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// Builds two rows of 60 from one table, stacked from 5 below the bar: with a bar ending at 64 they
// start at 69 and 129. Both rows share the handler manyCilck, which tells them apart by tag, so a
// new row needs its own tag and its own branch there.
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
    double y = bar->endY() + 5;
    for (const auto& r : rows) {
        auto row = std::make_shared<View>(Rect{0, y, W, 60});
        row->setBackgroundColor(Color::white());
        auto line = std::make_shared<View>(Rect{0, 0, W, 1});
        line->setBackgroundColor(Color::rgb(216, 216, 216));
        row->addSubview(line);
        auto button = std::make_shared<Button>(Rect{0, 0, W, 60});
        button->setTag(r.tag);
        button->addTarget(this, &YTGuidePayViewController::manyCilck, TouchUpInside);
        row->addSubview(button);
        // A text field is used as a layout aid: its left view holds the picture, its text the
        // title and its right view the arrow. Interaction is switched off so that it neither opens
        // a keyboard nor swallows the tap meant for the button.
        auto field = std::make_shared<TextField>(Rect{10, 0, W - 20, 60});
        field->setUserInteractionEnabled(false);
        field->font = Font::system(14);
        field->setText(r.title);
        auto picture = std::make_shared<ImageView>(Rect{0, 15, 30, 30});
        picture->setImage(imageNamed(r.picture));
        field->setLeftView(picture);
        field->leftViewMode = TextFieldViewMode::Always;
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

// Reads the signed-in user at each tap rather than when the page loads, so an account or open id
// stored meanwhile by a binding is taken into account.
void YTGuidePayViewController::manyCilck(ViewPtr sender) {
    if (!sender) return;
    const Value user = net::SignedInState::user();
    if (sender->tag() == kAlipayRow) {
        const Value account = user["aliacc"];
        ViewControllerPtr next;
        // An empty stored account leads straight to the entry form, as there is nothing to show on
        // the account page yet.
        if (account.isString() && account.stringValue().empty())
            next = std::make_shared<YTGuideZhiFuBaoTwoViewController>();
        else
            next = std::make_shared<YTGuideZhiFuBaoViewController>();
        if (auto nav = navigationController()) nav->pushViewController(next, true);
        return;
    }
    if (sender->tag() != kWeiXinRow) return;
    // Once an open id is stored no new authorisation is started, so this screen does not replace
    // an existing WeChat binding.
    if (hasOpenId(user)) return alertShowWithMsg("你已绑定微信");
    // A fresh state per request: only WeChat's answer to this request is taken.
    authState_ = "yuntuxingqiu" + randomDigits(16);
    std::weak_ptr<YTGuidePayViewController> weak = std::static_pointer_cast<YTGuidePayViewController>(shared_from_this());
    auto& center = NotificationCenter::defaultCenter();
    // The previous listener goes first, so that tapping the row several times leaves one listener
    // and one call of WeiXinNotif per answer. Registration also comes before sendAuthRequest, so
    // the answer cannot arrive while nobody is listening.
    center.removeObserver(static_cast<const ViewController*>(this), appnotif::kWeixinShouquan);
    // The weak pointer keeps the notification centre's closure from holding the screen alive; an
    // answer that comes after the screen is gone is dropped.
    center.addObserver(self(), appnotif::kWeixinShouquan, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->WeiXinNotif(n);
    });
    WeChatClient::shared().sendAuthRequest("snsapi_userinfo", authState_);
}

// Second step of the WeChat binding. The answer is checked against the state kept by manyCilck,
// and the code is used only when takeWeChatAuth accepts it; otherwise the flow ends here.
void YTGuidePayViewController::WeiXinNotif(const Notification& n) {
    std::string code;
    if (takeWeChatAuth(*this, n, authState_, code)) getAccessTokenWithCode(code);
}

// Builds the address that trades the authorisation code for an open id. Each value is encoded by
// itself, so a character such as & inside a value cannot start a new parameter: a code of a&b
// travels as a%26b.
std::string YTGuidePayViewController::accessTokenAddress(const std::string& code) {
    const Bundle& b = Bundle::main();
    // The secret is a setting of the build, never part of the code.
    return b.string("wechatApiBaseUrl") + "/sns/oauth2/access_token?appid=" + formUrlEncodeComponent(b.string("wechatAppId")) +
           "&secret=" + formUrlEncodeComponent(b.string("wechatAppSecret")) + "&code=" + formUrlEncodeComponent(code) +
           "&grant_type=authorization_code";
}

// Third step: asks WeChat directly for the open id and hands it to LoadDataswxopenid. A failed
// request, an unreadable body, an error answer or an empty id ends the flow without a message, and
// the user can tap the row again.
void YTGuidePayViewController::getAccessTokenWithCode(const std::string& code) {
    HttpRequest request;
    request.method = "GET";
    request.url = accessTokenAddress(code);
    // The address carries the app secret and the code, so the request must stay with the
    // configured host and not be sent on to wherever a redirect points.
    request.followRedirects = false;
    // A strong pointer this time: the screen stays alive until the answer arrives, so the closure
    // can use it without a check.
    auto me = std::static_pointer_cast<YTGuidePayViewController>(shared_from_this());
    HttpClient::send(request, [me](HttpResponse r) {
        if (!r.ok()) return;
        auto parsed = Value::parse(r.body);
        // The answer holds a token: it is never logged, and only the open id is kept.
        if (!parsed || !parsed->isObject() || parsed->has("errcode")) return;
        const std::string openId = (*parsed)["openid"].stringValue();
        if (openId.empty()) return;
        // Kept because it is needed twice later: as the fallback in Successful, and for sending
        // the request again after a renewed login.
        me->openIDDic = Value::object({{"openid", openId}});
        me->LoadDataswxopenid(openId);
    });
}

// Last step: stores the open id with the account on the server. The empty check matters for the
// call from LoginSuccessful, which can run when no open id has been obtained yet.
void YTGuidePayViewController::LoadDataswxopenid(const std::string& openId) {
    if (openId.empty()) return;
    net::RQHttpKit::AsyncRequestApi("/personal/upWxOpenid", "POST", paramDic(Value::object({{"wxopenid", openId}})),
                                    self(), handler(&YTGuidePayViewController::Successful),
                                    handler(&YTGuidePayViewController::Failure), view());
}

// Copies the new binding into the signed-in user, which is what makes hasOpenId true on the next
// tap of the WeChat row.
void YTGuidePayViewController::Successful(const Value& answer) {
    const Value id = answer["respBody"]["wx_openid"];
    // The account keeps a text: what the server answered, else the id this screen sent.
    net::SignedInState::patchUser("wx_openid", id.isString() && !id.stringValue().empty()
                                                   ? id.stringValue()
                                                   : openIDDic["openid"].stringValue());
    alertShowWithMsg("绑定微信成功");
}

// A lapsed login is dealt with by loginAgainIfLapsed and shows no error here; LoginSuccessful
// later repeats the request. Other failures show the server's own message.
void YTGuidePayViewController::Failure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

// The base class handles the new login first, so the repeated request goes out under it. The
// WeChat step need not be redone, since openIDDic still holds the id.
void YTGuidePayViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadDataswxopenid(openIDDic["openid"].stringValue());
}

// ---- bound Alipay account ----

const char* YTGuideZhiFuBaoViewController::rulesText() {
    // Shared by the account page and the entry page through rulesBox, so an edit here changes
    // both.
    return "请正确绑定您的支付宝帐号，每年仅可更换支付宝帐号2次。确认绑定后，基于本平台的交易款项将直接汇入您所绑定的支付宝帐号。"
           "由于用户个人原因造成款项无法正常到账，将由用户自行承担后果。";
}

// Lays the page out from top to bottom, each piece placed from the endY() of the one before. The
// rules box must therefore be built before the button, whose position depends on the measured text
// height.
void YTGuideZhiFuBaoViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    auto bar = addNav("我的支付宝", kLeftBack, kNone);
    root->addSubview(bar);
    auto h1 = heading(bar->endY() + 10, W, "支付宝信息");
    root->addSubview(h1);
    auto account = box(h1->endY() + 10, W, 50);
    account->setBorderWidth(1);
    account->setBorderColor(Color::rgb(210, 210, 210));
    account->setBackgroundColor(Color::white());
    accountLab = std::make_shared<Label>(Rect{5, 0, account->W() - 10, 50});
    accountLab->font = Font::system(14);
    accountLab->textColor = Color::rgb(150, 150, 150);
    // Read once while loading; the label does not follow later changes to the stored account.
    accountLab->setText(net::SignedInState::user()["aliacc"].stringValue());
    account->addSubview(accountLab);
    root->addSubview(account);
    auto h2 = heading(account->endY() + 10, W, "规则说明");
    root->addSubview(h2);
    auto rules = rulesBox(h2->endY() + 10, W);
    root->addSubview(rules);
    replaceBtn = wideButton(rules->endY() + 60, W, "更改支付宝账号");
    replaceBtn->addTarget(this, &YTGuideZhiFuBaoViewController::ReplaceCilck, TouchUpInside);
    root->addSubview(replaceBtn);
}

// The stored change count is checked at the tap. When it is 2 the notice appears and the entry
// form is not opened; Successful on the entry form refreshes this count from the server's answer.
void YTGuideZhiFuBaoViewController::ReplaceCilck(ViewPtr) {
    if (net::SignedInState::user()["aliacc_Num"].intValue() == 2) return alertShowWithMsg("一年只能修改两次支付宝账号");
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTGuideZhiFuBaoTwoViewController>(), true);
}

// ---- Alipay account entry ----

YTGuideZhiFuBaoTwoViewController::~YTGuideZhiFuBaoTwoViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// Builds the entry form inside a scroll view, so that fields can be moved clear of the keyboard.
// The positions chain downwards: if the second heading ends at E, the boxes start at E + 10 and E
// + 80, the button at E + 150, and the content ends at E + 220.
void YTGuideZhiFuBaoTwoViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    auto bar = addNav("我的支付宝", kLeftBack, kNone);
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, root->H() - bar->endY()});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    // Added after the scroll view so that the bar lies on top of it.
    root->addSubview(bar);
    auto h1 = heading(10, W, "规则说明");
    scrollView->addSubview(h1);
    auto rules = rulesBox(h1->endY() + 10, W);
    scrollView->addSubview(rules);
    auto h2 = heading(rules->endY() + 10, W, "支付宝信息");
    scrollView->addSubview(h2);
    // Makes one bordered box with a text field in it and returns the field. The box is reachable
    // as the field's superview, which is how the code below finds where it ends.
    auto field = [&](double y, const std::string& placeholder) {
        auto b = box(y, W, 50);
        b->setBorderWidth(1);
        b->setBorderColor(Color::rgb(210, 210, 210));
        b->setBackgroundColor(Color::white());
        auto f = std::make_shared<TextField>(Rect{5, 0, b->W() - 10, 50});
        f->font = Font::system(14);
        f->textColor = kHeadingGrey;
        f->placeholder = placeholder;
        f->clearButtonMode = TextFieldViewMode::WhileEditing;
        f->returnKeyType = ReturnKeyType::Done;
        f->setDelegate(sharedAs<TextFieldDelegate>(this));
        b->addSubview(f);
        scrollView->addSubview(b);
        return f;
    };
    zhifubaotxt = field(h2->endY() + 10, "支付宝账号");
    // The end is taken from the box, because the field's own frame is relative to that box and
    // would always end at 50.
    zfbtxt = field(zhifubaotxt->superview()->endY() + 20, "确认支付宝账号");
    confirmBtn = wideButton(zfbtxt->superview()->endY() + 20, W, "确认");
    confirmBtn->addTarget(this, &YTGuideZhiFuBaoTwoViewController::ConfirmCilck, TouchUpInside);
    scrollView->addSubview(confirmBtn);
    scrollView->setContentSize({W, confirmBtn->endY() + 20});
    std::weak_ptr<YTGuideZhiFuBaoTwoViewController> weak =
        std::static_pointer_cast<YTGuideZhiFuBaoTwoViewController>(shared_from_this());
    // Hiding the keyboard, by whatever route, brings the form back to the top through
    // hideKeyboard.
    NotificationCenter::defaultCenter().addObserver(self(), kKeyboardWillHideNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->hideKeyboard();
    });
}

void YTGuideZhiFuBaoTwoViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    view()->endEditing(true);
}

// Scrolls by fixed amounts chosen by screen height. Up to 480 high, the first field moves the form
// by 70 and the second by 140; on taller screens the first field causes no scrolling and the
// second moves it by 60.
bool YTGuideZhiFuBaoTwoViewController::textFieldShouldBeginEditing(TextField& tf) {
    const bool small = Screen::size().height <= 480;
    if (&tf == zhifubaotxt.get() && small) scrollView->setContentOffset({0, 70}, true);
    if (&tf == zfbtxt.get()) scrollView->setContentOffset({0, small ? 140.0 : 60.0}, true);
    return true;
}

bool YTGuideZhiFuBaoTwoViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void YTGuideZhiFuBaoTwoViewController::hideKeyboard() { scrollView->setContentOffset({0, 0}, true); }

// Editing ends first so that the keyboard is gone before a message or the request. Two empty
// fields get the first message, as the empty check precedes the comparison, and the comparison is
// exact: a trailing space in one field counts as a difference.
void YTGuideZhiFuBaoTwoViewController::ConfirmCilck(ViewPtr) {
    view()->endEditing(true);
    if (zhifubaotxt->text().empty()) return alertShowWithMsg("请输入你的支付宝账号！");
    if (zhifubaotxt->text() != zfbtxt->text()) return alertShowWithMsg("两次输入的支付宝账号不一致！");
    LoadDatas();
}

// Sends just the first field, since ConfirmCilck has already found both equal. LoginSuccessful
// calls it too, and then the field is read afresh.
void YTGuideZhiFuBaoTwoViewController::LoadDatas() {
    net::RQHttpKit::AsyncRequestApi("/personal/upAliAcc", "POST",
                                    paramDic(Value::object({{"aliacc", zhifubaotxt->text()}})), self(),
                                    handler(&YTGuideZhiFuBaoTwoViewController::Successful),
                                    handler(&YTGuideZhiFuBaoTwoViewController::Failure), view());
}

// Updates the signed-in user, confirms, and leaves after a second.
void YTGuideZhiFuBaoTwoViewController::Successful(const Value& answer) {
    const Value body = answer["respBody"];
    // Only texts the server gave replace what is stored; the record stays whole.
    auto take = [&](const char* key, const std::string& fallback) {
        const Value v = body[key];
        if (v.isString()) return net::SignedInState::patchUser(key, v.stringValue());
        if (v.isNumber()) return net::SignedInState::patchUser(key, v.stringValue());
        if (!fallback.empty()) net::SignedInState::patchUser(key, fallback);
    };
    take("aliacc_Num", "");
    take("aliacc", zhifubaotxt->text());
    take("aliacc_Time", "");
    alertShowWithMsg("支付宝账号设置成功");
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The delay leaves the message on screen for a moment. By then the user may have gone back or
    // opened another page, so nothing is popped unless this screen still exists and is on top.
    RunLoop::main().after(1.0, [weak] {
        auto me = weak.lock();
        if (!me) return;
        auto nav = me->navigationController();
        if (!nav || nav->topViewController() != me) return;
        const auto& stack = nav->viewControllers();
        // Goes back to the second screen from the root, not just one step: from a stack of four,
        // the upper two are removed. The size check guards the index.
        if (stack.size() >= 2) nav->popToViewController(stack[1], true);
    });
}

void YTGuideZhiFuBaoTwoViewController::Failure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

// Repeats the save that the lapsed login interrupted, after the base class has taken the login.
void YTGuideZhiFuBaoTwoViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadDatas();
}

}  // namespace earlier
