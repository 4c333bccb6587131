#include "account/YTEdit_SexViewController.h"

#include "account/YTEditDetailsViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"

using namespace plat;

namespace {
const Color kLineGrey = Color::rgb(216, 216, 216);

ViewPtr hairline(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(kLineGrey);
    return v;
}
}  // namespace

void YTEdit_SexViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("个人资料", kLeftBack, kNone);
    root->addSubview(bar);
    const double W = root->W();
    const char* titles[] = {"男", "女"};
    for (int i = 0; i < 2; ++i) {
        double y = bar->endY() + 10 + 50 * i;
        auto row = std::make_shared<Button>(Rect{0, y, W, 50});
        row->setBackgroundColor(Color::white());
        row->setTag(kMaleTag + i);
        auto text = std::make_shared<Label>(Rect{10, 0, W - 20, 50});
        text->setText(titles[i]);
        text->font = Font::system(15);
        text->textColor = Color::rgb(50, 50, 50);
        text->setUserInteractionEnabled(false);
        row->addSubview(text);
        if (sexStr == titles[i]) {
            auto check = std::make_shared<ImageView>(Rect{W - 35, 15, 20, 20});
            check->setImage(imageNamed("xzxb_main_pic_gx"));
            check->accessibilityIdentifier = "xzxb_main_pic_gx";
            row->addSubview(check);
        }
        row->addSubview(hairline(i == 0 ? Rect{0, 0, W, 1} : Rect{10, 0, W - 10, 1}));
        if (i == 1) row->addSubview(hairline({0, 49, W, 1}));
        row->addTarget(this, &YTEdit_SexViewController::sexCilck, TouchUpInside);
        root->addSubview(row);
    }
}

void YTEdit_SexViewController::sexCilck(ViewPtr sender) {
    sentSex_ = sender && sender->tag() == kMaleTag ? "1" : "0";
    send();
}

void YTEdit_SexViewController::send() {
    net::RQHttpKit::AsyncRequestApi("/personal/userDataUpdate", "POST", paramDic(Value::object({{"sex", sentSex_}})),
                                    self(), handler(&YTEdit_SexViewController::Successful),
                                    handler(&YTEdit_SexViewController::Failure), view());
}

void YTEdit_SexViewController::Successful(const Value&) {
    net::SignedInState::patchUser("sex", sentSex_);
    NotificationCenter::defaultCenter().post(YTEditDetailsViewController::kChangedNotification, {}, {}, self());
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTEdit_SexViewController::Failure(const Value& failure) {
    if (failure["errCode"].stringValue() == net::kErrCodeLoginLapsed) return LoginLoadData();
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTEdit_SexViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!sentSex_.empty()) send();
}
