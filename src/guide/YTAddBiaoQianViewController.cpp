#include "guide/YTAddBiaoQianViewController.h"

#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

using namespace plat;

void YTAddBiaoQianViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    auto bar = addNav("添加自定义标签", kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    nav_rightBtn->setImage(nullptr);

    auto row = std::make_shared<View>(Rect{0, bar->endY() + 15, W, 51});
    row->setBackgroundColor(Color::white());
    for (double y : {0.0, 50.0}) {
        auto line = std::make_shared<View>(Rect{0, y, W, 1});
        line->setBackgroundColor(Color::rgb(216, 216, 216));
        row->addSubview(line);
    }
    auto label = std::make_shared<Label>(Rect{10, 1, 80, 50});
    label->font = Font::system(15);
    label->setText("标签名称");
    row->addSubview(label);
    desTitetxt = std::make_shared<TextField>(Rect{95, 1, W - 105, 50});
    desTitetxt->placeholder = "请输入标签名称(7个文字以内)";
    desTitetxt->font = Font::system(15);
    desTitetxt->textAlignment = TextAlignment::Right;
    desTitetxt->returnKeyType = ReturnKeyType::Done;
    desTitetxt->setDelegate(sharedAs<TextFieldDelegate>(this));
    desTitetxt->addTarget(this, &YTAddBiaoQianViewController::changTxtCilkc, EditingChanged);
    row->addSubview(desTitetxt);
    root->addSubview(row);
}

void YTAddBiaoQianViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    view()->endEditing(true);
}

bool YTAddBiaoQianViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                             const std::string&) {
    return range.location < kMaxLength;
}

void YTAddBiaoQianViewController::changTxtCilkc(ViewPtr) {
    if (desTitetxt->textLength() > kMaxLength) desTitetxt->setText(truncateUtf16(desTitetxt->text(), kMaxLength));
}

bool YTAddBiaoQianViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void YTAddBiaoQianViewController::PreservationClick(ViewPtr) {
    view()->endEditing(true);
    if (desTitetxt->text().empty()) return alertShowWithMsg("请填写标签名称");
    sentName_ = desTitetxt->text();
    LoadData();
}

void YTAddBiaoQianViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi("/choiceManage/addTig", "POST",
                                    paramDic(Value::object({{"content", sentName_},
                                                            {"user_id", net::SignedInState::userField("uid")}})),
                                    self(),
                                    handler(&YTAddBiaoQianViewController::Successful),
                                    handler(&YTAddBiaoQianViewController::Failure), view());
}

void YTAddBiaoQianViewController::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    desTitetxt->setText("");
    alertShowWithMsg("添加标签成功");
    NotificationCenter::defaultCenter().post(
        kAddedNotification, body.isObject() ? body : Value::object(), {}, self());
    std::weak_ptr<ViewController> weak = weak_from_this();
    RunLoop::main().after(1.0, [weak] {
        auto me = weak.lock();
        if (!me) return;
        if (auto nav = me->navigationController(); nav && nav->topViewController() == me)
            nav->popViewControllerAnimated(true);
    });
}

void YTAddBiaoQianViewController::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTAddBiaoQianViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadData();
}
