/*
 * Lets the user type a coupon code and posts it to the server. The button and a renewed login both
 * end in LoadData, which takes the code from the text field each time, so the field is the only
 * place where a pending code is kept. Successful and Failure decide when it is emptied.
 */
#include "account/YTCouponExchangeViewController.h"

#include "platform/foundation/Text.h"

using namespace plat;

void YTCouponExchangeViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("兑换优惠券", kLeftBack, kNone));
    const double width = root->bounds().width();

    auto row = std::make_shared<View>(Rect{0, kBarHeight + 15, width, 50});
    row->setBackgroundColor(Color::white());
    auto line = std::make_shared<View>(Rect{0, 0, width, 1});
    line->setBackgroundColor(Color::rgb(216, 216, 216));
    row->addSubview(line);
    auto label = std::make_shared<Label>(Rect{10, 0, 50, 50});
    label->font = Font::system(14);
    label->setText("兑换码");
    row->addSubview(label);
    // The field starts right of the label and stops 5 short of the edge: in a row 320 wide it is
    // 250 wide and runs from 65 to 315.
    redeemTxt = std::make_shared<TextField>(Rect{65, 0, width - 65 - 5, 50});
    redeemTxt->placeholder = "请输入你的优惠券兑换码";
    redeemTxt->textAlignment = TextAlignment::Right;
    redeemTxt->font = Font::system(14);
    redeemTxt->returnKeyType = ReturnKeyType::Done;
    // A clear margin on the right, so a long code stops short of the screen's edge
    // as the label on the left does.
    redeemTxt->setRightView(std::make_shared<View>(Rect{0, 0, 10, 10}));
    redeemTxt->rightViewMode = TextFieldViewMode::Always;
    auto me = std::static_pointer_cast<YTCouponExchangeViewController>(shared_from_this());
    // The delegate pointer shares ownership with the controller but points at its
    // TextFieldDelegate part, so the controller must already be held by a shared_ptr.
    redeemTxt->setDelegate(std::shared_ptr<TextFieldDelegate>(me, me.get()));
    row->addSubview(redeemTxt);
    root->addSubview(row);

    redeemBtn = std::make_shared<Button>(Rect{10, row->frame().maxY() + 60, width - 20, 50});
    redeemBtn->setTitle("兑换");
    redeemBtn->setTitleColor(Color::white());
    redeemBtn->setCornerRadius(8);
    redeemBtn->setBackgroundColor(Color::rgb(31, 132, 223));
    redeemBtn->addTarget(this, &YTCouponExchangeViewController::redeemCilck, TouchUpInside);
    root->addSubview(redeemBtn);
}

void YTCouponExchangeViewController::touchesEnded(Point) { view()->endEditing(true); }

bool YTCouponExchangeViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void YTCouponExchangeViewController::redeemCilck(const ViewPtr&) { LoadData(); }

void YTCouponExchangeViewController::LoadData() {
    // Sent as typed: the server decides what a code of blanks means.
    const std::string code = redeemTxt ? redeemTxt->text() : std::string();
    if (code.empty()) {
        alertString("请输入兑换码");
        return;
    }
    net::RQHttpKit::AsyncRequestApi("/ticket/activte", "POST", paramDic(Value::object({{"ticket_pwd", code}})), self(),
                                    handler(&YTCouponExchangeViewController::Successful),
                                    handler(&YTCouponExchangeViewController::Failure), view());
}

void YTCouponExchangeViewController::Successful(const Value&) {
    // The field exists here, because LoadData sends nothing unless it has read a code from it.
    redeemTxt->setText("");
    view()->endEditing(true);
    alertString("兑换成功");
}

void YTCouponExchangeViewController::Failure(const Value& failure) {
    // This return comes before the field is emptied: LoginSuccessful reads the code from it again.
    // Clearing first would turn the repeat into the "enter a code" alert.
    if (loginAgainIfLapsed(failure)) return;
    alertString(plat::format("%@", failure["msg"]));
    // Any other refusal drops the code, so the user starts from an empty field.
    redeemTxt->setText("");
}

void YTCouponExchangeViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Repeats the redemption with whatever the field holds now.
    LoadData();
}
