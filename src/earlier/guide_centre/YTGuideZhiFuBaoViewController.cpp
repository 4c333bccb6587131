/*
 * Shows the signed-in user's stored Alipay account with the rules below it, and a button that
 * opens the form for a new one. The account text is read while the view is built, from the same
 * record that the form updates after a successful save. The button's handler looks at the stored
 * count before it pushes the form.
 */
#include "earlier/guide_centre/YTGuideZhiFuBaoViewController.h"

#include <memory>

#include "earlier/guide_centre/PayoutParts.h"
#include "earlier/guide_centre/YTGuideZhiFuBaoTwoViewController.h"
#include "net/SignedInState.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::payout;

namespace earlier {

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

void YTGuideZhiFuBaoViewController::ReplaceCilck(ViewPtr) {
    // The count comes from the record, where the form stores what the server returned. Exactly 2
    // ends here with a message; other values go on to the form.
    if (net::SignedInState::user()["aliacc_Num"].intValue() == 2) return alertShowWithMsg("一年只能修改两次支付宝账号");
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTGuideZhiFuBaoTwoViewController>(), true);
}

}  // namespace earlier
