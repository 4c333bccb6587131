/*
 * Shows two rows, marks the one whose title equals sexStr, and sends the tapped choice as a code
 * through sendField.
 */
#include "account/YTEdit_SexViewController.h"

#include "screenkit/AccountForms.h"

using namespace plat;

void YTEdit_SexViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("个人资料", kLeftBack, kNone);
    root->addSubview(bar);
    const double W = root->W();
    const char* titles[] = {"男", "女"};
    for (int i = 0; i < 2; ++i) {
        double y = bar->endY() + 10 + 50 * i;
        auto row = chooserRow({0, y, W, 50}, kMaleTag + i, 10, titles[i], sexStr == titles[i]);
        // The second row starts exactly where the first ends, so its inset top line serves as the
        // divider between them.
        row->addSubview(account::hairline(i == 0 ? Rect{0, 0, W, 1} : Rect{10, 0, W - 10, 1}));
        if (i == 1) row->addSubview(account::hairline({0, 49, W, 1}));
        row->addTarget(this, &YTEdit_SexViewController::sexCilck, TouchUpInside);
        root->addSubview(row);
    }
}

void YTEdit_SexViewController::sexCilck(ViewPtr sender) {
    sendField("sex", sender && sender->tag() == kMaleTag ? "1" : "0");
}
