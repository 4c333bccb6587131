#include "orders/YTFormulateTripViewController.h"

void YTFormulateTripViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav(jiemianCtr == "制定" ? "制定行程" : jiemianCtr == "修改" ? "修改行程" : "", kLeftBack, kNone));
}
