#include "account/YTEdit_OccupationViewController.h"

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

const std::vector<std::string>& YTEdit_OccupationViewController::defaultOccupations() {
    static const std::vector<std::string> entries = {
        "IT/计算机/通信/互联网", "科研/教育/培训", "金融/贸易/进出口", "零售/批发/个体", "服务行业",
        "房地产",                "文化娱乐宣传",   "加工制造",         "自由职业者",     "其他"};
    return entries;
}

void YTEdit_OccupationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    if (dataAry.empty()) dataAry = defaultOccupations();
    auto root = view();
    auto bar = addNav("选择职业", kLeftBack, kNone);
    root->addSubview(bar);
    const double W = root->W();
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, root->H() - bar->endY()});
    scrollView->bounces = true;
    scrollView->setBackgroundColor(Color::clear());
    scrollView->showsHorizontalScrollIndicator = false;
    for (size_t i = 0; i < dataAry.size(); ++i) {
        auto row = std::make_shared<Button>(Rect{0, 15 + 50.0 * i, W, 50});
        row->setBackgroundColor(Color::white());
        row->setTag(kFirstRowTag + int64_t(i));
        auto text = std::make_shared<Label>(Rect{15, 0, W - 30, 50});
        text->setText(dataAry[i]);
        text->font = Font::system(15);
        text->textColor = Color::rgb(50, 50, 50);
        text->setUserInteractionEnabled(false);
        row->addSubview(text);
        if (dataAry[i] == neiRongStr) {
            auto check = std::make_shared<ImageView>(Rect{W - 35, 15, 20, 20});
            check->setImage(imageNamed("xzxb_main_pic_gx"));
            check->accessibilityIdentifier = "xzxb_main_pic_gx";
            row->addSubview(check);
        }
        if (i == 0) row->addSubview(hairline({0, 0, W, 1}));
        bool last = i + 1 == dataAry.size();
        row->addSubview(hairline(last ? Rect{0, 49, W, 1} : Rect{15, 49, W - 15, 1}));
        row->addTarget(this, &YTEdit_OccupationViewController::occupationCilck, TouchUpInside);
        scrollView->addSubview(row);
    }
    scrollView->setContentSize(Size{W, 15 + 50.0 * double(dataAry.size()) + 40});
    root->addSubview(scrollView);
}

void YTEdit_OccupationViewController::occupationCilck(ViewPtr sender) {
    if (!sender) return;
    int64_t i = sender->tag() - kFirstRowTag;
    if (i < 0 || i >= int64_t(dataAry.size())) return;
    neiRongStr = dataAry[size_t(i)];
    sent_ = neiRongStr;
    send();
}

void YTEdit_OccupationViewController::send() {
    net::RQHttpKit::AsyncRequestApi("/personal/userDataUpdate", "POST", paramDic(Value::object({{"major", sent_}})),
                                    self(), handler(&YTEdit_OccupationViewController::Successful),
                                    handler(&YTEdit_OccupationViewController::Failure), view());
}

void YTEdit_OccupationViewController::Successful(const Value&) {
    net::SignedInState::patchUser("major", sent_);
    NotificationCenter::defaultCenter().post(YTEditDetailsViewController::kChangedNotification, {}, {}, self());
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTEdit_OccupationViewController::Failure(const Value& failure) {
    if (failure["errCode"].stringValue() == net::kErrCodeLoginLapsed) return LoginLoadData();
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTEdit_OccupationViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!sent_.empty()) send();
}
